#include "code64/exclude/caps/caps_families.h"
#include "code64/common/rules/rule_evaluation.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/exclude/caps/caps_lists.h"
#include "code64/exclude/other/capability_queries.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

namespace {

// Characters of the resource string that names an unnamed value.
constexpr int kUnnamedTextChars = 1025;

// The ANSI form of a UTF-16 text (without its NUL); false when the text
// does not convert.
bool ToAnsi(const WCHAR* text, std::string* out) {
  out->clear();
  if (text == nullptr || text[0] == 0) return true;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  std::string converted(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, converted.data(), bytes, nullptr, nullptr) <= 0) return false;
  converted.resize(std::strlen(converted.c_str()));
  *out = std::move(converted);
  return true;
}

char* FieldAt(char* out, int32_t width, size_t index) {
  return out + index * static_cast<size_t>(width);
}

// The value ids and names of one name source.
struct NameSource {
  ValueIdEnumerator ids;
  ValueNameEnumerator names;
};

NameSource SourceOf(CapsNameSource source) {
  switch (source) {
    case CapsNameSource::kInputTray:
      return {ListBinIds, ListBinNames};
    case CapsNameSource::kPaper:
      return {ListPaperIds, ListPaperNames};
    case CapsNameSource::kItemValue:
      return {EnumItemValueIds, EnumItemValueNames};
  }
  return {nullptr, nullptr};
}

}  // namespace

// ---------------------------------------------------------------- name fields

bool NameEmptyField(DriverContext* context, UINT string_id, char* field, int32_t width) {
  if (field == nullptr || width < 1 || field[0] != 0) return true;
  std::vector<WCHAR> name(static_cast<size_t>(width) + 1, 0);
  LoadResourceString(context, string_id, name.data(), width + 1, 1);
  return ConvertNameToField(name.data(), field, width);
}

bool ConvertNameToField(const WCHAR* name, char* field, int32_t width) {
  if (field == nullptr || width < 1) return false;
  std::memset(field, 0, static_cast<size_t>(width));
  std::string ansi;
  if (!ToAnsi(name, &ansi)) return false;
  if (ansi.size() > static_cast<size_t>(width) - 1) return false;
  std::memcpy(field, ansi.data(), ansi.size());
  return true;
}

void CutNameToField(const WCHAR* name, char* field, int32_t width) {
  if (field == nullptr || width < 1) return;
  std::memset(field, 0, static_cast<size_t>(width));
  std::string ansi;
  if (!ToAnsi(name, &ansi)) return;
  CutAnsiToField(ansi.c_str(), ansi.size(), field, width);
}

void CutAnsiToField(const char* text, size_t length, char* field, int32_t width) {
  if (field == nullptr || width < 1) return;
  std::memset(field, 0, static_cast<size_t>(width));
  if (text == nullptr) return;
  const std::string bounded(text, strnlen(text, length));
  const size_t kept = CutAnsiTextLength(bounded.c_str(), static_cast<size_t>(width) - 1);
  std::memcpy(field, bounded.data(), std::min(kept, static_cast<size_t>(width) - 1));
}

// ---------------------------------------------------------------- families

int32_t ArrangeOutputTrays(const int32_t* allowed, int32_t count, int32_t* out, bool zero_is_tray) {
  if (allowed == nullptr || count <= 0) return 0;
  // The leading 0 stands for the printer's choice; an allowed 0 is not
  // counted twice.
  int32_t total = count + 1;
  for (int32_t i = 0; i < count; ++i) {
    if (allowed[i] == 0) --total;
  }
  // Where 0 is the printer's choice, one tray beside it is no choice at
  // all. Where 0 is a tray of its own, every other tray is a second one.
  if (total <= 2 && !zero_is_tray) total = 1;
  if (out == nullptr) return total;
  out[0] = 0;
  int32_t written = 1;
  for (int32_t i = 0; i < count && written < total; ++i) {
    if (allowed[i] != 0) out[written++] = allowed[i];
  }
  return written;
}

UINT FindValueCodeString(const ValueMapRow* map, int32_t code, int32_t mode) {
  if (map == nullptr) return 0;
  UINT found = 0;
  for (const ValueMapRow* row = map; row->ui != 0; ++row) {
    if (row->stored != code || row->ui == kValueNotOffered) continue;
    if (mode == 1) return row->ui;
    // Mode 0: a later row that the label table names wins.
    const UINT string_id = FindUiLabelString(row->ui);
    if (string_id != 0) found = string_id;
  }
  return found;
}

bool DescribesOutputTrayZero(DriverContext* context) {
  if (context == nullptr || GetItemNode(items::tdmOutputTrayID, context) == nullptr) return false;
  ItemDescriptor* descriptor = FindItem(context, items::tdmOutputTrayID);
  return IsValueInItemDescription(descriptor, items::tdmOutputTrayID, 0, context) == 1;
}

bool IsItemValueOffered(DriverContext* context, ItemNumber item, int32_t value) {
  if (context == nullptr) return false;
  ItemDescriptor* descriptor = FindItem(context, item);
  const auto v = static_cast<uint32_t>(value);
  if (item == items::tdmNUPType) return IsValueInItemDescription(descriptor, item, v, context) == 1;
  return IsItemValueValid(descriptor, item, v, context) == 1;
}

int32_t ListItemValuesForCaps(DriverContext* context, ItemNumber item, int32_t* out) {
  if (context == nullptr) return -1;
  int32_t count = 0;
  const int32_t asked = GetAllowedValues(context, item, 0, nullptr, &count);
  if (asked != 1 || count <= 0) return asked < 0 ? -1 : 0;
  std::vector<int32_t> allowed;
  try {
    allowed.assign(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  int32_t fetched = 0;
  if (GetAllowedValues(context, item, count, allowed.data(), &fetched) < 0) return -1;
  allowed.resize(static_cast<size_t>(std::clamp(fetched, 0, count)));
  // The output-tray list is computed the same way with and without a
  // buffer, so that the count asked first is the count written. Its values
  // are the command table's tray names, which the arrangement turns into
  // the printer's choice and the trays beside it.
  if (item == items::tdmOutputTrayID) {
    return ArrangeOutputTrays(allowed.data(), static_cast<int32_t>(allowed.size()), out,
                              DescribesOutputTrayZero(context));
  }
  // The command table's values are those of every model of the family: a
  // value this model does not offer now is one a set of the status
  // refuses.
  std::erase_if(allowed, [&](int32_t value) { return !IsItemValueOffered(context, item, value); });
  const auto kept = static_cast<int32_t>(allowed.size());
  if (out != nullptr) std::copy(allowed.begin(), allowed.end(), out);
  return kept;
}

int32_t ListItemValueNamesForCaps(DriverContext* context, ItemNumber item, int32_t width, CapsNameSource source,
                                  char* out) {
  if (context == nullptr || width < 1) return -1;
  const int32_t count = ListItemValuesForCaps(context, item, nullptr);
  if (count <= 0) return -1;
  if (out == nullptr) return count;
  const NameSource names_of = SourceOf(source);
  if (names_of.ids == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) std::memset(FieldAt(out, width, static_cast<size_t>(i)), 0, static_cast<size_t>(width));

  // Names are fetched one character wider than the field so that a name
  // that does not fit is seen rather than cut.
  const int32_t fetch_chars = width + 1;
  std::vector<int32_t> allowed;
  std::vector<int32_t> ids;
  std::vector<WCHAR> names;
  int32_t filled = 0;
  int32_t id_count = 0;
  int32_t name_count = 0;
  try {
    allowed.assign(static_cast<size_t>(count), 0);
    filled = ListItemValuesForCaps(context, item, allowed.data());
    if (filled <= 0) return -1;
    filled = std::min(filled, count);
    id_count = CollectItemValueIds(context, nullptr, nullptr, item, names_of.ids);
    if (id_count <= 0) return -1;
    ids.assign(static_cast<size_t>(id_count), 0);
    id_count = CollectItemValueIds(context, nullptr, ids.data(), item, names_of.ids);
    if (id_count <= 0) return -1;
    name_count = names_of.names(context, nullptr, fetch_chars, item);
    if (name_count <= 0) return -1;
    names.assign(static_cast<size_t>(name_count) * static_cast<size_t>(fetch_chars), 0);
    const int32_t named = names_of.names(context, names.data(), fetch_chars, item);
    if (named < 0 || named > name_count) return -1;
    name_count = named;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (id_count != name_count) return -1;

  int32_t result = filled;
  std::vector<WCHAR> unnamed;
  for (int32_t i = 0; i < filled; ++i) {
    char* field = FieldAt(out, width, static_cast<size_t>(i));
    const int32_t value = allowed[static_cast<size_t>(i)];
    const auto found = std::find(ids.begin(), ids.end(), value);
    const WCHAR* name = nullptr;
    if (found != ids.end()) {
      WCHAR* slot = names.data() + static_cast<size_t>(found - ids.begin()) * static_cast<size_t>(fetch_chars);
      slot[fetch_chars - 1] = 0;
      name = slot;
    } else {
      if (unnamed.empty()) {
        unnamed.assign(kUnnamedTextChars, 0);
        LoadResourceString(context, kUnnamedValueStringId, unnamed.data(), kUnnamedTextChars, 1);
      }
      name = unnamed.data();
    }
    if (!ConvertNameToField(name, field, width)) result = -1;
  }
  return result;
}

int32_t ListValueCodesForCaps(DriverContext* context, ItemNumber item, int32_t* out) {
  if (context == nullptr) return -1;
  const int32_t count = ListEnabledValueCodes(context, nullptr, 0, item);
  if (count <= 0) return -1;
  if (out == nullptr) return count;
  const int32_t filled = ListEnabledValueCodes(context, out, count, item);
  if (filled <= 0) return -1;
  return std::min(filled, count);
}

std::vector<int32_t> CollectValueCodesForCaps(DriverContext* context, ItemNumber item) {
  const int32_t count = ListValueCodesForCaps(context, item, nullptr);
  if (count <= 0) return {};
  std::vector<int32_t> codes(static_cast<size_t>(count));
  const int32_t filled = ListValueCodesForCaps(context, item, codes.data());
  codes.resize(static_cast<size_t>(std::clamp(filled, 0, count)));
  return codes;
}

int32_t ListValueCodeNamesForCaps(DriverContext* context, ItemNumber item, int32_t width, int32_t mode, char* out) {
  if (context == nullptr || width < 1) return -1;
  const int32_t count = ListValueCodesForCaps(context, item, nullptr);
  if (count <= 0) return -1;
  if (out == nullptr) return count;
  if (mode != 0 && mode != 1) return -1;
  std::vector<int32_t> codes;
  std::vector<WCHAR> text;
  int32_t filled = 0;
  try {
    codes.assign(static_cast<size_t>(count), 0);
    filled = ListValueCodesForCaps(context, item, codes.data());
    // One character wider than the field: a name that does not fit shows.
    text.assign(static_cast<size_t>(width) + 1, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (filled <= 0) return -1;
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return -1;
  const ValueMapRow* map = descriptor->side != nullptr ? descriptor->side->value_map : nullptr;
  filled = std::min(filled, count);
  int32_t result = filled;
  if (map == nullptr) return result;
  for (int32_t i = 0; i < filled; ++i) {
    char* field = FieldAt(out, width, static_cast<size_t>(i));
    const UINT string_id = FindValueCodeString(map, codes[static_cast<size_t>(i)], mode);
    // A code that no row names keeps its field as the caller gave it.
    if (string_id == 0) continue;
    LoadResourceString(context, string_id, text.data(), width + 1, 1);
    if (!ConvertNameToField(text.data(), field, width)) result = -1;
  }
  return result;
}

int32_t FillValueCodeNamesWithin(DriverContext* context, ItemNumber item, int32_t width, int32_t mode, int32_t limit,
                                 char* out, bool* failed, bool (*left_out)(int32_t code)) {
  *failed = false;
  if (out == nullptr || limit <= 0 || width < 1) return 0;
  const int32_t count = ListValueCodeNamesForCaps(context, item, width, mode, nullptr);
  if (count <= 0) return 0;
  // The names of every code are made in a scratch list whose kept fields
  // start as the caller's; only the kept fields the caller has go back.
  std::vector<int32_t> codes;
  std::vector<char> scratch;
  try {
    codes.assign(static_cast<size_t>(count), 0);
    scratch.assign(static_cast<size_t>(count) * static_cast<size_t>(width), 0);
  } catch (const std::bad_alloc&) {
    *failed = true;
    return 0;
  }
  const int32_t listed = std::min(ListValueCodesForCaps(context, item, codes.data()), count);
  if (listed <= 0) {
    *failed = true;
    return 0;
  }
  auto kept = [&](int32_t i) { return left_out == nullptr || !left_out(codes[static_cast<size_t>(i)]); };
  auto scratch_field = [&](int32_t i) { return FieldAt(scratch.data(), width, static_cast<size_t>(i)); };
  int32_t fields = 0;
  for (int32_t i = 0; i < listed && fields < limit; ++i) {
    if (kept(i)) std::memcpy(scratch_field(i), FieldAt(out, width, static_cast<size_t>(fields++)), static_cast<size_t>(width));
  }
  if (ListValueCodeNamesForCaps(context, item, width, mode, scratch.data()) < 0) *failed = true;
  fields = 0;
  for (int32_t i = 0; i < listed && fields < limit; ++i) {
    if (kept(i)) std::memcpy(FieldAt(out, width, static_cast<size_t>(fields++)), scratch_field(i), static_cast<size_t>(width));
  }
  return fields;
}

// ---------------------------------------------------------------- answer forms

int32_t AnswerShortPair(void* buffer, int16_t first, int16_t second) {
  if (buffer != nullptr) {
    const int16_t pair[2] = {first, second};
    std::memcpy(buffer, pair, sizeof pair);
  }
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16) |
                              static_cast<uint16_t>(first));
}

int32_t AnswerLongPair(void* buffer, int32_t width, int32_t length) {
  if (buffer != nullptr) {
    const int32_t pair[2] = {width, length};
    std::memcpy(buffer, pair, sizeof pair);
  }
  return 1;
}

int32_t AnswerMagnitude(void* buffer, int32_t value) {
  if (buffer != nullptr) {
    const int32_t sign = value > 0 ? 1 : 0;
    std::memcpy(buffer, &sign, sizeof sign);
  }
  // The magnitude of the most negative value does not fit: it is answered
  // as the largest one.
  if (value == INT32_MIN) return INT32_MAX;
  return value < 0 ? -value : value;
}
