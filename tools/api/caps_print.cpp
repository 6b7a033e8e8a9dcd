/*
 * Turns capability answers into readable text and resolves what a user types to a capability
 * descriptor. FormatCapsAnswer prints one answer together with the buffer that came with it, while
 * FormatAllCapsRecord walks kAllCapsFields and reads the same kinds of data out of one record by
 * byte offset. Both start a line with Heading and send lists through FormatEntries, which pairs
 * values with names found through CompanionNameList. The descriptor's form or the field's kind
 * decides how bytes are read, so those tables must agree with the real data layout. Nothing here
 * keeps state between calls.
 */
#include "caps_print.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "client/ansi_text.h"

namespace tqdxclient {
namespace {

using tqdxdrv::AllCapsField;
using tqdxdrv::AllCapsRecord;
using tqdxdrv::CapsDescriptor;
using tqdxdrv::CapsFieldKind;
using tqdxdrv::CapsForm;

// Value lists and the name lists whose fields follow their entries.
constexpr uint32_t kCompanions[][2] = {{2, 3},     {4, 5},     {6, 7},     {10, 11},   {15, 16},  {32, 33},
                                       {85, 86},   {266, 267}, {268, 269}, {271, 272}, {278, 279}, {281, 282}};

// Copies the bytes instead of casting the pointer, because list entries and record fields are
// reached by byte offset and need not be aligned. The caller must have four readable bytes there.
int32_t I32(const uint8_t* bytes) {
  int32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
int16_t I16(const uint8_t* bytes) {
  int16_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// A name field's text up to its NUL (or the field's end), quoted and in
// UTF-8 (the DLL's names are in the ANSI code page); control bytes, quotes
// and backslashes show as \xNN.
std::string QuotedField(const uint8_t* field, size_t width) {
  // The width bounds the scan, since a name that fills its whole field has no NUL.
  size_t length = 0;
  while (length < width && field[length] != 0) ++length;
  const std::string name = tqdxclient::AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(field), length));
  std::string text = "\"";
  for (const char byte : name) {
    const auto c = static_cast<unsigned char>(byte);
    // The test runs on the UTF-8 text, so bytes from 0x80 up pass through and multi-byte
    // characters stay whole. A quote inside a name becomes \x22.
    if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text + "\"";
}

// The entries of a list block: `count` entries of `width` bytes, with the
// companion's names beside value-list entries when there are as many.
std::string FormatEntries(CapsForm form, size_t width, const uint8_t* block, size_t count, const uint8_t* names,
                          size_t name_width, size_t name_count) {
  // A null block counts as empty even when the count is positive.
  if (count == 0 || block == nullptr) return "no entries";
  std::string text = std::to_string(count) + (count == 1 ? " entry:" : " entries:");
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = block + i * width;
    text += i == 0 ? " " : ", ";
    switch (form) {
      case CapsForm::kNameList:
        text += QuotedField(entry, width);
        break;
      case CapsForm::kPaperSizes:
        // A paper size is two 32-bit numbers, the second four bytes in, so the entry width must be
        // at least 8 for this form.
        text += std::to_string(I32(entry)) + "x" + std::to_string(I32(entry + 4));
        break;
      default:
        text += std::to_string(I32(entry));
        // Names are matched to values by index alone, so with 5 values and 4 names none is shown
        // rather than risk a wrong pairing.
        if (names != nullptr && name_count == count) text += " " + QuotedField(names + i * name_width, name_width);
        break;
    }
  }
  return text;
}

// "NAME (id): ", the listed ids in hexadecimal.
std::string Heading(const CapsDescriptor& descriptor) {
  char id[16];
  // Ids up to 65535 print in decimal and larger ones in hexadecimal: 65536 gives 0x10000.
  std::snprintf(id, sizeof id, descriptor.id > 0xFFFF ? "0x%X" : "%u", static_cast<unsigned>(descriptor.id));
  return std::string(descriptor.name != nullptr ? descriptor.name : "(disabled)") + " (" + id + "): ";
}

// A 16-bit bound as the signed number it stands for.
std::string Bound16Text(int32_t answer) { return std::to_string(static_cast<int16_t>(answer)); }

// For these forms the answer is an entry count and the data is in the buffer; for the others the
// answer or a fixed-size pair is the value.
bool IsList(CapsForm form) {
  return form == CapsForm::kValueList || form == CapsForm::kNameList || form == CapsForm::kPaperSizes;
}

}  // namespace

const CapsDescriptor* FindCapsByText(const std::string& text) {
  if (text.empty()) return nullptr;
  if (std::isdigit(static_cast<unsigned char>(text[0])) != 0) {
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good id.
    errno = 0;
    char* end = nullptr;
    const unsigned long long id = std::strtoull(text.c_str(), &end, 0);
    // The whole text must be a number, so "12x" fails. The range check comes before the narrowing
    // cast, which would turn 0x100000002 into 2.
    if (errno != 0 || end == nullptr || *end != '\0' || id > 0xFFFFFFFFu) return nullptr;
    const CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptor(static_cast<uint32_t>(id));
    // Entries without a name, which Heading shows as "(disabled)", cannot be selected by id.
    return descriptor != nullptr && descriptor->name != nullptr ? descriptor : nullptr;
  }
  std::string name = text;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Upper-casing comes first so that a lower-case prefix is recognised too: "cap_x" and "x" both
  // become "CAP_X".
  if (name.rfind("CAP_", 0) != 0) name = "CAP_" + name;
  return tqdxdrv::FindCapsDescriptorByName(name);
}

uint32_t CompanionNameList(uint32_t value_list) {
  for (const auto& pair : kCompanions) {
    if (pair[0] == value_list) return pair[1];
  }
  return 0;
}

std::string FormatCapsAnswer(const CapsDescriptor& descriptor, int32_t answer, const std::vector<uint8_t>& buffer,
                             const std::vector<uint8_t>& names) {
  std::string text = Heading(descriptor);
  if (IsList(descriptor.form)) {
    // Zero and negative answers must stop here, because the cast to size_t below would make -1 a
    // huge count.
    if (answer <= 0 || descriptor.entry_width == 0) return text + "no entries";
    const size_t width = descriptor.entry_width;
    // The count is capped by what the buffer holds: an answer of 10 with 24 bytes of 4-byte
    // entries lists 6.
    const size_t count = std::min(static_cast<size_t>(answer), buffer.size() / width);
    const CapsDescriptor* companion = tqdxdrv::FindCapsDescriptor(CompanionNameList(descriptor.id));
    const size_t name_width = companion != nullptr ? companion->entry_width : 0;
    // The zero check avoids a division by zero when there is no companion; a partial name at the
    // end is not counted.
    const size_t name_count = name_width != 0 ? names.size() / name_width : 0;
    return text + FormatEntries(descriptor.form, width, buffer.data(), count, names.empty() ? nullptr : names.data(),
                                name_width, name_count);
  }
  switch (descriptor.form) {
    case CapsForm::kShortPair:
      // A buffer too short for its form leaves the switch, and the raw answer is printed instead.
      if (buffer.size() < 4) break;
      return text + std::to_string(I16(buffer.data())) + " x " + std::to_string(I16(buffer.data() + 2));
    case CapsForm::kLongPair:
      if (buffer.size() < 8) break;
      return text + std::to_string(I32(buffer.data())) + " x " + std::to_string(I32(buffer.data() + 4));
    case CapsForm::kMagnitude: {
      if (answer <= 0 || buffer.size() < 4) break;
      // The buffer carries the sign: 1 for a positive value.
      return text + (I32(buffer.data()) == 1 ? "+" : "-") + std::to_string(answer);
    }
    case CapsForm::kBound16:
      if (answer == -1) break;
      return text + Bound16Text(answer);
    default:
      break;
  }
  return text + std::to_string(answer);
}

std::string FormatAllCapsRecord(const AllCapsRecord& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  std::string text = "status bitmap: ";
  text += record.status_bitmap != nullptr ? "present\n" : "none\n";
  for (const AllCapsField& field : tqdxdrv::kAllCapsFields) {
    const CapsDescriptor* descriptor = tqdxdrv::FindCapsDescriptor(field.capability);
    // A field whose capability has no descriptor gets no line at all.
    if (descriptor == nullptr) continue;
    text += Heading(*descriptor);
    switch (field.kind) {
      case CapsFieldKind::kAnswer:
        // A 16-bit bound is narrowed before printing, so a stored 65436 shows as -100.
        text += descriptor->form == CapsForm::kBound16 ? Bound16Text(I32(bytes + field.offset))
                                                       : std::to_string(I32(bytes + field.offset));
        break;
      case CapsFieldKind::kMagnitude:
        // No sign is read for this field, so the number is labelled as a magnitude instead of
        // getting a plus or minus.
        text += "magnitude " + std::to_string(I32(bytes + field.offset));
        break;
      case CapsFieldKind::kShortPair:
        text += std::to_string(I16(bytes + field.offset)) + " x " + std::to_string(I16(bytes + field.offset + 2));
        break;
      case CapsFieldKind::kLongPair:
        text += std::to_string(I32(bytes + field.offset)) + " x " + std::to_string(I32(bytes + field.offset + 4));
        break;
      case CapsFieldKind::kList: {
        const uint8_t* block = nullptr;
        // The record holds a pointer to the list, not the list itself. That block must still be
        // alive and hold the stated count of entries, as no buffer size is available here to cap
        // it.
        std::memcpy(&block, bytes + field.block_offset, sizeof block);
        const int32_t count = I32(bytes + field.offset);
        // The companion name list's block names the entries when it holds
        // as many.
        const uint8_t* names = nullptr;
        size_t name_width = 0;
        size_t name_count = 0;
        const uint32_t companion = CompanionNameList(field.capability);
        for (const AllCapsField& other : tqdxdrv::kAllCapsFields) {
          // A companion of 0 means the list has no name list, so no field may match it.
          if (companion == 0 || other.capability != companion) continue;
          std::memcpy(&names, bytes + other.block_offset, sizeof names);
          name_width = other.entry_width;
          // A negative count is raised to 0 before the cast, which would otherwise make it
          // enormous.
          name_count = static_cast<size_t>(std::max(I32(bytes + other.offset), 0));
        }
        text += FormatEntries(descriptor->form, field.entry_width, block, count > 0 ? static_cast<size_t>(count) : 0,
                              names, name_width, name_count);
        break;
      }
    }
    text += "\n";
  }
  return text;
}

}  // namespace tqdxclient
