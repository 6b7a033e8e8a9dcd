// Command texts as text: the growable text buffer, the parse of one
// "@PJL SET" line, the lookups that walk a text, and the engine's small
// static tables.
#include <cstring>

#include "code64/exclude/pjl/pjl_engine.h"
#include "item_numbers.h"
#include "platform/win32.h"

// ---------------------------------------------------------------- text buffer

CommandTextBuffer::CommandTextBuffer() {
  bytes_ = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kStep));
  if (bytes_ == nullptr) {
    failed_ = true;
    return;
  }
  capacity_ = kStep;
}

CommandTextBuffer::~CommandTextBuffer() {
  if (bytes_ != nullptr) HeapFree(GetProcessHeap(), 0, bytes_);
}

// The argument is the total size wanted in bytes, not the extra room. The new block is filled
// before the old one is freed, so a failed allocation keeps the earlier text; failed_ then stays
// set and stops later appends.
bool CommandTextBuffer::Reserve(size_t needed) {
  if (bytes_ != nullptr && needed <= static_cast<size_t>(capacity_)) return true;
  if (needed > kCommandTextLimit) {
    failed_ = true;
    return false;
  }
  // Growth goes in whole kStep units, so the new capacity may round past kCommandTextLimit
  // although the request itself may not.
  size_t grown = bytes_ != nullptr ? static_cast<size_t>(capacity_) : 0;
  while (grown < needed) grown += kStep;
  auto* larger = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, grown));
  if (larger == nullptr) {
    failed_ = true;
    return false;
  }
  if (bytes_ != nullptr) {
    // Only length_ bytes move; the zeroed new block supplies the NUL after them.
    std::memcpy(larger, bytes_, static_cast<size_t>(length_));
    HeapFree(GetProcessHeap(), 0, bytes_);
  }
  bytes_ = larger;
  capacity_ = static_cast<int32_t>(grown);
  return true;
}

bool CommandTextBuffer::Append(const char* text, size_t length) {
  if (failed_) return false;
  if (length == 0) return true;
  // The extra byte is for the closing NUL, which length_ does not count.
  if (text == nullptr || !Reserve(static_cast<size_t>(length_) + length + 1)) {
    failed_ = true;
    return false;
  }
  std::memcpy(bytes_ + length_, text, length);
  length_ += static_cast<int32_t>(length);
  bytes_[length_] = '\0';
  return true;
}

bool CommandTextBuffer::Append(const char* text) { return Append(text, text != nullptr ? std::strlen(text) : 0); }

bool CommandTextBuffer::AppendByte(char byte) {
  if (failed_) return false;
  // A NUL needs no second NUL after it: at length_ 10, 'A' asks for 12 bytes in total and '\0'
  // asks for 11.
  if (!Reserve(static_cast<size_t>(length_) + 1 + (byte != '\0' ? 1 : 0))) return false;
  bytes_[length_++] = byte;
  if (static_cast<size_t>(length_) < static_cast<size_t>(capacity_)) bytes_[length_] = '\0';
  return true;
}

// This NUL becomes part of the text and raises length_, unlike the one Append writes behind the
// text.
bool CommandTextBuffer::AppendTerminator() { return AppendByte('\0'); }

void CommandTextBuffer::Truncate(int32_t length) {
  if (bytes_ == nullptr || length < 0 || length >= length_) return;
  std::memset(bytes_ + length, 0, static_cast<size_t>(length_ - length));
  length_ = length;
}

void CommandTextBuffer::Clear() {
  // failed_ is left as it is, so emptying the buffer does not allow appends again after a failure.
  if (bytes_ != nullptr) std::memset(bytes_, 0, static_cast<size_t>(capacity_));
  length_ = 0;
}

// The middle results can be dropped because failed_ is sticky: once one append fails, the last one
// answers false too. Key COPIES and value 2 give "@PJL SET COPIES = 2 \r\n". A null key or value
// adds nothing and is no failure.
bool AppendPjlSetLine(CommandTextBuffer* buffer, const char* key, const char* value) {
  if (buffer == nullptr) return false;
  buffer->Append("@PJL SET ");
  buffer->Append(key);
  buffer->Append(" = ");
  buffer->Append(value);
  return buffer->Append(" \r\n");
}

// ---------------------------------------------------------------- static tables

namespace {

constexpr uint16_t kRequiredItems[] = {items::dmPaperSize, items::dmOrientation, items::tdmOutPaperSize,
                                       items::dmDefaultSource};

constexpr ComposeAliasRow kComposeAliases[] = {{items::tdmFuncSelectSort, items::tdmSortType}};

constexpr WatermarkCommandRow kWatermarkRows[] = {
    {0, 0, 16, items::wdmWmChar},
    {1, 0, 16, items::wdmWmImage},
    {kWatermarkBothKinds, 2, 4, items::wdmWmPage},
    {kWatermarkBothKinds, 0, 8, items::wdmWmStartPage},
    {kWatermarkBothKinds, 0, 8, items::wdmWmEndPage},
    {kWatermarkBothKinds, 0, kValueKindLiteral, 0},
    {kWatermarkBothKinds, 0, 1, items::wdmWmPosi},
    {kWatermarkBothKinds, 0, 4, items::wdmWmOpaque},
    {0, 0, 8, items::wdmWmDensity},
    {1, 0, 8, items::wdmWmFontScale},
    {0, 0, 1, items::wdmWmEffect},
    {0, 0, 8, items::wdmWmAngle},
    {0, 0, 16, items::wdmWmFontName},
    {0, 0, 8, items::wdmWmFontPoint},
    {0, 0, 1, items::wdmWmFontStyle},
    {0, 0, 8, items::wdmWmColorR},
    {0, 0, 8, items::wdmWmColorG},
    {0, 0, 8, items::wdmWmColorB},
};

}  // namespace

RequiredItemTable GetRequiredItemTable() {
  return {kRequiredItems, static_cast<int32_t>(std::size(kRequiredItems))};
}

ComposeAliasTable GetComposeAliasTable() {
  return {kComposeAliases, static_cast<int32_t>(std::size(kComposeAliases))};
}

WatermarkCommandTable GetWatermarkCommandTable() {
  return {kWatermarkRows, static_cast<int32_t>(std::size(kWatermarkRows))};
}

// The address itself is returned, not a copy, so the value is usable only while the caller's text
// lives.
uint64_t QuotedTextValue(DriverContext* /*context*/, const ItemNode* /*node*/, const char* text) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text));
}

// ---------------------------------------------------------------- parse and lookups

int32_t ParsePjlSetLine(const char* text, char* key, char* value) {
  // Emptied before the scan, so a caller finds empty strings when no line is read.
  if (key != nullptr) key[0] = '\0';
  if (value != nullptr) value[0] = '\0';
  const PjlLineScan scan = ScanPjlSetLine(text);
  if (scan.consumed <= 0) return scan.consumed;
  if (key != nullptr) {
    // No buffer size is passed in: key and value must each have room for the token and its NUL.
    std::memcpy(key, scan.key, scan.key_length);
    key[scan.key_length] = '\0';
  }
  if (value != nullptr) {
    std::memcpy(value, scan.value, scan.value_length);
    value[scan.value_length] = '\0';
  }
  return scan.consumed;
}

// Walks the text line by line; the first line with exactly this key, case included, wins. A
// malformed line ends the walk, so keys after it are not found. The result stays empty when
// nothing matches.
void FindPjlKeyValue(const char* text, const char* key, char* value) {
  if (value == nullptr) return;
  value[0] = '\0';
  if (text == nullptr || key == nullptr) return;
  char line_key[kPjlTokenBuffer];
  char line_value[kPjlTokenBuffer];
  for (const char* p = text;;) {
    const int32_t consumed = ParsePjlSetLine(p, line_key, line_value);
    if (consumed <= 0) return;
    if (std::strcmp(line_key, key) == 0) {
      std::memcpy(value, line_value, std::strlen(line_value) + 1);
      return;
    }
    p += consumed;
  }
}

int HasPjlKeyValue(const char* text, const char* key, const char* value) {
  char found[kPjlTokenBuffer];
  FindPjlKeyValue(text, key, found);
  // An absent key and a key with an empty value both leave found empty and answer 0, even when the
  // value asked for is empty.
  return found[0] != '\0' && value != nullptr && std::strcmp(found, value) == 0 ? 1 : 0;
}

int IsWellFormedCommandText(const char* text) {
  if (text == nullptr) return 1;
  for (const char* p = text;;) {
    const int32_t consumed = ParsePjlSetLine(p, nullptr, nullptr);
    // Zero is taken as the end of the text reached without error; a negative count is a malformed
    // line.
    if (consumed == 0) return 1;
    if (consumed < 0) return 0;
    p += consumed;
  }
}

const CommandDefinition* FindCommandByKey(ExcHandle* /*handle*/, const char* key, uint64_t usage_mask) {
  if (key == nullptr) return nullptr;
  const CommandDefinitionTable* table = GetItemValueListTable();
  for (uint32_t i = 0; i < table->count; ++i) {
    const CommandDefinition& row = table->rows[i];
    if (row.key == nullptr || std::strcmp(row.key, key) != 0) continue;
    // The first row with this key decides: if its usage misses the mask, the answer is null and no
    // later row is tried.
    return (row.usage & usage_mask) != 0 ? &row : nullptr;
  }
  return nullptr;
}

const CommandDefinition* FindCommandByItem(uint64_t item, uint64_t usage_mask) {
  // Item 0 is turned away here, so a row whose item is 0 cannot be found this way.
  if (item == 0) return nullptr;
  const CommandDefinitionTable* table = GetItemValueListTable();
  for (uint32_t i = 0; i < table->count; ++i) {
    const CommandDefinition& row = table->rows[i];
    if (row.item != item) continue;
    return (row.usage & usage_mask) != 0 ? &row : nullptr;
  }
  return nullptr;
}
