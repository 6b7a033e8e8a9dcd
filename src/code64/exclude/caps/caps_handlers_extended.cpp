#include "code64/exclude/caps/caps_handlers_extended.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/common/store/quality_sets.h"
#include "code64/exclude/caps/caps_families.h"
#include "code64/exclude/caps/caps_lists.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_handles.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

namespace {

constexpr int32_t kNameField = 64;
// Mode of the value-code names: the label value is a string id.
constexpr int32_t kLabelIsStringId = 1;
// Mode of the value-code names: the label value goes through the label table.
constexpr int32_t kLabelThroughTable = 0;
// A bound the description does not give.
constexpr int32_t kNoBound = 0xFFFF;

int32_t* Entries(void* buffer) { return static_cast<int32_t*>(buffer); }
char* Fields(void* buffer) { return static_cast<char*>(buffer); }
char* FieldAt(void* buffer, int32_t index) {
  return Fields(buffer) + static_cast<ptrdiff_t>(index) * kNameField;
}

int32_t Flag(bool value) { return value ? 1 : 0; }
int32_t Present(DriverContext* context, ItemNumber item) { return Flag(IsItemPresent(context, item) != 0); }
int32_t ItemInt(DriverContext* context, ItemNumber item) {
  return static_cast<int32_t>(static_cast<uint32_t>(GetItemValue(context, item)));
}

// A colour-matching value that stands for a user colour profile. The
// description lists them among the matching modes so that the sheet's list
// can show the registered profiles; the capabilities list the stored
// profiles after the modes instead, each once.
bool IsColourProfileValue(int32_t code) { return code >= kFirstUserColorProfile && code <= kLastUserColorProfile; }

// The item of an extended range capability.
ItemNumber ColourAdjustItem(uint32_t id) {
  switch (id) {
    case CAP_BRIGHTNESS_MAX:
    case CAP_BRIGHTNESS_MIN:
      return items::tdmBrightness;
    case CAP_CONTRAST_MAX:
    case CAP_CONTRAST_MIN:
      return items::tdmContrast;
    case CAP_SATURATION_MAX:
    case CAP_SATURATION_MIN:
      return items::tdmSaturation;
    case CAP_COLOR_BALANCE_MAX:
    case CAP_COLOR_BALANCE_MIN:
      return items::tdmColorBalanceR;
    default:
      return 0;
  }
}

// The quality-set ids of the context: the slot entry, then the print macro
// that names each stored quality set, its index offset like the slot's (the
// sets' files do not carry the macro). Only the sets a print macro can name
// are listed. Without a buffer the count; with one at most `limit` entries
// are written.
int32_t ListQualitySetIds(DriverContext* context, int32_t limit, int32_t* out) {
  if (IsItemUsableForApi(context, items::tdmUserPrintMacro) == 0) {
    if (out != nullptr && limit >= 1) out[0] = kQualitySetSlotEntry;
    return 1;
  }
  const int32_t count = std::min(std::max(GetQualityCount(context), 0), kUserQualitySetCount) + 1;
  if (out == nullptr) return count;
  const int32_t entries = std::min(count, limit);
  if (entries < 1) return 0;
  out[0] = kQualitySetSlotEntry;
  for (int32_t index = 0; index + 1 < entries; ++index) out[index + 1] = kQualitySetEntryOffset + index;
  return entries;
}

// Copies the loaded quality set's name (8-bit text of its name item)
// into a field: false when it does not fit in the item's bytes, the field
// then holding the part that does, cut at a character boundary.
bool CopyQualitySetName(DriverContext* context, char* field) {
  std::memset(field, 0, kNameField);
  const ItemDescriptor* descriptor = FindItem(context, items::wdmUserSetName);
  if (descriptor == nullptr) return true;
  const uint8_t* stored = GetItemFieldAddress(context, descriptor);
  if (stored == nullptr) return true;
  const size_t bytes = std::min<size_t>(FieldSizeOf(descriptor->size_type), kQualitySetNameBytes);
  const auto* text = reinterpret_cast<const char*>(stored);
  const size_t length = strnlen(text, bytes);
  if (length < bytes) {
    std::memcpy(field, text, length);
    return true;
  }
  CutAnsiToField(text, length, field, static_cast<int32_t>(bytes));
  return false;
}

// The capability of the context's own handle asked through the export, so
// that its version limits and gates apply; 0 without an open handle.
int32_t AskThroughExport(DriverContext* context, uint32_t id) {
  const DriverApiHandle handle = FindApiHandleOfContext(context);
  return handle != 0 ? ApiGetCaps(handle, id, nullptr) : 0;
}

bool IsColourMatchingOffered(DriverContext* context) {
  const int32_t answer = AskThroughExport(context, CAP_COLOR_MATCHING);
  return answer != 0 && answer != -1;
}

uint16_t TonerSavePage(int32_t page_answer) { return page_answer == 1 ? kPagePrintQuality : kPageUserOthers; }

}  // namespace

int32_t CapAdjustObject(DriverContext* context, uint32_t, void*) { return Present(context, items::tdmAdjustObject); }

int32_t CapColourAdjustBound(DriverContext* context, uint32_t id, void*) {
  const ItemNumber item = ColourAdjustItem(id);
  if (item == 0) return -1;
  const bool maximum = id == CAP_BRIGHTNESS_MAX || id == CAP_CONTRAST_MAX || id == CAP_SATURATION_MAX ||
                       id == CAP_COLOR_BALANCE_MAX;
  int32_t bound = 0;
  if (!GetRangeBoundRaw(context, item, maximum ? RangeBound::kMaximum : RangeBound::kMinimum, &bound)) return kNoBound;
  return bound & 0xFFFF;
}

int32_t CapPrintMacroCodes(DriverContext* context, uint32_t, void* buffer) {
  return ListValueCodesForCaps(context, items::tdmPrintMacro, Entries(buffer));
}
int32_t CapPrintMacroNames(DriverContext* context, uint32_t, void* buffer) {
  return ListValueCodeNamesForCaps(context, items::tdmPrintMacro, kNameField, kLabelThroughTable, Fields(buffer));
}
int32_t CapBalanceMacroCodes(DriverContext* context, uint32_t, void* buffer) {
  return ListValueCodesForCaps(context, items::tdmBalanceMacro, Entries(buffer));
}
int32_t CapBalanceMacroNames(DriverContext* context, uint32_t, void* buffer) {
  return ListValueCodeNamesForCaps(context, items::tdmBalanceMacro, kNameField, kLabelThroughTable, Fields(buffer));
}

int32_t CapUserMacro(DriverContext* context, uint32_t, void*) { return Present(context, items::tdmUseUserMacro); }

int32_t CapQualitySetIds(DriverContext* context, uint32_t id, void* buffer) {
  const int32_t count = ListQualitySetIds(context, 0, nullptr);
  if (buffer == nullptr) {
    RememberListCount(context, id, count);
    return count;
  }
  // Quality sets live in a shared ini: never write more entries than the
  // caller's count asked for.
  return ListQualitySetIds(context, GetListFillLimit(context, id, count), Entries(buffer));
}

int32_t CapQualitySetNames(DriverContext* context, uint32_t id, void* buffer) {
  const int32_t count = ListQualitySetIds(context, 0, nullptr);
  if (buffer == nullptr) {
    RememberListCount(context, id, count);
    return count;
  }
  const int32_t limit = GetListFillLimit(context, id, count);
  if (limit < 1) return 0;
  std::vector<int32_t> indices(static_cast<size_t>(limit));
  const int32_t entries = ListQualitySetIds(context, limit, indices.data());
  if (entries < 0) return -1;
  indices.resize(static_cast<size_t>(entries));
  for (int32_t& entry : indices) entry -= kQualitySetEntryOffset;
  bool fitted = true;
  const int32_t visited =
      ForEachQualitySetName(context, indices.data(), entries, [&](int32_t position) {
        if (!CopyQualitySetName(context, FieldAt(buffer, position))) fitted = false;
      });
  if (visited < 0) return -1;
  // The slot is named when the handle prepared it from a stored set; on a
  // printer without stored sets it still stands for the application's own
  // quality settings and takes that name.
  if (!NameEmptyField(context, kQualitySetSlotNameString, FieldAt(buffer, 0), kNameField)) fitted = false;
  return fitted ? visited : -1;
}

int32_t CapEcoColor(DriverContext* context, uint32_t, void*) {
  return Present(context, items::tdmQualityFuncEcoColor);
}

int32_t CapTonerSavePage(DriverContext* context, uint32_t, void*) {
  if (IsItemUsableOnPage(context, items::tdmFuncSelectTonerSave, kPagePrintQuality) != 0) return 1;
  if (IsItemUsableOnPage(context, items::tdmFuncSelectTonerSave, kPageUserOthers) != 0) return 2;
  return 0;
}

int32_t CapTonerSaveCodes(DriverContext* context, uint32_t, void* buffer) {
  const int32_t page = CapTonerSavePage(context, CAP_TONER_SAVE_PAGE, nullptr);
  if (page == 0) return 0;
  if (IsItemUsableOnPage(context, items::tdmTonerSave, TonerSavePage(page)) != 0) {
    return ListValueCodesForCaps(context, items::tdmTonerSave, Entries(buffer));
  }
  // No page chooses the kind: the rules that follow the switch do. The one
  // entry is the kind the switch on gives, tried on the context and put
  // back while the switch is off, so that a set with the switch on that
  // asks for it reads it back.
  int32_t kind = ItemInt(context, items::tdmTonerSave);
  if (ItemInt(context, items::tdmFuncSelectTonerSave) == 0) {
    const ScopedContextProbe probe(context);
    if (!probe.ok()) return -1;
    SetItemValue(context, items::tdmFuncSelectTonerSave, 1);
    RunActionsOfEveryNode(context, items::tdmFuncSelectTonerSave);
    kind = ItemInt(context, items::tdmTonerSave);
  }
  if (buffer != nullptr) Entries(buffer)[0] = kind;
  return 1;
}

int32_t CapColorMatching(DriverContext* context, uint32_t, void*) {
  const uint8_t os_kind = GetOSKind(context);
  if (os_kind == 0 || os_kind == 1) return 0;
  return Present(context, items::tdmColorMatching);
}

int32_t CapIcmTypeCodes(DriverContext* context, uint32_t, void* buffer) {
  if (!IsColourMatchingOffered(context)) return 0;
  return std::max(ListValueCodesForCaps(context, items::tdmICMType, Entries(buffer)), 0);
}

int32_t CapIcmIntentCodes(DriverContext* context, uint32_t, void* buffer) {
  if (!IsColourMatchingOffered(context)) return 0;
  return std::max(ListValueCodesForCaps(context, items::tdmICMIntent, Entries(buffer)), 0);
}

int32_t CapIcmIntentNames(DriverContext* context, uint32_t, void* buffer) {
  if (!IsColourMatchingOffered(context)) return 0;
  return std::max(ListValueCodeNamesForCaps(context, items::tdmICMIntent, kNameField, kLabelIsStringId,
                                            Fields(buffer)),
                  0);
}

int32_t CapPrinterSide(DriverContext* context, uint32_t, void*) {
  return Present(context, items::tdmExtOutputprinterSide);
}

int32_t CapMatchingModeCodes(DriverContext* context, uint32_t id, void* buffer) {
  const ScopedAdjustModeHold hold(context);
  std::vector<int32_t> codes = CollectValueCodesForCaps(context, items::tdmColorMatchingMode);
  std::erase_if(codes, IsColourProfileValue);
  const int32_t profiles = CountColourProfiles(context);
  const int32_t count = static_cast<int32_t>(codes.size()) + profiles;
  if (buffer == nullptr) {
    RememberListCount(context, id, count);
    return count;
  }
  // Profiles live in a shared ini: never write more entries than the
  // caller's count asked for.
  const int32_t limit = GetListFillLimit(context, id, count);
  int32_t written = 0;
  for (int32_t code : codes) {
    if (written == limit) return written;
    Entries(buffer)[written++] = code;
  }
  for (int32_t i = 0; i < profiles && written < limit; ++i) Entries(buffer)[written++] = kColourProfileEntryBase + i;
  return written;
}

int32_t CapMatchingModeNames(DriverContext* context, uint32_t id, void* buffer) {
  const ScopedAdjustModeHold hold(context);
  // The names follow the codes one for one: the model's matching modes,
  // then one per stored profile.
  const std::vector<int32_t> codes = CollectValueCodesForCaps(context, items::tdmColorMatchingMode);
  const auto mode_count = static_cast<int32_t>(
      std::count_if(codes.begin(), codes.end(), [](int32_t code) { return !IsColourProfileValue(code); }));
  const int32_t profiles = CountColourProfiles(context);
  const int32_t count = mode_count + profiles;
  if (buffer == nullptr) {
    RememberListCount(context, id, count);
    return count;
  }
  const int32_t limit = GetListFillLimit(context, id, count);
  // The code names go straight into the caller's fields, so that a code
  // the value map does not name keeps its field as given, as in the other
  // code-name lists. Codes that cannot be listed take no field; a name that
  // does not fit makes the answer -1, the other fields still written.
  bool failed = false;
  int32_t written = FillValueCodeNamesWithin(context, items::tdmColorMatchingMode, kNameField, kLabelIsStringId, limit,
                                             Fields(buffer), &failed, IsColourProfileValue);
  WCHAR name[kColourProfileNameChars] = {};
  for (int32_t i = 0; i < profiles && written < limit; ++i, ++written) {
    // A name longer than the profile buffer is refused by the load.
    if (!LoadColourProfileName(context, i, name)) failed = true;
    if (!ConvertNameToField(name, FieldAt(buffer, written), kNameField)) failed = true;
  }
  return failed ? -1 : written;
}

int32_t CapColorMachine(DriverContext* context, uint32_t, void*) {
  return ItemInt(context, items::tdmMachineTypeColor);
}

int32_t CapApiFuncBit10(DriverContext* context, uint32_t, void*) { return IsApiFunc1Bit1024On(context); }

int32_t CapHeaderFooterLocked(DriverContext* context, uint32_t, void*) { return IsHeaderFooterLockedForApi(context); }
