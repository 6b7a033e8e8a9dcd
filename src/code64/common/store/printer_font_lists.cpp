#include "code64/common/store/printer_font_lists.h"

#include "code64/common/core/context_cache.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/core/font_list_store.h"
#include "code64/common/store/printer_data_access.h"
#include "item_numbers.h"
#include "platform/win32.h"

static_assert(sizeof(FontListRecord) == kFontListRecordBytes);
static_assert(sizeof(FontTableRecord) == kFontTableRecordBytes);
static_assert(kFontListRecordBytes == kDeviceFontRecordBytes && kFontTableRecordBytes == kSubstitutionPairBytes);

namespace {

constexpr char16_t kFontTableNumValue[] = u"FontTableNum";
constexpr char16_t kLastFontTableNumValue[] = u"LastFontTableNum";
constexpr char16_t kDefFontTableNumValue[] = u"DefFontTableNum";

// The device and option font lists differ only in their names and items.
struct FontListGroup {
  const char16_t* count_value;
  const char16_t* records_value;
  FontListKind kind;
  ItemNumber count_item;
  ItemNumber list_item;
  FontListRecord* (*copy_from_description)(DriverContext*, int32_t*);
};

const FontListGroup kDeviceFonts = {u"DeviceFontNum", u"DeviceFont",        FontListKind::kDeviceFonts,
                                    items::tdmDeviceFontNum, items::tdmDeviceFont, CopyDeviceFontList};
const FontListGroup kOptionFonts = {u"OptionFontNum", u"OptionFont",        FontListKind::kOptionFonts,
                                    items::tdmOptionFontNum, items::tdmOptionFont, CopyOptionFontList};

std::u16string NumberedName(const char16_t* prefix, int32_t number) {
  std::u16string name(prefix);
  for (char c : std::to_string(number)) name += static_cast<char16_t>(c);
  return name;
}

const char16_t* FirstHalfPrefix(uint32_t flags) {
  return (flags & kFontTableDefault) ? u"TTFontDefTable" : u"TTFontTable";
}
const char16_t* SecondHalfPrefix(uint32_t flags) {
  return (flags & kFontTableDefault) ? u"DevFontDefTable" : u"DevFontTable";
}

// A stored count: signed 16-bit, 2 bytes (a 1-byte value reads as its low
// byte; a longer one is refused).
bool ReadCount(HANDLE printer, const char16_t* name, int16_t* count) {
  uint8_t bytes[2] = {};
  if (!GetPrinterDataValue(printer, bytes, sizeof(bytes), name)) return false;
  *count = static_cast<int16_t>(le::Read16(bytes));
  return true;
}

bool WriteCount(HANDLE printer, const char16_t* name, int32_t count) {
  uint8_t bytes[2];
  le::Write16(bytes, static_cast<uint16_t>(count));
  return SetPrinterDataValue(printer, bytes, sizeof(bytes), name) != 0;
}

// Counts are stored as signed 16-bit values.
int32_t StorableCount(int32_t count) { return std::clamp<int32_t>(count, 0, INT16_MAX); }

// Every name of a list keeps its terminator, whatever was stored.
void TerminateNames(uint8_t* records, int32_t count, uint32_t record_bytes, uint32_t first_name_offset) {
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* record = records + static_cast<size_t>(i) * record_bytes;
    for (uint32_t offset = first_name_offset; offset + kFontTableHalfBytes <= record_bytes;
         offset += kFontTableHalfBytes) {
      std::memset(record + offset + kFontTableHalfBytes - sizeof(WCHAR), 0, sizeof(WCHAR));
    }
  }
}

// With creation kind 0 and kFontListOnlyChanged a list is written only when
// it differs from the original-values copy: another count, no list there,
// or other bytes.
bool NeedsWrite(DriverContext* context, uint32_t flags, ItemNumber count_item, ItemNumber list_item,
                const uint8_t* records, int32_t count, uint32_t record_bytes) {
  if (context->state == nullptr || context->state->kind != kContextFull || !(flags & kFontListOnlyChanged)) {
    return true;
  }
  const auto original_count = static_cast<int32_t>(static_cast<int16_t>(GetOriginalItemValue(context, count_item)));
  if (original_count != count) return true;
  if (count == 0) return false;
  uint32_t bytes = 0;
  const uint8_t* original =
      GetFontListData(context, static_cast<FontListId>(GetOriginalItemValue(context, list_item)), &bytes);
  const size_t compared = static_cast<size_t>(count) * record_bytes;
  if (original == nullptr || bytes < compared) return true;
  return std::memcmp(original, records, compared) != 0;
}

int32_t WriteListGroup(HANDLE printer, DriverContext* context, const FontListGroup& group, uint32_t flags) {
  if (context == nullptr) return 0;
  int32_t count = 0;
  FontListRecord* copied = nullptr;
  const uint8_t* records = nullptr;
  if (flags & kFontListFromDescription) {
    copied = group.copy_from_description(context, &count);
    records = reinterpret_cast<const uint8_t*>(copied);
  } else {
    records = GetContextFontList(context, group.kind, &count);
  }
  count = StorableCount(count);
  int32_t result = 0;
  if (records != nullptr && count > 0) {
    result = 1;
    if (NeedsWrite(context, flags, group.count_item, group.list_item, records, count, kFontListRecordBytes)) {
      // The records first and the count last, under the mutex (see the table).
      DriverMutexLock hold(context);
      if (!SetPrinterDataValue(printer, records, static_cast<DWORD>(count) * kFontListRecordBytes,
                               group.records_value) ||
          !WriteCount(printer, group.count_value, count)) {
        result = 0;
      }
    }
  }
  if (copied != nullptr) GlobalFree(copied);
  return result;
}

int32_t LoadListGroup(HANDLE printer, DriverContext* context, const FontListGroup& group) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  SetContextFontList(context, group.kind, 0, nullptr);
  DriverMutexLock hold(context);
  int16_t count = 0;
  bool have_count = ReadCount(printer, group.count_value, &count);
  if (!have_count) {
    // First use: the description's list goes to printer data, then is read
    // back like any stored list.
    if (!WriteListGroup(printer, context, group, kFontListFromDescription)) return 1;
    have_count = ReadCount(printer, group.count_value, &count);
  }
  if (have_count && count > 0) {
    const DWORD bytes = static_cast<DWORD>(count) * kFontListRecordBytes;
    auto* block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
    DWORD read = 0;
    if (block != nullptr && GetPrinterDataValueEx(printer, block, bytes, group.records_value, &read, nullptr)) {
      // A count larger than the stored records is cut to the whole records.
      const auto held = static_cast<int16_t>(std::min<DWORD>(read, bytes) / kFontListRecordBytes);
      const int16_t loaded = std::min(count, held);
      if (loaded > 0) {
        TerminateNames(block, loaded, kFontListRecordBytes, 4);
        SetContextFontList(context, group.kind, loaded, block);  // the context owns the block now
        block = nullptr;
      }
    }
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
  }
  return GetItemValue(context, group.count_item) != 0 ? 1 : 0;
}

// Reads `count` pairs into a new block and hands it to the context as its
// substitution table; false (and no table) when a pair cannot be read.
bool LoadTablePairs(HANDLE printer, DriverContext* context, int16_t count, uint32_t flags) {
  // The pairs are written before their count, so a count whose last pair is
  // missing names pairs that were never stored: refused before any block is
  // allocated or any pair read.
  DWORD size = 0;
  DWORD type = 0;
  if (QueryPrinterDataValue(printer, NumberedName(FirstHalfPrefix(flags), count).c_str(), &size, &type) == 0 ||
      QueryPrinterDataValue(printer, NumberedName(SecondHalfPrefix(flags), count).c_str(), &size, &type) == 0) {
    return false;
  }
  const size_t bytes = static_cast<size_t>(count) * kFontTableRecordBytes;
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
  if (block == nullptr) return false;
  if (ReadFontTableValues(printer, block, count, flags) != 0) {
    HeapFree(GetProcessHeap(), 0, block);
    return false;
  }
  return SetContextFontList(context, FontListKind::kSubstitution, count, block);
}

}  // namespace

// ---------------------------------------------------------------- loads

int32_t LoadDeviceFontGroup(HANDLE printer, DriverContext* context) {
  return LoadListGroup(printer, context, kDeviceFonts);
}

int32_t LoadOptionFontGroup(HANDLE printer, DriverContext* context) {
  return LoadListGroup(printer, context, kOptionFonts);
}

int32_t LoadFontTableGroup(HANDLE printer, DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  SetContextFontList(context, FontListKind::kSubstitution, 0, nullptr);
  DriverMutexLock hold(context);
  int16_t count = 0;
  bool have_count = ReadCount(printer, kFontTableNumValue, &count);
  if (!have_count) {
    if (!WriteFontTableGroup(printer, context, kFontListFromDescription)) return 1;
    have_count = ReadCount(printer, kFontTableNumValue, &count);
  }
  if (!have_count || count == 0) return 1;
  if (count < 0) return 0;  // a corrupt count: no table
  return LoadTablePairs(printer, context, count, 0) ? 1 : 0;
}

int32_t LoadFontGroups(HANDLE printer, DriverContext* context) {
  const int32_t device = LoadDeviceFontGroup(printer, context);
  const int32_t option = LoadOptionFontGroup(printer, context);
  const int32_t table = LoadFontTableGroup(printer, context);
  return device && option && table ? 1 : 0;
}

int32_t LoadDefaultFontTable(HANDLE printer, DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  SetContextFontList(context, FontListKind::kSubstitution, 0, nullptr);
  DriverMutexLock hold(context);
  int16_t count = 0;
  if (!ReadCount(printer, kDefFontTableNumValue, &count) || count == 0) return 1;
  if (count < 0) return 0;
  return LoadTablePairs(printer, context, count, kFontTableDefault) ? 1 : 0;
}

// ---------------------------------------------------------------- writes

int32_t WriteDeviceFontGroup(HANDLE printer, DriverContext* context, uint32_t flags) {
  return WriteListGroup(printer, context, kDeviceFonts, flags);
}

int32_t WriteOptionFontGroup(HANDLE printer, DriverContext* context, uint32_t flags) {
  return WriteListGroup(printer, context, kOptionFonts, flags);
}

int32_t WriteFontTableGroup(HANDLE printer, DriverContext* context, uint32_t flags) {
  if (context == nullptr) return 0;
  int32_t count = 0;
  FontTableRecord* copied = nullptr;
  const uint8_t* records = nullptr;
  if (flags & kFontListFromDescription) {
    copied = CopyFontTable(&count, context);
    if (copied == nullptr || count <= 0) {
      if (copied != nullptr) HeapFree(GetProcessHeap(), 0, copied);
      return 1;  // the model has no table
    }
    records = reinterpret_cast<const uint8_t*>(copied);
  } else {
    records = GetContextFontList(context, FontListKind::kSubstitution, &count);
  }
  // A context without a table writes an empty one, so that stale pairs go.
  static const FontTableRecord kNoPairs = {};
  if (records == nullptr) {
    records = reinterpret_cast<const uint8_t*>(&kNoPairs);
    count = 0;
  }
  count = StorableCount(count);

  // The pairs first and the count last, under the mutex: a reader in another
  // process never sees a count that does not match its pairs.
  int32_t result = 1;
  DriverMutexLock hold(context);
  if (flags & kFontTableDefault) {
    if (!WriteFontTableValues(printer, records, count, kFontTableDefault)) result = 0;
    if (!WriteCount(printer, kDefFontTableNumValue, count)) result = 0;
  } else if (NeedsWrite(context, flags, items::tdmFontTableNum, items::tdmFontTable, records, count,
                        kFontTableRecordBytes)) {
    if (!WriteFontTableValues(printer, records, count, 0)) result = 0;
    if (!WriteCount(printer, kFontTableNumValue, count)) result = 0;
  }
  if (copied != nullptr) HeapFree(GetProcessHeap(), 0, copied);
  return result;
}

int32_t SaveFontTables(HANDLE printer, DriverContext* context) {
  WriteDeviceFontGroup(printer, context, kFontListFromDescription);
  WriteOptionFontGroup(printer, context, kFontListFromDescription);
  WriteFontTableGroup(printer, context, kFontListFromDescription);
  return 1;
}

int32_t SaveChangedFontGroups(HANDLE printer, DriverContext* context) {
  WriteDeviceFontGroup(printer, context, kFontListOnlyChanged);
  WriteOptionFontGroup(printer, context, kFontListOnlyChanged);
  WriteFontTableGroup(printer, context, kFontListOnlyChanged);
  return 1;
}

int32_t EnsureDefaultFontTable(HANDLE printer, DriverContext* context) {
  int16_t count = 0;
  if (ReadCount(printer, kDefFontTableNumValue, &count)) return 1;
  return WriteFontTableGroup(printer, context, kFontListFromDescription | kFontTableDefault);
}

// ---------------------------------------------------------------- pair values

DWORD ReadFontTableValues(HANDLE printer, void* records, int32_t count, uint32_t flags) {
  if (records == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(records);
  DWORD result = 0;
  for (int32_t i = 1; i <= count; ++i) {
    uint8_t* first = out + static_cast<size_t>(i - 1) * kFontTableRecordBytes;
    uint8_t* second = first + kFontTableHalfBytes;
    std::memset(first, 0, kFontTableRecordBytes);
    DWORD type = 0;
    DWORD read = 0;
    std::u16string first_name = NumberedName(FirstHalfPrefix(flags), i);
    std::u16string second_name = NumberedName(SecondHalfPrefix(flags), i);
    const DWORD first_error =
        GetPrinterDataW(printer, first_name.data(), &type, first, kFontTableHalfBytes, &read);
    const DWORD second_error =
        GetPrinterDataW(printer, second_name.data(), &type, second, kFontTableHalfBytes, &read);
    if (first_error != ERROR_SUCCESS || second_error != ERROR_SUCCESS) {
      // The table is incomplete from here on: the rest stays empty and is
      // not read, so a count far beyond the stored pairs costs one read.
      result = second_error != ERROR_SUCCESS ? second_error : first_error;
      std::memset(first, 0, static_cast<size_t>(count - i + 1) * kFontTableRecordBytes);
      break;
    }
  }
  TerminateNames(out, count, kFontTableRecordBytes, 0);
  return result;
}

int32_t WriteFontTableValues(HANDLE printer, const void* records, int32_t count, uint32_t flags) {
  if (records == nullptr) return 0;
  count = StorableCount(count);
  // The constraint DLL overwrites in place: values numbered above the new
  // count stay behind, and readers go by the count.
  if (!(flags & kFontTableDefault) && !IsConstraintBuild()) DeleteFontTableValues(printer);
  const auto* in = static_cast<const uint8_t*>(records);
  int32_t result = 1;
  for (int32_t i = 1; i <= count; ++i) {
    const uint8_t* record = in + static_cast<size_t>(i - 1) * kFontTableRecordBytes;
    if (!SetPrinterDataValue(printer, record, kFontTableHalfBytes, NumberedName(FirstHalfPrefix(flags), i).c_str()))
      result = 0;
    if (!SetPrinterDataValue(printer, record + kFontTableHalfBytes, kFontTableHalfBytes,
                             NumberedName(SecondHalfPrefix(flags), i).c_str()))
      result = 0;
  }
  const char16_t* count_value = (flags & kFontTableDefault) ? kDefFontTableNumValue : kLastFontTableNumValue;
  if (!WriteCount(printer, count_value, count)) result = 0;
  return result;
}

int32_t DeleteFontTableValues(HANDLE printer) {
  int16_t count = 0;
  if (!ReadCount(printer, kLastFontTableNumValue, &count)) return 1;
  // The pairs were written from 1 on without a gap: the first number with
  // neither half ends them, whatever count was stored.
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t first = DeletePrinterDataValue(printer, NumberedName(u"TTFontTable", i).c_str());
    const int32_t second = DeletePrinterDataValue(printer, NumberedName(u"DevFontTable", i).c_str());
    if (first == 0 && second == 0) break;
  }
  return 1;
}

namespace {

// The substitution table as printer data holds it (or the description's
// default table).
bool LoadFontSubstitutionTableFromPrinterData(DriverContext* context) {
  return LoadDefaultFontTable(context->printer, context) != 0;
}

}  // namespace

bool SetFontSubstitutionTable(DriverContext* context, int32_t count, void* pairs) {
  if (pairs != nullptr) {
    int16_t stored = static_cast<int16_t>(count < 0 ? 0 : (count > INT16_MAX ? INT16_MAX : count));
    return SetContextFontList(context, FontListKind::kSubstitution, stored, pairs);
  }
  SetContextFontList(context, FontListKind::kSubstitution, 0, nullptr);
  return LoadFontSubstitutionTableFromPrinterData(context);
}
