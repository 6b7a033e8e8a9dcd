// The public DEVMODEW at the start of a context's PrivateDevmode: the
// model's default of each of its 34 fields, the checks that keep a field
// only when the model description offers it, the dmFields bits the driver
// honours, the common header of the private part, and the public fields and
// environment bytes that are derived from the setting items.
//
// A field "has a node" when the context's compiled description has an item
// node for the field's item; a context without a description has none, so
// every checked field takes its default.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// dmFields of fresh defaults: orientation, paper size, copies, default
// source, print quality, colour, duplex, y resolution and TrueType option.
inline constexpr DWORD kDefaultPublicFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE |
                                              DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION |
                                              DM_TTOPTION;
static_assert(kDefaultPublicFields == 0x7F03);

inline constexpr int kPublicFieldCount = 34;

// What the reset of a field does to its dmFields bit.
enum class PublicFieldBit : uint8_t { kLeave, kSet, kClear };

// How a field is stored in the DEVMODEW.
enum class PublicFieldKind : uint8_t {
  kKept,     // never written by a reset (device name, ICC fields)
  kShort,    // 16-bit signed
  kWord,     // 16-bit unsigned
  kDword,    // 32-bit unsigned
  kFormName  // CCHFORMNAME characters
};

// One row of the model's public defaults, in field order (item 1-34).
struct PublicFieldDefault {
  ItemNumber item;
  uint16_t offset;  // byte position in the DEVMODEW
  PublicFieldKind kind;
  int32_t value;  // the default of a numeric field
  DWORD bit;      // the field's dmFields bit; 0 = none
  PublicFieldBit reset_bit;
};

// The row of a public item (1-34), or null.
const PublicFieldDefault* FindPublicFieldDefault(ItemNumber item);
// The model's default form name ("A4"); empty when the model has none.
const WCHAR* GetDefaultFormName();

// Writes the model default of one public field into the DEVMODE and sets or
// clears its dmFields bit as its row says; dmFormName is written (and
// DM_FORMNAME cleared) only when the model has a default form name. Fields
// the reset leaves alone, and items outside 1-34, are not touched.
void ResetPublicField(DEVMODEW* devmode, ItemNumber item);

// The shared empty check of the fields the driver ignores.
void SkipUnusedPublicField(int32_t value, DriverContext* context);

// 1 when the rules offer a sort type other than off; decides DM_COLLATE.
int IsCollateSupported(DriverContext* context);

// The dmCollate step of the field checks, with the support answer given:
// supported keeps a dmCollate of 0 or 1 already marked by DM_COLLATE, and
// otherwise takes tdmFuncSelectSort (on = 1) and sets DM_COLLATE;
// unsupported clears DM_COLLATE and dmCollate.
void ApplyCollateSupport(DEVMODEW* devmode, bool supported, DriverContext* context);

// Checks every public field of the context's DEVMODE in field order,
// keeping what the description offers and resetting the rest; dmFields is
// restored to the model's bits before the per-field bits are set or
// cleared. 1 done, 0 without a context DEVMODE. The mode is the caller's
// (1 defaults, 2 rebuild) and does not change the checks.
int ValidatePublicFields(int32_t mode, DriverContext* context);

// Mode 2 first rebuilds the item defaults and adopts the printer's stored
// DEVMODE; modes 1 and 2 then validate the public fields. The DEVMODE is
// the context's own.
void InitPublicFields(DEVMODEW* devmode, int32_t mode, DriverContext* context);

// Writes the common header of the context's private part: the settings-ini
// name and the two version texts of the model (each in the ANSI code page,
// zero-filled to 16 bytes), the common-area mark "QCOMMON" with version 5
// (in the constraint DLL an empty mark and version 0), and zeroed common
// settings and capability blocks.
void InitCommonHeader(DriverContext* context);

// The model's two version texts that the common header carries.
const WCHAR* GetModelCdcVersionText();
const WCHAR* GetModelQpjlVersionText();

// Re-derives the print quality, resolution and paper geometry from the
// items, the environment bytes of UI mode, bidirectional support and server
// access, and the working items of a fresh DEVMODE. The environment bytes
// go into `devmode`, a DEVMODE of the layout (GetDevmodeSize() bytes at
// least); the items are the context's. Types 1 (fresh defaults), 3 and 4
// also refresh the driver-type text.
void SyncDerivedFields(DEVMODEW* devmode, DriverContext* context, int32_t type);
// dmFormName names the paper dmPaperSize holds: a built-in form of the
// spooler by its name (MatchFormNameToPaper), a custom size by the name the
// driver's paper list gives it ("Custom size", a stored size's own name),
// so that no earlier paper's name stays beside it.
void NameFormOfPaper(DEVMODEW* devmode, DriverContext* context);
// SyncDerivedFields, then dmDuplex and dmMediaType from the items.
void SyncPublicFieldsFromItems(DEVMODEW* devmode, DriverContext* context, int32_t type);

// The last steps of fresh defaults: the per-field handlers (mode 1), the
// derived fields (type 1) and the common header.
void FinishDevmodeDefaults(DEVMODEW* devmode, DriverContext* context);
