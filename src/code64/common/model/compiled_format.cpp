#include "code64/common/model/compiled_format.h"

#include <cstring>

size_t ValueRecordSize(uint16_t type_word) {
  switch (UiTypeOf(type_word)) {
    case 0x010:  // String
      return sizeof(StringRecord);
    case kUiPickPage:
      return sizeof(PageValueRecord);
    case kUiPickSlot:
      return sizeof(SlotValueRecord);
    case kUiFontTbl:
      return sizeof(FontValueRecord);
    default:
      return 24;
  }
}

bool HasValueRecords(uint16_t type_word) {
  switch (UiTypeOf(type_word)) {
    case 0x001:  // PickOne
    case 0x002:  // PickMany
    case 0x004:  // Boolean
    case 0x008:  // Numeric
    case 0x010:  // String
    case kUiPickPage:
    case kUiPickSlot:
    case kUiFontTbl:
      return true;
    default:
      return false;
  }
}

size_t GroupEntrySize(uint64_t kind) {
  switch (kind) {
    case kEntryItemCommand:
      return sizeof(ItemCommandEntry);
    case kEntryCommandString:
      return sizeof(StringCommandEntry);
    case kEntryNestedGroup:
      return sizeof(NestedGroupEntry);
    case kEntryFonts:
      return sizeof(GroupEntry);
    default:
      return 0;
  }
}

std::u16string FileVersionText(const CompiledDescription& header) {
  std::u16string text;
  for (const LeU16& c : header.file_version) {
    if (c == 0) break;
    text.push_back(static_cast<char16_t>(c.get()));
  }
  return text;
}

void SetFileVersion(CompiledDescription& header, std::u16string_view version) {
  const size_t kept = version.size() < kFileVersionMaxLength ? version.size() : kFileVersionMaxLength;
  for (size_t i = 0; i < kFileVersionChars; ++i) header.file_version[i] = i < kept ? version[i] : char16_t{0};
}

uint64_t ImageWriter::PutBytes(const void* bytes, size_t size) {
  if (overflowed_ || position_ > block_.size() || size > block_.size() - position_) {
    overflowed_ = true;
    return 0;
  }
  const size_t at = position_;
  if (size != 0) std::memcpy(block_.data() + at, bytes, size);
  position_ += size;
  return at;
}

uint64_t ImageWriter::PutText(std::string_view text) {
  const size_t size = TextSize(text);
  if (overflowed_ || position_ > block_.size() || size > block_.size() - position_) {
    overflowed_ = true;
    return 0;
  }
  const size_t at = position_;
  std::memcpy(block_.data() + at, text.data(), text.size());
  std::memset(block_.data() + at + text.size(), 0, size - text.size());
  position_ += size;
  return at;
}

uint64_t ImageWriter::PutWideText(std::u16string_view text) {
  const size_t size = WideTextSize(text);
  if (overflowed_ || position_ > block_.size() || size > block_.size() - position_) {
    overflowed_ = true;
    return 0;
  }
  const size_t at = position_;
  unsigned char* out = block_.data() + at;
  for (char16_t c : text) {
    StoreU16(out, c);
    out += 2;
  }
  std::memset(out, 0, size - 2 * text.size());
  position_ += size;
  return at;
}

uint64_t ImageWriter::PutU16Array(std::span<const uint16_t> values) {
  if (overflowed_ || position_ > block_.size() || values.size() > (block_.size() - position_) / 2) {
    overflowed_ = true;
    return 0;
  }
  const size_t at = position_;
  for (size_t i = 0; i < values.size(); ++i) StoreU16(block_.data() + at + 2 * i, values[i]);
  position_ += 2 * values.size();
  return at;
}

uint64_t ImageWriter::PutLinkArray(std::span<const uint64_t> links) {
  if (overflowed_ || position_ > block_.size() || links.size() > (block_.size() - position_) / 8) {
    overflowed_ = true;
    return 0;
  }
  const size_t at = position_;
  for (size_t i = 0; i < links.size(); ++i) StoreU64(block_.data() + at + 8 * i, links[i]);
  position_ += 8 * links.size();
  return at;
}

uint64_t ImageWriter::PutCells(std::span<const ConditionCell> cells) {
  return PutBytes(cells.data(), cells.size_bytes());
}
