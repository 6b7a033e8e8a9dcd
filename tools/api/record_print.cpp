#include "record_print.h"

#include <cstring>
#include <string_view>

#include "client/ansi_text.h"

#include "code64/exclude/records/status_records.h"
#include "record_fields.h"

namespace tqdxclient {

namespace {

// A record text as the client shows it: quoted, the bytes before the
// field's first NUL (all of them when it has none), unprintable bytes as
// \xNN and line breaks as \r \n.
std::string QuotedText(const uint8_t* field, size_t width) {
  size_t length = 0;
  while (length < width && field[length] != 0) ++length;
  // The DLL's texts are in the ANSI code page; the output is UTF-8.
  const std::string text = tqdxclient::AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(field), length));
  std::string out = "\"";
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += length == width ? "\" (unterminated)" : "\"";
  return out;
}

std::string FlagText(uint32_t value, std::span<const BitName> names) {
  if (value == 0) return "0 (none)";
  std::string text = std::to_string(value) + " (";
  bool first = true;
  uint32_t named = 0;
  for (const BitName& bit : names) {
    if ((value & bit.bit) == 0) continue;
    text += first ? "" : "|";
    text += bit.name;
    named |= bit.bit;
    first = false;
  }
  if ((value & ~named) != 0) {
    text += first ? "" : "|";
    text += "other bits";
  }
  return text + ")";
}

int32_t I32At(const uint8_t* record, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// Whether a paper size is one of the printer's own: the custom size or a
// registered custom size.
bool IsOwnPaperSize(int32_t size) { return size == 256 || (size >= 384 && size <= 393); }

// The unit of the width and length of the paper size (status 7) and the
// output paper size (status 8). A read answers a custom size (256) in the
// display unit, as a set takes it. Otherwise it answers the public
// DEVMODE's paper fields, in tenths of a millimetre, for the document's
// paper (status 7, and status 8 "same as the document", 1024), unless a
// registered size is beyond those fields: then, as for the free output size
// (448) and the registered output sizes, the display unit. Any other output
// size comes from the model's paper table, in tenths of a millimetre.
const char* PaperLengthUnit(int32_t id, const uint8_t* record, size_t size) {
  constexpr const char* kTenthMm = " (0.1 mm)";
  constexpr const char* kDisplay = " (display unit)";
  // A record too short for both lengths is no record a read answers.
  if (size < offsetof(tqdxdrv::PaperSizeRecord, length) + sizeof(int32_t)) return kTenthMm;
  const int32_t paper = I32At(record, offsetof(tqdxdrv::PaperSizeRecord, paper_size));
  const int32_t width = I32At(record, offsetof(tqdxdrv::PaperSizeRecord, width));
  const int32_t length = I32At(record, offsetof(tqdxdrv::PaperSizeRecord, length));
  const bool beyond_public = width > kPublicPaperLengthLimit || length > kPublicPaperLengthLimit;
  if (id == static_cast<int32_t>(tqdxdrv::StatusId::OutputPaperSize)) {
    static_assert(offsetof(tqdxdrv::OutputPaperSizeRecord, output_size) ==
                  offsetof(tqdxdrv::PaperSizeRecord, paper_size));
    static_assert(offsetof(tqdxdrv::OutputPaperSizeRecord, width) == offsetof(tqdxdrv::PaperSizeRecord, width));
    static_assert(offsetof(tqdxdrv::OutputPaperSizeRecord, length) == offsetof(tqdxdrv::PaperSizeRecord, length));
    if (paper == 448 || IsOwnPaperSize(paper)) return kDisplay;
    if (paper == 1024) return beyond_public ? kDisplay : kTenthMm;
    return kTenthMm;
  }
  constexpr int32_t kCustomSize = 256;
  if (paper == kCustomSize) return kDisplay;
  return IsOwnPaperSize(paper) && beyond_public ? kDisplay : kTenthMm;
}

}  // namespace

std::string FormatRecordField(int32_t id, const uint8_t* record, size_t size, const RecordField& field) {
  if (field.kind == FieldKind::Text) return QuotedText(record + field.offset, field.size);
  if (field.kind == FieldKind::I16) {
    int16_t narrow = 0;
    std::memcpy(&narrow, record + field.offset, sizeof narrow);
    return std::to_string(narrow);
  }
  const int32_t value = I32At(record, field.offset);
  switch (field.kind) {
    case FieldKind::U32: return std::to_string(static_cast<uint32_t>(value));
    case FieldKind::TenthMm: return std::to_string(value) + " (0.1 mm)";
    case FieldKind::DisplayLength: return std::to_string(value) + " (display unit)";
    case FieldKind::PaperLength: return std::to_string(value) + PaperLengthUnit(id, record, size);
    case FieldKind::Flags: return FlagText(static_cast<uint32_t>(value), field.bits);
    default: return std::to_string(value);
  }
}

std::string FormatStatusRecord(int32_t id, const uint8_t* record, size_t size) {
  if (record == nullptr || size < sizeof(uint32_t)) return "no record";
  uint32_t version = 0;
  std::memcpy(&version, record, sizeof version);
  std::string line = "version " + std::to_string(version);
  for (const RecordField& field : RecordFieldsOf(id, record)) {
    // A read does not give these back.
    if (field.use == FieldUse::Secret || field.use == FieldUse::SetOnly) continue;
    // Not part of this record version.
    if (field.since > version || field.offset + field.size > size) continue;
    line += std::string(", ") + field.name + " " + FormatRecordField(id, record, size, field);
  }
  return line;
}

}  // namespace tqdxclient
