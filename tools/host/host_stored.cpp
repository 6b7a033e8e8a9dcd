// The printer data, the settings ini and the job values of a printer as
// the host reads them, shown by show and compared by the sheets.
#include "host_stored.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "code64/common/core/paths.h"
#include "host.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"
#include "platform/modules/jobcontrol/job_control.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace tqdx::host {
namespace {

// Bytes shown of a binary value before the rest is summarised.
constexpr size_t kHexShown = 256;
// Bytes in one hex row. A value up to this size stays on a single line in PrinterDataReadable, and
// a longer one gets one row for each 32 bytes.
constexpr size_t kHexPerLine = 32;
// Bytes of a binary value a change line shows whole; of a longer value it
// shows the bytes that changed, at most this many.
constexpr size_t kChangeBytesShown = 16;

// A double-NUL list a profile call fills, read again in a larger buffer
// while it may have been cut, split into its strings.
template <typename Fill>
std::vector<std::u16string> ProfileList(Fill fill) {
  // The fill call gets the buffer and its size in characters and returns the count it wrote. The
  // first round uses 4096 characters and later rounds start over with a doubled, zeroed buffer, so
  // nothing from a cut reading is kept.
  std::u16string text;
  for (DWORD size = 4096;; size *= 2) {
    text.assign(size, u'\0');
    const DWORD length = fill(text.data(), size);
    // A profile call that runs out of room for a double-NUL list returns size - 2, so 4094 from a
    // 4096 buffer means the list may be cut, while 4093 or less means it fitted. Doubling from
    // 4096 reaches kMaxProfileListChars exactly, and what was read at that size is kept even if it
    // was cut.
    if (length + 2 < size || size >= kMaxProfileListChars) {
      text.resize(std::min<size_t>(length, size));
      break;
    }
  }
  std::vector<std::u16string> strings;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find(u'\0', pos);
    if (end == std::u16string::npos) end = text.size();
    // Empty strings are dropped, so the NUL that closes the list adds no entry. The last string
    // may also lack its NUL, as the length returned need not count it.
    if (end > pos) strings.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return strings;
}

// Copies the bytes into UTF-16 units, keeping any NULs among them. An odd last byte would be
// dropped, so callers check for an even size first. The empty case skips the copy because an empty
// vector may have a null data pointer.
std::u16string ValueText(const std::vector<uint8_t>& data) {
  std::u16string text(data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  return text;
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    if (i != 0) out += ' ';
    out += hex;
  }
  return out;
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A value on one line: text and numbers as show gives them, short binary
// values as their bytes, longer ones by their size.
std::string OneLine(DWORD type, const std::vector<uint8_t>& data) {
  // The size must match the type before the value is read as text or a number. A REG_DWORD of 3
  // bytes, or text with an odd byte count, falls through to the byte forms below. The types let
  // through here are those PrinterDataReadable gives without hex rows, so the indent of 0 has no
  // effect.
  if ((IsTextType(type) && data.size() % 2 == 0) || (type == REG_DWORD && data.size() == 4) ||
      (type == REG_QWORD && data.size() == 8)) {
    return PrinterDataReadable(type, data, 0);
  }
  if (data.size() <= kChangeBytesShown) return data.empty() ? "(no bytes)" : HexBytes(data.data(), data.size());
  return std::to_string(data.size()) + " bytes";
}

// "OLD -> NEW" of one printer-data value; a long binary value that kept
// its size shows the bytes from the first to the last that changed.
std::string DataChange(const PrinterDataEntry* before, const PrinterDataEntry* after) {
  // A null pointer stands for a value missing from that reading. At most one of the two may be
  // null, since the other is read without a check.
  if (before == nullptr) return "(none) -> " + OneLine(after->type, after->data);
  if (after == nullptr) return OneLine(before->type, before->data) + " -> (none)";
  // A changed type is named ahead of the data, as in "REG_SZ -> REG_BINARY, ", because the data
  // may look the same under both types.
  const std::string types =
      before->type == after->type ? "" : RegistryTypeName(before->type) + " -> " + RegistryTypeName(after->type) + ", ";
  const size_t size = before->data.size();
  // Offsets can be compared only when both values have the same size. Text is left out because it
  // is clearer whole, and values of up to 16 bytes are shown whole by OneLine anyway.
  const bool windowed = before->type == after->type && size == after->data.size() && size > kChangeBytesShown &&
                        !IsTextType(after->type);
  if (!windowed) return types + OneLine(before->type, before->data) + " -> " + OneLine(after->type, after->data);
  // Narrows the range from both ends. ChangedStoredValues passes on only values that differ, and
  // here type and size are equal, so some byte differs and first stops inside the data.
  size_t first = 0;
  while (first < size && before->data[first] == after->data[first]) ++first;
  size_t last = size - 1;
  while (last > first && before->data[last] == after->data[last]) --last;
  // The label gives the full changed range even when fewer bytes are printed. With 40 bytes that
  // differ at offsets 5 and 30, the range is 5-30, or 26 bytes, so 16 bytes from offset 5 are
  // shown on each side, followed by " ...".
  const size_t shown = std::min(last - first + 1, kChangeBytesShown);
  const std::string more = last - first + 1 > shown ? " ..." : "";
  return std::to_string(size) + " bytes, bytes " + std::to_string(first) + "-" + std::to_string(last) + ": " +
         HexBytes(before->data.data() + first, shown) + more + " -> " + HexBytes(after->data.data() + first, shown) +
         more;
}

// A section's lines as keys and values: the text before the first "=" and
// after it (a line without one is a key without a value); a key given
// twice counts once, as the profile functions read the first.
std::vector<std::pair<std::u16string, std::u16string>> KeyValues(const std::vector<std::u16string>& lines) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  for (const std::u16string& line : lines) {
    const size_t equals = line.find(u'=');
    // Without an "=" the position is npos, and substr then takes the whole line as the key. Only
    // the first "=" splits, so "a=b=c" gives the key "a" and the value "b=c".
    std::u16string key = line.substr(0, equals);
    std::u16string value = equals == std::u16string::npos ? std::u16string() : line.substr(equals + 1);
    const bool seen = std::any_of(pairs.begin(), pairs.end(),
                                  [&](const auto& pair) { return standin::EqualsNoCase(pair.first, key); });
    if (!seen) pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

// Returns a pointer into content, valid only while content lives and its sections are unchanged.
// Null means that there is no such section.
const std::vector<std::u16string>* FindSection(const SettingsIniContent& content, const std::u16string& name) {
  for (const auto& [section, lines] : content.sections) {
    if (standin::EqualsNoCase(section, name)) return &lines;
  }
  return nullptr;
}

// Keeps a missing key apart from an empty value: the first gives (none), the second a pair of
// quotes with nothing between them.
std::string IniValue(const std::u16string* value) { return value == nullptr ? "(none)" : ShownText(*value); }

// The changed keys of one section, with "settings ini [SECTION] " before
// each.
void AddSectionChanges(const std::u16string& section, const std::vector<std::u16string>* before,
                       const std::vector<std::u16string>* after, std::vector<std::string>& lines) {
  // Stands in for a section that one reading lacks, so that all keys of the other count as added
  // or removed. Either pointer may be null.
  static const std::vector<std::u16string> kNoLines;
  const auto old_pairs = KeyValues(before != nullptr ? *before : kNoLines);
  const auto new_pairs = KeyValues(after != nullptr ? *after : kNoLines);
  auto find = [](const auto& pairs, const std::u16string& key) -> const std::u16string* {
    for (const auto& pair : pairs) {
      if (standin::EqualsNoCase(pair.first, key)) return &pair.second;
    }
    return nullptr;
  };
  const std::string prefix = "settings ini [" + Narrow(section) + "] ";
  for (const auto& [key, value] : new_pairs) {
    const std::u16string* old_value = find(old_pairs, key);
    // Keys match without regard to case but values are compared exactly, so a value that changed
    // only its case is reported, while a key that did is not.
    if (old_value != nullptr && *old_value == value) continue;
    lines.push_back(prefix + Narrow(key) + ": " + IniValue(old_value) + " -> " + IniValue(&value));
  }
  // The first loop covered added and changed keys, which leaves those that only the earlier
  // reading has.
  for (const auto& [key, value] : old_pairs) {
    if (find(new_pairs, key) == nullptr) lines.push_back(prefix + Narrow(key) + ": " + IniValue(&value) + " -> (none)");
  }
}

}  // namespace

std::string Hex32(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string ShownText(std::u16string_view text) {
  std::string out = "\"";
  // The cast keeps bytes from 0x80 up, which are negative where char is signed, from being taken
  // for control characters. Replacing line breaks and tabs keeps the text on one line.
  for (char c : Narrow(text)) out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  return out + "\"";
}

std::vector<std::u16string> ProfileSectionNames(const WCHAR* ini) {
  return ProfileList([&](WCHAR* buffer, DWORD size) { return GetPrivateProfileSectionNamesW(buffer, size, ini); });
}

std::vector<std::u16string> ProfileSectionLines(const std::u16string& section, const WCHAR* ini) {
  return ProfileList(
      [&](WCHAR* buffer, DWORD size) { return GetPrivateProfileSectionW(section.c_str(), buffer, size, ini); });
}

std::vector<PrinterDataEntry> ReadPrinterData(HANDLE printer) {
  std::vector<PrinterDataEntry> values;
  DWORD name_size = 0;
  DWORD data_size = 0;
  // With empty buffers the call reports the largest name and data sizes, in bytes, among the
  // printer's values. ERROR_NO_MORE_ITEMS here means there are none: the loop is then skipped and
  // the list returned is empty.
  DWORD result = EnumPrinterDataW(printer, 0, nullptr, 0, &name_size, nullptr, nullptr, 0, &data_size);
  if (result != ERROR_SUCCESS && result != ERROR_NO_MORE_ITEMS) {
    throw HostError(std::string("EnumPrinterDataW failed: ") + ErrorText(result));
  }
  DWORD index = 0;
  int retries = 0;
  while (result == ERROR_SUCCESS) {
    // The name size is in bytes, hence the halving. The extra character and the extra data byte
    // also keep both buffers from being empty when a size is 0.
    std::u16string name(name_size / 2 + 1, u'\0');
    std::vector<uint8_t> data(data_size + 1);
    DWORD name_needed = 0;
    DWORD data_needed = 0;
    DWORD type = 0;
    result = EnumPrinterDataW(printer, index, name.data(), static_cast<DWORD>(name.size() * 2), &name_needed, &type,
                              data.data(), static_cast<DWORD>(data.size()), &data_needed);
    // The index stays where it is, so the same value is read again with larger buffers. Three
    // retries are allowed for one value; a fourth ERROR_MORE_DATA leaves the loop and ends in the
    // HostError below.
    if (result == ERROR_MORE_DATA && retries++ < 3) {
      // Changed by another process meanwhile: size up and read it again.
      name_size = std::max(name_size, name_needed);
      // Sizes only grow, so a later value that fitted before still fits.
      data_size = std::max(data_size, data_needed);
      result = ERROR_SUCCESS;
      continue;
    }
    if (result != ERROR_SUCCESS) break;
    // Both buffers were made for the largest value, so each is cut to what this one used: the name
    // at its NUL, the data at the byte count returned.
    name.resize(standin::WideLength(name.c_str()));
    data.resize(data_needed);
    values.push_back(PrinterDataEntry{std::move(name), type, std::move(data)});
    ++index;
    retries = 0;
  }
  // Running out of items is the one normal way to end. On another error the values already read
  // are discarded with the throw, so a caller never takes a partial list for a full one.
  if (result != ERROR_NO_MORE_ITEMS) throw HostError(std::string("EnumPrinterDataW failed: ") + ErrorText(result));
  return values;
}

std::string RegistryTypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return std::string("type ") + std::to_string(type);
  }
}

// Tries the typed forms first, each only when the size suits the type, and gives hex for
// everything else, so a malformed value still shows its bytes.
std::string PrinterDataReadable(DWORD type, const std::vector<uint8_t>& data, int indent) {
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && data.size() % 2 == 0) {
    std::u16string text = ValueText(data);
    // Going through c_str ends the text at its first NUL, which removes the stored terminator and
    // whatever follows it.
    return ShownText(std::u16string_view(text.c_str()));
  }
  if (type == REG_MULTI_SZ && data.size() % 2 == 0) {
    std::u16string text = ValueText(data);
    std::string out;
    size_t pos = 0;
    // An empty string ends the list, so text after a double NUL is not shown. A last string
    // without its NUL runs to the end of the data.
    while (pos < text.size() && text[pos] != 0) {
      size_t end = text.find(u'\0', pos);
      if (end == std::u16string::npos) end = text.size();
      out += (out.empty() ? "" : ", ") + ShownText(std::u16string_view(text).substr(pos, end - pos));
      pos = end + 1;
    }
    return out.empty() ? "(empty list)" : out;
  }
  if (type == REG_DWORD && data.size() == 4) {
    // The bytes are stored lowest first and are put together by shifts, which does not depend on
    // alignment or on the host's byte order: 2c 01 00 00 gives "300 (0x0000012C)".
    DWORD value = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 | static_cast<DWORD>(data[2]) << 16 |
                  static_cast<DWORD>(data[3]) << 24;
    return std::to_string(value) + " (" + Hex32(value) + ")";
  }
  if (type == REG_QWORD && data.size() == 8) {
    uint64_t value = 0;
    // Starts at the highest byte, data[7], and shifts it up as each lower one is added.
    for (int i = 7; i >= 0; --i) value = value << 8 | data[static_cast<size_t>(i)];
    return std::to_string(value);
  }
  if (data.empty()) return "(no bytes)";
  // Short values stay on the line; longer ones continue in indented rows.
  const bool one_line = data.size() <= kHexPerLine;
  // A value of 40 bytes gives "40 bytes" and then rows of 32 and 8 on lines of their own. One of
  // 300 bytes gives eight full rows, 256 bytes in all, and a last line of "...".
  std::string out = std::to_string(data.size()) + (one_line ? " bytes:" : " bytes");
  for (size_t row = 0; row < data.size() && row < kHexShown; row += kHexPerLine) {
    out += one_line ? ' ' : '\n';
    if (!one_line) out.append(static_cast<size_t>(indent), ' ');
    out += HexBytes(data.data() + row, std::min({kHexPerLine, data.size() - row, kHexShown - row}));
  }
  if (data.size() > kHexShown) {
    out += '\n';
    out.append(static_cast<size_t>(indent), ' ');
    out += "...";
  }
  return out;
}

SettingsIniContent ReadSettingsIni(HANDLE printer) {
  SettingsIniContent content;
  WCHAR ini[MAX_PATH] = {};
  // The path is set before the file is looked for, so a caller can tell a path that could not be
  // built (ini empty) from a file that does not exist (ini set, no sections).
  if (!BuildSettingsIniPath(ini, MAX_PATH, 0, printer) || ini[0] == 0) return content;
  content.ini = standin::WideView(ini);
  if (GetFileAttributesW(ini) == INVALID_FILE_ATTRIBUTES) return content;
  for (std::u16string& section : ProfileSectionNames(ini)) {
    // The lines must be read before the name is moved into the list, as the call needs the
    // section's name.
    std::vector<std::u16string> lines = ProfileSectionLines(section, ini);
    content.sections.emplace_back(std::move(section), std::move(lines));
  }
  return content;
}

namespace {

// The job-item codes the plug-in keeps, with the names a change line gives
// them; a secret is shown by its length only.
struct JobValueName {
  DWORD code;
  const char* name;
  bool secret;
};
// ReadJobValues reads just these codes and ChangedStoredValues compares just these, both in this
// order, so a code missing here is neither read nor reported. A new entry that holds a password or
// key needs secret set, or its text appears in the change lines.
constexpr JobValueName kJobValueNames[] = {
    {1, "user code", false},
    {2, "owner name", false},
    {3, "job password", true},
    {4, "user id", false},
    {5, "document name", false},
    {6, "telephone number", false},
    {7, "telephone line", false},
    {8, "stored password", true},
    {9, "authentication user name", false},
    {10, "authentication password", true},
    {11, "network key", true},
    {16, "billing code", false},
};

// The longest job value read, in characters.
constexpr DWORD kJobValueChars = 1024;

// An empty value and a deleted one both leave the job without the value.
std::string JobValueShown(const JobValueName& name, const JobValueEntry* value) {
  if (value == nullptr || !value->present || value->text.empty()) return "(none)";
  if (name.secret) return "(" + std::to_string(value->text.size()) + " characters)";
  return ShownText(value->text);
}

}  // namespace

std::vector<JobValueEntry> ReadJobValues(std::u16string_view printer) {
  std::vector<JobValueEntry> values;
  HKEY key = nullptr;
  // Without a printer name or the registry key there are no job values, which is an empty result
  // and not an error. The key is not open on this path, so there is nothing to close.
  if (printer.empty() ||
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, tqdx_jobcontrol::kPrinterValuesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return values;
  }
  for (const JobValueName& name : kJobValueNames) {
    const std::u16string value_name = tqdx_jobcontrol::PrinterValueName(printer, name.code);
    // The buffer has one character more than the size passed to the query. That last one stays
    // NUL, so the text is terminated even when the stored value is not.
    std::u16string text(kJobValueChars + 1, u'\0');
    DWORD type = 0;
    DWORD size = kJobValueChars * sizeof(char16_t);
    if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) !=
        ERROR_SUCCESS) {
      // A value that cannot be read gets no entry, which JobValueShown treats the same as one that
      // is not present.
      continue;
    }
    // The first cut uses the byte count returned, the second the first NUL, so a stored terminator
    // does not count towards the length shown for a secret.
    text.resize(std::min<size_t>(size / sizeof(char16_t), kJobValueChars));
    text.resize(std::u16string_view(text.c_str()).size());
    // A value of another type than REG_SZ keeps its entry but counts as not present, with empty
    // text.
    values.push_back(JobValueEntry{name.code, type == REG_SZ, type == REG_SZ ? text : std::u16string()});
  }
  RegCloseKey(key);
  return values;
}

// Only the printer data can fail with a HostError here; the other two readers give empty results
// when there is nothing to read.
StoredValues ReadStoredValues(HANDLE printer, std::u16string_view name) {
  return StoredValues{ReadPrinterData(printer), ReadSettingsIni(printer), ReadJobValues(name)};
}

// Compares each of the three parts in turn and returns an empty list when nothing differs.
// Printer-data names and section names match without regard to case.
std::vector<std::string> ChangedStoredValues(const StoredValues& before, const StoredValues& after) {
  std::vector<std::string> lines;
  auto find = [](const std::vector<PrinterDataEntry>& values, const std::u16string& name) -> const PrinterDataEntry* {
    for (const PrinterDataEntry& value : values) {
      if (standin::EqualsNoCase(value.name, name)) return &value;
    }
    return nullptr;
  };
  for (const PrinterDataEntry& value : after.printer_data) {
    const PrinterDataEntry* old_value = find(before.printer_data, value.name);
    // Type and bytes must both be equal, so a value stored again under another type is reported
    // even if its bytes are the same.
    if (old_value != nullptr && old_value->type == value.type && old_value->data == value.data) continue;
    lines.push_back("printer data " + Narrow(value.name) + ": " + DataChange(old_value, &value));
  }
  for (const PrinterDataEntry& value : before.printer_data) {
    if (find(after.printer_data, value.name) == nullptr) {
      lines.push_back("printer data " + Narrow(value.name) + ": " + DataChange(&value, nullptr));
    }
  }
  // Sections found in both readings or only in the later one are handled here; a null from
  // FindSection makes all their keys new. The next loop takes only sections that are gone, so none
  // is compared twice.
  for (const auto& [section, section_lines] : after.settings_ini.sections) {
    AddSectionChanges(section, FindSection(before.settings_ini, section), &section_lines, lines);
  }
  for (const auto& [section, section_lines] : before.settings_ini.sections) {
    if (FindSection(after.settings_ini, section) == nullptr) {
      AddSectionChanges(section, &section_lines, nullptr, lines);
    }
  }
  auto job_value = [](const std::vector<JobValueEntry>& values, DWORD code) -> const JobValueEntry* {
    for (const JobValueEntry& value : values) {
      if (value.code == code) return &value;
    }
    return nullptr;
  };
  // Job values follow the table and not the readings, so a removed one is reported at its own
  // place among the others.
  for (const JobValueName& name : kJobValueNames) {
    const JobValueEntry* old_value = job_value(before.job_values, name.code);
    const JobValueEntry* new_value = job_value(after.job_values, name.code);
    const std::string old_text = JobValueShown(name, old_value);
    const std::string new_text = JobValueShown(name, new_value);
    // A secret of the same length shows the same: its text decides.
    const bool changed =
        old_text != new_text || (old_value != nullptr && new_value != nullptr && old_value->text != new_value->text);
    if (changed) lines.push_back(std::string("job value ") + name.name + ": " + old_text + " -> " + new_text);
  }
  return lines;
}

}  // namespace tqdx::host
