/*
 * Builds the command text for the start of a job and for the start and end of a page from groups
 * in the compiled description, filled in with current item values. A group's condition picks a
 * branch; the branch's entries are walked in order and append literal text, item options, nested
 * groups or a font line to one shared ComposeOutput. The work takes two passes: one without a
 * buffer to measure, then one with a buffer of exactly the measured length. Links into the
 * description are checked against its bounds, and limits on entries, chains and depth stop endless
 * walks. An entry that fails ends the composition with -1.
 */
#include "code64/gr64/header_composer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/common/core/font_list_store.h"
#include "code64/gr64/device_bytes.h"
#include "code64/gr64/escapes.h"
#include "item_numbers.h"
#include "platform/win32.h"

namespace {

// Nested groups deeper than this are refused rather than followed.
constexpr int kMaxGroupDepth = 64;
// A composed text larger than this is refused (the block header's length
// field and the pool block of length + 12 bytes must hold it).
constexpr uint64_t kMaxComposedBytes = 0x7FFFFFF0;

// Compared with a node's type word once kUiIdentity has been masked out. The four list kinds share
// the low byte 1 and differ in the byte above it: 257 is 0x101, 513 is 0x201 and 1025 is 0x401.
constexpr uint16_t kTypeHandlerListPickOne = 1;
constexpr uint16_t kTypeHandlerListPage = 257;
constexpr uint16_t kTypeHandlerListSlot = 513;
constexpr uint16_t kTypeHandlerListFonts = 1025;
constexpr uint16_t kTypeHandlerBoolean = 4;
constexpr uint16_t kTypeHandlerNumber = 8;
constexpr uint16_t kTypeHandlerString = 16;

// Special codes of the item dictionary that the composer answers itself.
constexpr uint64_t kSpecialTime = 1;
constexpr uint64_t kSpecialMargin = 2;
constexpr uint64_t kSpecialDeviceName = 3;
constexpr uint64_t kSpecialIniFileName = 5;
constexpr uint64_t kSpecialLogFileName = 6;
constexpr uint64_t kSpecialDriverFileName = 7;
constexpr uint64_t kSpecialShiftX = 9;
constexpr uint64_t kSpecialShiftY = 10;
constexpr uint64_t kSpecialDriverDirectory = 12;
constexpr uint64_t kSpecialLocalizedValue = 13;
constexpr uint64_t kSpecialColorProfile = 102;

constexpr size_t kPathBytes = 260;      // an ANSI path or printer-data name
constexpr size_t kFontNameBytes = 31;   // a font name in a font line
constexpr size_t kTextItemBytes = 1024; // the longest text item written
constexpr size_t kFontNameChars = 32;   // UTF-16 characters of a stored font name
// The 68 bytes are a 16-bit id at offset 0 and a name of 32 UTF-16 characters at offset 4, so 4 +
// 64. The 128 bytes of the table record are two such names back to back.
constexpr uint32_t kDeviceFontRecordBytes = 68;
constexpr uint32_t kFontTableRecordBytes = 128;
constexpr uint16_t kUnusedDeviceFont = 0xFFFF;

constexpr std::string_view kLineEnd = " \r\n";
constexpr std::string_view kDateLine = "@PJL SET DATE = ";
constexpr std::string_view kDriverNameLine = "@PJL SET TQDXDRIVERNAME = ";
constexpr std::string_view kSubstitutionLine = "@PJL SET SUBFONTTABLE = ";
constexpr std::string_view kDeviceFontLine = "@PJL SET DEVFONTID = ";

// The running output of one pass: the measure pass has no buffer and only
// counts; the write pass copies each text at the count and never past the
// capacity (a text that does not fit marks the pass failed).
struct ComposeOutput {
  DriverContext* context;
  const unsigned char* block_begin;
  const unsigned char* block_end;
  uint8_t* buffer;
  uint64_t capacity;
  // Grows in both passes alike, as the write pass must end on the number the measure pass found.
  uint64_t count;
  bool failed;
  // Taken down once per entry over the whole composition, nested groups included. `chain_limit`
  // stays as it is and is copied afresh for each chain.
  uint64_t entries_left;  // group entries a composition may still visit
  uint64_t chain_limit;   // links any one chain may have
  int depth;
};

void Append(ComposeOutput& out, const void* bytes, size_t length) {
  if (length == 0) return;
  // Subtracting instead of adding keeps the test free of wrap-around. The count cannot pass the
  // maximum, because each growth has gone through this test.
  if (length > kMaxComposedBytes - out.count) {
    out.failed = true;
    return;
  }
  if (out.buffer != nullptr) {
    if (out.count > out.capacity || length > out.capacity - out.count) {
      out.failed = true;
    } else {
      std::memcpy(out.buffer + out.count, bytes, length);
    }
  }
  out.count += length;
}
void Append(ComposeOutput& out, std::string_view text) { Append(out, text.data(), text.size()); }

void AppendNumber(ComposeOutput& out, int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  Append(out, digits, static_cast<size_t>(result.ptr - digits));
}

// A record of the description, or null when the link is 0 or the record
// does not lie wholly inside the block.
template <typename T>
const T* Record(const ComposeOutput& out, uint64_t link) {
  const auto* at = LinkTarget<unsigned char>(link);
  if (at == nullptr) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(at);
  const auto begin = reinterpret_cast<uintptr_t>(out.block_begin);
  const auto end = reinterpret_cast<uintptr_t>(out.block_end);
  // The record must fit with its full size, not just begin inside: in a block of 1000 bytes, a
  // 16-byte record at offset 990 has 10 bytes left and is refused.
  if (address < begin || address >= end || end - address < sizeof(T)) return nullptr;
  return reinterpret_cast<const T*>(at);
}

// An 8-bit text of the description up to its NUL (never past the block);
// empty for link 0.
std::string_view BlockText(const ComposeOutput& out, uint64_t link) {
  // This checks the first byte alone. The length is then bounded by the room up to the block's
  // end, so a text without a NUL stops there. The view points into the description and copies
  // nothing.
  const auto* at = Record<char>(out, link);
  if (at == nullptr) return {};
  const auto room = static_cast<size_t>(out.block_end - reinterpret_cast<const unsigned char*>(at));
  return std::string_view(at, strnlen(at, room));
}

// A value made safe for a "@PJL" line into `safe` (at most `limit` bytes).
size_t SafeValue(const char* text, size_t length, char* safe, size_t limit) {
  return CopyQuotedPjlValue(reinterpret_cast<const uint8_t*>(text), length, reinterpret_cast<uint8_t*>(safe), limit);
}

// A UTF-16 text (at most `max_chars` characters, NUL or not) in the ANSI
// code page, cut to `limit` bytes at a character boundary and made safe.
// `safe` holds at least limit bytes.
size_t SafeAnsiFromWide(const char16_t* text, size_t max_chars, char* safe, size_t limit) {
  if (text == nullptr) return 0;
  char16_t wide[kTextItemBytes + 1];
  size_t chars = 0;
  // Ends at the character limit, at the local buffer's end or at a NUL, whichever comes first, so
  // a stored field filled to its last character works too.
  while (chars < max_chars && chars < kTextItemBytes && text[chars] != 0) {
    wide[chars] = text[chars];
    ++chars;
  }
  wide[chars] = 0;
  if (chars == 0) return 0;
  char ansi[kTextItemBytes + 1];
  const size_t bytes = limit < kTextItemBytes ? limit : kTextItemBytes;
  ConvertWideToAnsi(ansi, wide, static_cast<int>(bytes));
  // The conversion is allowed all `bytes` bytes, so the terminator goes into the extra element.
  // What ends up in `safe` is a counted text; callers go by the returned length.
  ansi[bytes] = 0;
  return SafeValue(ansi, strnlen(ansi, bytes), safe, bytes);
}

// Prefix (if any), text (if any) and suffix (if any) of an option.
int32_t AppendCommandText(ComposeOutput& out, const OptionCommand* option, std::string_view text) {
  // Prefix and suffix are written even around an empty text; AppendOptionValue is the variant that
  // then writes nothing.
  if (option != nullptr) Append(out, BlockText(out, option->first_text));
  Append(out, text);
  if (option != nullptr) Append(out, BlockText(out, option->second_text));
  return 0;
}

// The text, when not empty, with the option's prefix and suffix.
void AppendOptionValue(ComposeOutput& out, const OptionCommand* option, std::string_view text) {
  if (!text.empty()) AppendCommandText(out, option, text);
}

// A value between double quotes, with the option's prefix and suffix; none
// when the value is empty.
void AppendQuotedOptionValue(ComposeOutput& out, const OptionCommand* option, std::string_view value) {
  if (value.empty()) return;
  if (option != nullptr) Append(out, BlockText(out, option->first_text));
  Append(out, "\"");
  Append(out, value);
  Append(out, "\"");
  if (option != nullptr) Append(out, BlockText(out, option->second_text));
}

int64_t ItemNumberValue(DriverContext* context, ItemNumber item) {
  // The low 32 bits are read as signed: 0xFFFFFFFF becomes -1, which the font lines below reject
  // as a count.
  return static_cast<int32_t>(GetItemValue(context, item));
}

// The value record of a list node whose value equals the item's value
// (compared as 16-bit); null when there is none.
const ListValueRecord* FindValueRecord(const ComposeOutput& out, const ItemNode* node, ItemValue value) {
  if (!IsListType(node->type_word)) return nullptr;
  // A chain that links back to itself ends after this many records and counts as not found.
  uint64_t links = out.chain_limit;
  for (const auto* record = Record<ListValueRecord>(out, node->values); record != nullptr && links-- > 0;
       record = Record<ListValueRecord>(out, record->next)) {
    // The upper bits are ignored: an item value of 0x10002 matches a record with value 2.
    if (static_cast<uint16_t>(record->value.get()) == static_cast<uint16_t>(value)) return record;
  }
  return nullptr;
}

// The multiplier and divisor of a numeric node; false for another type.
bool NumericScale(const ComposeOutput& out, const ItemNode* node, uint32_t* multiplier, uint32_t* divisor) {
  if (BaseKindOf(UiTypeOf(node->type_word)) != kUiNumeric) return false;
  const auto* numeric = Record<NumericRecord>(out, node->values);
  if (numeric == nullptr) return false;
  *multiplier = numeric->multiplier;
  *divisor = numeric->divisor;
  return true;
}

// value x multiplier / divisor as a decimal number; nothing for a divisor of 0.
void AppendScaledNumber(ComposeOutput& out, const ItemNode* node, const OptionCommand* option, int64_t value) {
  uint32_t multiplier = 0;
  uint32_t divisor = 0;
  if (!NumericScale(out, node, &multiplier, &divisor) || divisor == 0) return;
  char digits[24];
  // Multiplying first keeps the fraction until the end: 25 x 10 / 4 gives 62, cut from 62.5, where
  // dividing first would give 60.
  const auto result = std::to_chars(digits, digits + sizeof(digits), value * multiplier / divisor);
  AppendOptionValue(out, option, std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

// A length in 1/1200 inch turned into dots: value x multiplier x resolution /
// (divisor x 1200), negated on request; nothing for a divisor of 0 or a
// product that does not fit.
void AppendLengthInDots(ComposeOutput& out, const ItemNode* node, const OptionCommand* option, int64_t value,
                        bool negate) {
  uint32_t multiplier = 0;
  uint32_t divisor = 0;
  if (!NumericScale(out, node, &multiplier, &divisor) || divisor == 0) return;
  const int64_t resolution = static_cast<int64_t>(GetItemValue(out.context, items::tdmDstResolutionW) & 0xFFFF);
  int64_t product = 0;
  if (__builtin_mul_overflow(value, static_cast<int64_t>(multiplier), &product) ||
      __builtin_mul_overflow(product, resolution, &product)) {
    return;
  }
  // A value of 600, half an inch, at a resolution of 600 with multiplier and divisor 1 gives 600 x
  // 600 / 1200 = 300 dots. The divisor is at least 1200, so the negation below cannot overflow.
  int64_t dots = product / (static_cast<int64_t>(divisor) * 1200);
  if (negate) dots = -dots;
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), dots);
  AppendOptionValue(out, option, std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

void AppendSafeWideOption(ComposeOutput& out, const OptionCommand* option, const char16_t* text, size_t max_chars) {
  char safe[kPathBytes];
  const size_t length = SafeAnsiFromWide(text, max_chars, safe, sizeof(safe));
  AppendOptionValue(out, option, std::string_view(safe, length));
}

// The local time. The graphics engine's local-time service is the host's
// clock here.
SYSTEMTIME QueryLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now;
}

// Two-digit and four-digit fields keep their width whatever the clock says,
// so both passes count the same bytes.
int Clamp(int value, int maximum) { return value < 0 ? 0 : (value > maximum ? maximum : value); }

void ComposeTime(ComposeOutput& out, const OptionCommand* option) {
  // The clock is read once for both texts, so date and time cannot fall on different sides of
  // midnight.
  const SYSTEMTIME now = QueryLocalTime();
  char text[32];
  int length = std::snprintf(text, sizeof(text), "\"%04d/%02d/%02d\"", Clamp(now.wYear, 9999),
                             Clamp(now.wMonth, 99), Clamp(now.wDay, 99));
  // The date is a line of its own with fixed text; the option's prefix and suffix go round the
  // time alone. With their quotes the date takes 12 bytes and the time 10.
  Append(out, kDateLine);
  Append(out, text, static_cast<size_t>(length));
  Append(out, kLineEnd);
  length = std::snprintf(text, sizeof(text), "\"%02d:%02d:%02d\"", Clamp(now.wHour, 99), Clamp(now.wMinute, 99),
                         Clamp(now.wSecond, 99));
  AppendCommandText(out, option, std::string_view(text, static_cast<size_t>(length)));
}

void ComposeDeviceName(ComposeOutput& out, const OptionCommand* option) {
  char safe[kPathBytes];
  size_t length = SafeAnsiFromWide(GetModelName(out.context), kModelNameChars, safe, sizeof(safe));
  // The model line is dropped whole when the name is empty. The buffer is free for the printer
  // name afterwards, because Append has already copied or counted its contents.
  if (length > 0) {
    Append(out, kDriverNameLine);
    Append(out, "\"");
    Append(out, safe, length);
    Append(out, "\"");
    Append(out, kLineEnd);
  }
  length = SafeAnsiFromWide(GetPrinterName(out.context), kStatePathChars, safe, sizeof(safe));
  AppendQuotedOptionValue(out, option, std::string_view(safe, length));
}

// The printer-data value "LogFileName" (at most 260 bytes); empty when absent.
void ReadLogFileName(DriverContext* context, char16_t (&name)[kPathBytes / 2 + 1]) {
  std::memset(name, 0, sizeof(name));
  DWORD type = 0;
  DWORD needed = 0;
  WCHAR value_name[] = u"LogFileName";
  // The array has 131 elements, 262 bytes, while the call is offered 260. The last element thus
  // stays free for the terminator set below, even when the value fills its room.
  if (context->printer == nullptr ||
      GetPrinterDataW(context->printer, value_name, &type, reinterpret_cast<LPBYTE>(name), kPathBytes, &needed) !=
          ERROR_SUCCESS) {
    std::memset(name, 0, sizeof(name));
  }
  name[kPathBytes / 2] = 0;
}

void ComposeLocalizedValue(ComposeOutput& out, const ItemNode* node, const OptionCommand* option, ItemValue value) {
  const ListValueRecord* record = FindValueRecord(out, node, value);
  if (record == nullptr) return;
  const std::string_view own = BlockText(out, record->text);
  // The record's own text acts as a switch: without it nothing is written, even if the value has a
  // localized string. Where a localized string is found it takes the place of the own text, and
  // there is no way back to the own text if it loads empty.
  if (own.empty()) return;
  UINT string_id = 0;
  if (FindLocalizedString(static_cast<uint16_t>(value), &string_id)) {
    WCHAR text[kPathBytes] = {};
    LoadResourceString(out.context, string_id, text, static_cast<int>(std::size(text)), 0);
    AppendSafeWideOption(out, option, text, std::size(text));
    return;
  }
  AppendCommandText(out, option, own);
}

void ComposeColorProfile(ComposeOutput& out, const ItemNode* node, const OptionCommand* option) {
  DriverContext* context = out.context;
  if (GetItemValue(context, items::tdmMachineTypeColor) == 0) return;
  const int variant = node->shared_key;
  int64_t matching = 0;
  if (GetItemValue(context, items::tdmAdjustMode) == 1) {
    // Per object: text, lines (variants 1 and 2) or images.
    ItemNumber item = items::wdmColorMatchingImage;
    if (variant == 0) {
      item = items::wdmColorMatchingText;
    } else if (variant == 1 || variant == 2) {
      item = items::wdmColorMatchingLine;
    }
    matching = ItemNumberValue(context, item);
  } else {
    matching = ItemNumberValue(context, items::tdmColorMatchingMode);
    // These four modes become a profile number that depends on the variant. Variant 3 gives 2 in
    // each of them, and so does mode 129 for each variant; mode 131 gives 0 otherwise. In modes
    // 128 and 130, variant 0 gives 6 and variants 1 and 2 give 1.
    if (matching >= 128 && matching <= 131) {
      if (variant == 3 || matching == 129) {
        matching = 2;
      } else if (matching == 131) {
        matching = 0;
      } else {
        matching = variant == 1 || variant == 2 ? 1 : (variant == 0 ? 6 : 0);
      }
    }
  }
  if (matching == 0) return;
  if (matching >= kFirstUserColorProfile && matching <= kLastUserColorProfile) {
    // A user colour profile: the file the stored profile list gives for the
    // value; none without such an entry.
    WCHAR profile[MAX_PATH] = {};
    if (!FindUserColorProfile(context, static_cast<int32_t>(matching), profile, MAX_PATH)) return;
    AppendSafeWideOption(out, option, profile, std::size(profile));
    return;
  }
  // Numbers other than 2 and 6 that get this far take the last file. Mode 130 with variant 0, for
  // example, has become 6 and takes QV99C153.qcm.
  const char16_t* file = matching == 2 ? u"QV99C152.qcm" : (matching == 6 ? u"QV99C153.qcm" : u"QV99C151.qcm");
  const WCHAR* directory = GetDriverDirectory(context);
  std::u16string_view folder = directory != nullptr ? std::u16string_view(directory) : std::u16string_view();
  char16_t path[kPathBytes + 1] = {};
  const size_t file_chars = std::char_traits<char16_t>::length(file);
  // Tested before the copies; a path that is too long writes nothing. The array is zeroed and one
  // element longer than the limit, so the joined text is terminated. No separator is put in: the
  // directory has to bring its own.
  if (folder.size() + file_chars > kPathBytes) return;
  std::memcpy(path, folder.data(), folder.size() * sizeof(char16_t));
  std::memcpy(path + folder.size(), file, file_chars * sizeof(char16_t));
  AppendSafeWideOption(out, option, path, std::size(path));
}

// True when the item's special kind produced the option (with or without
// text).
bool ComposeSpecialOption(ComposeOutput& out, ItemDescriptor* descriptor, ItemValue value, const ItemNode* node) {
  DriverContext* context = out.context;
  const auto* option = Record<OptionCommand>(out, node->option_command);
  const auto signed_value = static_cast<int64_t>(static_cast<int32_t>(value));
  switch (descriptor->special) {
    case kSpecialTime:
      ComposeTime(out, option);
      return true;
    case kSpecialMargin:
      AppendLengthInDots(out, node, option, signed_value, false);
      return true;
    case kSpecialShiftX: {
      // Directions 2 and 4 negate the X shift, 3 and 4 the Y shift, so direction 4 negates both
      // and direction 1 neither.
      const ItemValue direction = GetItemValue(context, items::tdmShiftDir);
      AppendLengthInDots(out, node, option, signed_value, direction == 2 || direction == 4);
      return true;
    }
    case kSpecialShiftY: {
      const ItemValue direction = GetItemValue(context, items::tdmShiftDir);
      AppendLengthInDots(out, node, option, signed_value, direction == 3 || direction == 4);
      return true;
    }
    case kSpecialDeviceName:
      ComposeDeviceName(out, option);
      return true;
    case kSpecialIniFileName:
      AppendSafeWideOption(out, option, GetSettingsIniPath(context), MAX_PATH);
      return true;
    case kSpecialLogFileName:
    case kSpecialDriverFileName: {
      char16_t name[kPathBytes / 2 + 1];
      ReadLogFileName(context, name);
      const size_t length = std::char_traits<char16_t>::length(name);
      // The driver file name is the log file name with its last three characters replaced:
      // "ABC.LOG" has length 7, so "DLL" is copied to position 4 and gives "ABC.DLL". Names of
      // three characters or fewer stay as they are.
      if (descriptor->special == kSpecialDriverFileName && length > 3) {
        std::memcpy(name + length - 3, u"DLL", 3 * sizeof(char16_t));
      }
      AppendSafeWideOption(out, option, name, std::size(name));
      return true;
    }
    case kSpecialDriverDirectory:
      AppendSafeWideOption(out, option, GetDriverDirectory(context), MAX_PATH);
      return true;
    case kSpecialLocalizedValue:
      ComposeLocalizedValue(out, node, option, value);
      return true;
    case kSpecialColorProfile:
      ComposeColorProfile(out, node, option);
      return true;
    default:
      // Tells the caller to go on with the handling by type. The cases above answer true even when
      // they wrote nothing, which keeps that handling from adding a text of its own.
      return false;
  }
}

// The value of a text item: 8-bit fields as they stand, UTF-16 fields in
// the ANSI code page; made safe and appended when not empty. -1 without a
// value.
int32_t ComposeTextOption(ComposeOutput& out, const ItemDescriptor* descriptor, const OptionCommand* option,
                          ItemValue value) {
  // For a text item the value is the address of its field, carried as a number. A null address
  // gives -1, which ends the whole composition.
  const auto* field = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(value));
  if (field == nullptr) return -1;
  const uint32_t field_bytes = FieldSizeOf(descriptor->size_type);
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  char safe[kTextItemBytes];
  size_t length = 0;
  if (type == kTypeWideText || type == kTypeWideText2) {
    char16_t wide[kTextItemBytes / 2 + 1] = {};
    // At most 512 characters are taken. The array is zeroed and one longer, so a field without a
    // NUL is still terminated.
    const size_t chars = std::min<size_t>(field_bytes / 2, kTextItemBytes / 2);
    std::memcpy(wide, field, chars * sizeof(char16_t));
    length = SafeAnsiFromWide(wide, chars, safe, sizeof(safe));
  } else {
    const auto* text = reinterpret_cast<const char*>(field);
    length = SafeValue(text, strnlen(text, field_bytes), safe, sizeof(safe));
  }
  AppendOptionValue(out, option, std::string_view(safe, length));
  return 0;
}

// A list of pairs of UTF-16 names or of numbered names, between double
// quotes, "/" between the entries: the font lines.
void AppendFontLineEnd(ComposeOutput& out, bool any) {
  if (any) Append(out, "\"");
  Append(out, kLineEnd);
}

void ComposeSubstitutionLine(ComposeOutput& out) {
  DriverContext* context = out.context;
  const int64_t count = ItemNumberValue(context, items::tdmFontTableNum);
  if (count <= 0) return;
  uint32_t bytes = 0;
  const uint8_t* table =
      GetFontListData(context, static_cast<FontListId>(GetItemValue(context, items::tdmFontTable)), &bytes);
  if (table == nullptr) return;
  // The smaller of the two counts wins, which keeps the loop inside the data: an item count of 10
  // with 512 stored bytes reads 512 / 128 = 4 entries.
  const int64_t stored = bytes / kFontTableRecordBytes;
  const int64_t entries = count < stored ? count : stored;
  Append(out, kSubstitutionLine);
  Append(out, "\"");
  for (int64_t i = 0; i < entries; ++i) {
    const uint8_t* entry = table + i * kFontTableRecordBytes;
    char16_t names[2][kFontNameChars];
    std::memcpy(names, entry, sizeof(names));
    char safe[kFontNameBytes];
    if (i > 0) Append(out, "/");
    // The conversion is an argument of the call, so it has filled the buffer before Append reads
    // it. The entries take the form A+B/C+D, each name cut to 31 bytes.
    Append(out, safe, SafeAnsiFromWide(names[0], kFontNameChars, safe, sizeof(safe)));
    Append(out, "+");
    Append(out, safe, SafeAnsiFromWide(names[1], kFontNameChars, safe, sizeof(safe)));
  }
  AppendFontLineEnd(out, entries > 0);
}

int32_t ComposeDeviceFontLine(ComposeOutput& out) {
  DriverContext* context = out.context;
  const int64_t count = ItemNumberValue(context, items::tdmDeviceFontNum);
  if (count <= 0) return 0;
  uint32_t bytes = 0;
  const uint8_t* list =
      GetFontListData(context, static_cast<FontListId>(GetItemValue(context, items::tdmDeviceFont)), &bytes);
  if (list == nullptr) return 0;
  const int64_t stored = bytes / kDeviceFontRecordBytes;
  const int64_t entries = count < stored ? count : stored;
  Append(out, kDeviceFontLine);
  Append(out, "\"");
  bool any = false;
  for (int64_t i = 0; i < entries; ++i) {
    const uint8_t* entry = list + i * kDeviceFontRecordBytes;
    const uint16_t id = LoadU16(entry);
    // Skipped slots are the reason why `any`, and not the index, decides on the separator: with
    // slot 0 unused, the list must not begin with a slash.
    if (id == kUnusedDeviceFont) continue;
    char16_t name[kFontNameChars];
    std::memcpy(name, entry + 4, sizeof(name));
    char safe[kFontNameBytes];
    if (any) Append(out, "/");
    AppendNumber(out, id);
    Append(out, "+");
    Append(out, safe, SafeAnsiFromWide(name, kFontNameChars, safe, sizeof(safe)));
    any = true;
  }
  AppendFontLineEnd(out, any);
  return 0;
}

// The first node of the node list with the symbol whose variant is the
// value or that answers every variant.
const ItemNode* FindOptionNode(const ComposeOutput& out, uint16_t symbol, uint16_t value) {
  const CompiledDescription* description = out.context->description;
  uint64_t links = out.chain_limit;
  for (const auto* node = Record<ItemNode>(out, description->node_list); node != nullptr && links-- > 0;
       node = Record<ItemNode>(out, node->next)) {
    if (static_cast<uint16_t>(node->symbol_id.get()) != symbol) continue;
    // The first match wins, so a node that answers every variant hides later nodes that carry the
    // exact value.
    if (static_cast<uint16_t>(node->shared_key.get()) == value || (node->type_word & kUiIdentity) != 0) return node;
  }
  return nullptr;
}

int32_t ComposeOptionCommand(ComposeOutput& out, const ItemCommandEntry* entry) {
  DriverContext* context = out.context;
  const auto symbol = static_cast<uint16_t>(entry->symbol_id.get());
  ItemDescriptor* descriptor = FindItemBySymbol(context, symbol);
  const ItemNode* node = FindOptionNode(out, symbol, static_cast<uint16_t>(entry->variant.get()));
  // An unknown item or one without a matching node fails the composition, whereas a list value
  // without a record further down merely writes nothing.
  if (descriptor == nullptr || node == nullptr) return -1;
  const ItemValue value = GetItemValueByDescriptor(context, descriptor);
  if (descriptor->special != 0 && ComposeSpecialOption(out, descriptor, value, node)) return 0;
  const uint16_t type_word = node->type_word;
  if ((type_word & kUiTypeUnknown) != 0) return 0;
  const auto* option = Record<OptionCommand>(out, node->option_command);
  // Without the mask, a node marked as answering every variant would match none of the cases
  // below.
  const auto type = static_cast<uint16_t>(type_word & ~kUiIdentity);
  switch (type) {
    case kTypeHandlerListPickOne:
    case kTypeHandlerListPage:
    case kTypeHandlerListSlot:
    case kTypeHandlerListFonts: {
      const ListValueRecord* record = FindValueRecord(out, node, value);
      if (record != nullptr) AppendOptionValue(out, option, BlockText(out, record->text));
      if (type == kTypeHandlerListFonts && record != nullptr) {
        // The same record is now read in its font form, so its bounds are checked again for that
        // form's size. The substitution line comes after the option's own text.
        const auto* fonts = Record<FontValueRecord>(out, AddressLink(record));
        if (fonts != nullptr && fonts->pair_count.get() != 0) ComposeSubstitutionLine(out);
      }
      return 0;
    }
    case kTypeHandlerBoolean: {
      const auto* flag = Record<BooleanRecord>(out, node->values);
      if (flag != nullptr) AppendOptionValue(out, option, BlockText(out, value != 0 ? flag->true_text : flag->false_text));
      return 0;
    }
    case kTypeHandlerNumber: {
      const uint32_t code = TypeCodeOf(descriptor->size_type);
      // Unsigned items keep their upper half: 0xFFFFFFFF is scaled as 4294967295, while for other
      // types it is -1.
      const int64_t number = code == kTypeUnsigned32 ? static_cast<int64_t>(static_cast<uint32_t>(value))
                                                     : static_cast<int64_t>(static_cast<int32_t>(value));
      AppendScaledNumber(out, node, option, number);
      return 0;
    }
    case kTypeHandlerString:
      return ComposeTextOption(out, descriptor, option, value);
    default:
      return 0;
  }
}

int32_t ComposeGroup(ComposeOutput& out, const CommandGroup* group);

int32_t ComposeCommandList(ComposeOutput& out, uint64_t list) {
  int32_t result = 0;
  for (uint64_t link = list; link != 0;) {
    // The budget is shared by the whole composition, so a list that links back to itself, or a
    // group that keeps nesting itself, fails in the end instead of running on.
    if (out.entries_left == 0) return -1;
    --out.entries_left;
    // Read first in the common form, for the kind and the link to the next entry. The cases that
    // need more fields check the same link again for the size of their own form.
    const auto* entry = Record<GroupEntry>(out, link);
    if (entry == nullptr) return -1;
    switch (entry->kind.get()) {
      case kEntryItemCommand: {
        const auto* command = Record<ItemCommandEntry>(out, link);
        result = command != nullptr ? ComposeOptionCommand(out, command) : -1;
        break;
      }
      case kEntryCommandString: {
        const auto* literal = Record<StringCommandEntry>(out, link);
        if (literal == nullptr) return -1;
        const uint64_t length = literal->length.get();
        const char* text = Record<char>(out, literal->text);
        // The stored length is one more than the number of bytes written: 6 writes 5 bytes, while
        // 0 and 1 write nothing. A text that would run past the block's end fails the composition.
        if (text != nullptr && length > 1) {
          const auto room = static_cast<uint64_t>(out.block_end - reinterpret_cast<const unsigned char*>(text));
          if (length - 1 > room) return -1;
          Append(out, text, static_cast<size_t>(length - 1));
        }
        break;
      }
      case kEntryNestedGroup: {
        const auto* nested = Record<NestedGroupEntry>(out, link);
        if (nested == nullptr) return -1;
        const uint64_t group_link = nested->group.get();
        const auto* group = Record<CommandGroup>(out, group_link);
        // A link of 0 is an empty group and is passed on as null, which succeeds. A link that
        // leads outside the block is an error.
        if (group_link != 0 && group == nullptr) return -1;
        result = ComposeGroup(out, group);
        break;
      }
      case kEntryFonts:
        result = ComposeDeviceFontLine(out);
        break;
      default:
        return -1;
    }
    // A failure stops the walk at once. Otherwise each result replaces the one before it, and the
    // last is returned.
    if (result == -1) return -1;
    link = entry->next.get();
  }
  return result;
}

int32_t ComposeGroup(ComposeOutput& out, const CommandGroup* group) {
  if (group == nullptr) return 0;
  if (out.depth >= kMaxGroupDepth) return -1;
  const uint64_t condition_link = group->condition.get();
  const auto* condition = Record<ConditionCell>(out, condition_link);
  // A condition link that fails the bounds check is an error and not a missing condition;
  // otherwise a damaged description would quietly take the main branch.
  if (condition_link != 0 && condition == nullptr) return -1;
  const bool holds = condition == nullptr || EvalCondition(condition, out.context) != 0;
  const uint64_t list = holds ? group->main_branch.get() : group->else_branch.get();
  if (list == 0) return 0;
  // Counts the groups open on the current path, so groups that follow one another do not use up
  // the depth limit.
  ++out.depth;
  const int32_t result = ComposeCommandList(out, list);
  --out.depth;
  return result;
}

int32_t ComposeNamedGroup(DriverContext* context, int which, uint32_t buffer_length, uint8_t* buffer,
                          uint32_t* out_length) {
  const CompiledDescription* description = context != nullptr ? context->description : nullptr;
  if (description == nullptr) return ComposeCommandGroup(context, nullptr, buffer_length, buffer, out_length);
  uint64_t link = 0;
  switch (which) {
    case 0:
      link = description->job_start.get();
      break;
    case 1:
      link = description->page_start.get();
      break;
    default:
      link = description->page_end.get();
      break;
  }
  // The address has not been checked yet; ComposeCommandGroup does so before it reads the group.
  return ComposeCommandGroup(context, LinkTarget<CommandGroup>(link), buffer_length, buffer, out_length);
}

}  // namespace

// Without a buffer, or with a length of 0, this measures: it answers 1 when there is text to write
// and 0 when there is none, and puts the size in `out_length`. A second call with a buffer of
// exactly that size writes the text; another size gives -1.
int32_t ComposeCommandGroup(DriverContext* context, const CommandGroup* group, uint32_t buffer_length,
                            uint8_t* buffer, uint32_t* out_length) {
  if (out_length != nullptr) *out_length = 0;
  const bool write = buffer_length != 0 && buffer != nullptr;
  if (group == nullptr || context == nullptr || context->description == nullptr) {
    return write ? -1 : 0;  // nothing was measured, so nothing may be written
  }
  const auto* begin = reinterpret_cast<const unsigned char*>(context->description);
  const int32_t total = context->description->total_size.get();
  // The size comes from the description itself and sets the bounds for the later checks, so a
  // value smaller than the header is refused first.
  if (total < static_cast<int32_t>(kHeaderSize)) return -1;
  ComposeOutput out{};
  out.context = context;
  out.block_begin = begin;
  out.block_end = begin + total;
  out.buffer = write ? buffer : nullptr;
  out.capacity = write ? buffer_length : 0;
  // No more entries than this can lie side by side in the block, which gives a ceiling that grows
  // with the description.
  out.entries_left = static_cast<uint64_t>(total) / sizeof(GroupEntry);
  out.chain_limit = out.entries_left;
  if (Record<CommandGroup>(out, AddressLink(group)) == nullptr) return -1;
  int32_t result = ComposeGroup(out, group);
  if (out.failed) result = -1;
  // The header announced the measured length: a write pass that made
  // another would break the stream.
  if (write && result >= 0 && out.count != buffer_length) result = -1;
  // On failure `out_length` keeps the 0 set at the top, so a partial count never reaches the
  // caller.
  if (result < 0) return result;
  if (!write && result == 0 && out.count > 0) result = 1;
  if (out_length != nullptr) *out_length = static_cast<uint32_t>(out.count);
  return result;
}

// The three entry points differ just in the group number they pass on: 0 for the job start, 1 for
// the page start and 2 for the page end.
int32_t ComposeJobStartHeader(DriverContext* context, uint32_t buffer_length, uint8_t* buffer, uint32_t* out_length) {
  return ComposeNamedGroup(context, 0, buffer_length, buffer, out_length);
}

int32_t ComposePageStartHeader(DriverContext* context, uint32_t buffer_length, uint8_t* buffer,
                               uint32_t* out_length) {
  return ComposeNamedGroup(context, 1, buffer_length, buffer, out_length);
}

int32_t ComposePageEndHeader(DriverContext* context, uint32_t buffer_length, uint8_t* buffer, uint32_t* out_length) {
  return ComposeNamedGroup(context, 2, buffer_length, buffer, out_length);
}
