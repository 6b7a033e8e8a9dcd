// Typed access to setting items: the address of an item's field in one of
// the context's three DEVMODE buffers, reads and writes by type code, value
// maps, change marks and pending events, texts, display formatting and
// unit conversion, and the output-paper questions of the paper items.
// Values cross this interface as 64-bit words: integers (signed types
// sign-extended to 32 bits), bit items 0 or 1, byte and text items the
// field's address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "code64/common/core/driver_context.h"

using ItemValue = uint64_t;

// Field access.
uint8_t* GetItemFieldAddress(DriverContext* context, const ItemDescriptor* descriptor);
uint8_t* GetOriginalFieldAddress(DriverContext* context, const ItemDescriptor* descriptor);
uint8_t* GetDefaultSectionFieldAddress(DriverContext* context, const ItemDescriptor* descriptor);
ItemValue ReadItemField(DriverContext* context, const ItemDescriptor* descriptor);
ItemValue ReadOriginalItemField(DriverContext* context, const ItemDescriptor* descriptor);
ItemValue ReadDefaultSectionItemField(DriverContext* context, const ItemDescriptor* descriptor);
int32_t WriteItemField(DriverContext* context, ItemDescriptor* descriptor, ItemValue value);
// What a write of the field does besides storing its value: the item is
// marked changed, the context modified, and the item's events merged into
// the pending events (whose word it returns, 0 for an item without events).
int32_t MarkItemFieldWritten(DriverContext* context, ItemDescriptor* descriptor);
void WriteOriginalItemField(DriverContext* context, ItemDescriptor* descriptor, ItemValue value);
// The same read from a DEVMODE of `size` bytes outside any context (laid
// out as a context's buffer from its start): `*present` is false, and the
// answer 0, when the field does not lie wholly inside those bytes.
ItemValue ReadItemFieldFrom(const uint8_t* buffer, size_t size, const ItemDescriptor* descriptor, bool* present);
// Whether the item's field holds in the context's DEVMODE what it holds in
// `snapshot`, a whole copy of that buffer (kPrivateDevmodeSize bytes): a
// bit item by its own bit, any other by its field's bytes.
bool ItemFieldEquals(DriverContext* context, const ItemDescriptor* descriptor, const uint8_t* snapshot);

// By item number; `out` receives the descriptor when given.
ItemValue GetItemValue(DriverContext* context, ItemNumber item, ItemDescriptor** out = nullptr);
ItemValue GetItemValueMapped(DriverContext* context, ItemNumber item, ItemDescriptor** out = nullptr);
ItemValue GetItemValueBySymbol(DriverContext* context, uint16_t symbol_id, ItemDescriptor** out = nullptr);
ItemValue GetItemValueByDescriptor(DriverContext* context, ItemDescriptor* descriptor);
ItemValue GetDialogItemValue(DriverContext* context, DialogItem* dialog_item);
ItemValue GetOriginalItemValue(DriverContext* context, ItemNumber item, ItemDescriptor** out = nullptr);
ItemValue GetDefaultSectionItemValue(DriverContext* context, ItemNumber item, ItemDescriptor** out = nullptr);
int32_t SetItemValue(DriverContext* context, ItemNumber item, ItemValue value);
void SetOriginalItemValue(DriverContext* context, ItemNumber item, ItemValue value);
int32_t SetItemValueByDescriptor(DriverContext* context, ItemDescriptor* descriptor, ItemValue ui_value);
int32_t SetItemValueMapped(DriverContext* context, ItemNumber item, ItemValue ui_value);
int32_t SetDialogItemValue(DriverContext* context, DialogItem* dialog_item, ItemValue ui_value);
int32_t SetItemValueOrText(DriverContext* context, ItemNumber item, ItemValue value);

// Texts; buffers hold at least the field's size in characters. A text read
// or write never goes beyond the field. SetItemValueOrText takes the value
// of a text item as a string id and answers 1 when its text was stored.
bool GetItemText(DriverContext* context, const ItemDescriptor* descriptor, WCHAR* buffer);
bool GetDialogItemText(DriverContext* context, uint16_t control_id, WCHAR* buffer);
bool SetItemText(DriverContext* context, ItemDescriptor* descriptor, const WCHAR* text);
bool SetDialogItemText(DriverContext* context, uint16_t control_id, const WCHAR* text);
// The same by item number: the item's text as a string (empty when the
// context has no such item or it is no text item), and SetItemText on the
// item (false when there is none).
std::u16string GetItemTextByNumber(DriverContext* context, ItemNumber item);
bool SetItemTextByNumber(DriverContext* context, ItemNumber item, const WCHAR* text);

// Value maps.
ItemValue MapItemValue(DriverContext* context, const ItemDescriptor* descriptor, ItemValue stored);
ItemValue UnmapItemValue(DriverContext* context, const ItemDescriptor* descriptor, ItemValue ui_value);
bool IsItemValueMapped(DriverContext* context, const ItemDescriptor* descriptor, ItemValue stored);

// Display and units. Unit flags: 1 = 0.1 mm, 2 = 0.01 inch.
inline constexpr int kUnitTenthMillimetre = 1;
inline constexpr int kUnitHundredthInch = 2;
// The display texts of a setting's value are the model description's
// (model/item_value_texts.h).
bool IsMetricUnit(DriverContext* context);
int32_t ScaleValue(int32_t value, int32_t from_base, int32_t to_base);
int32_t FromDisplayUnits(int unit_flags, int32_t display_value, int32_t base);
int32_t ToDisplayUnits(int unit_flags, int32_t value, int32_t base);
int32_t ToTenthMillimetres(int32_t value, int32_t base);
int32_t FromTenthMillimetres(int32_t value, int32_t base);
int32_t GetDisplayLength(DriverContext* context, ItemNumber item, int32_t value);
int32_t SetDisplayLength(DriverContext* context, ItemNumber item, int32_t display_value);
bool GetFreeSizeRange(DriverContext* context, ItemNumber item, int32_t* min, int32_t* max);
bool GetDialogItemDisplayRange(DriverContext* context, DialogItem* dialog_item, int32_t* min, int32_t* max);

// Context bookkeeping.
int32_t MergePendingEvents(DriverContext* context, int32_t event_bits);
int32_t GetPendingEvents(DriverContext* context);
void ClearPendingEvents(DriverContext* context, int32_t mask);
void SetSettingFileLoadStatus(DriverContext* context, int32_t status);
int32_t GetSettingFileLoadStatus(DriverContext* context);
void NoteSignedInputItem(DriverContext* context, DialogItem* dialog_item);
void ClearSignedInputItem(DriverContext* context);
uint16_t GetSignedInputItem(DriverContext* context);
void ClearSelectedFileCount(DriverContext* context);
int32_t GetSelectedFileCount(DriverContext* context);
void SetSelectedFileCount(DriverContext* context, int32_t count);

// Paper and authentication.
bool IsOutputFitToDefaultPaper(DriverContext* context);
bool UsesInchPaperDefaults(DriverContext* context);
int32_t GetEffectiveOutputPaper(DriverContext* context);
int32_t GetDefaultOutputPaper(DriverContext* context);
// The output paper is one of the fit-to-paper choices (1025-1028).
bool IsFitChoice(int32_t paper);
// Scaling is chosen and its type is not "fit to paper".
bool IsFreeScaling(DriverContext* context);
uint32_t GetFilledAuthFields(DriverContext* context, uint32_t flags);
void SetAuthCharsets(DriverContext* context, uint32_t flags);
void SetItemToAnsiCharset(DriverContext* context, ItemNumber item);
