// Settings inis are read back from disk, where anything may have been
// written. Any bytes as an ini file: the section and key lookups never
// crash or loop, the key index of a section answers exactly as a scan of
// it, and a rewrite of a section leaves a file that begins with the new
// section followed by the old bytes with exactly that section's first copy
// taken out, so every other section keeps its bytes; a file that begins
// with the UTF-16LE byte-order mark stays UTF-16LE and begins with the new
// section, which a load then finds.
//
// The first input byte picks the section name and key; the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/ini_buffer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kIni[] = u"C:\\fuzz\\settings.ini";
constexpr const char16_t* kNames[] = {u"S", u"s", u"Printer [1]", u"", u"A", u"QstVersion"};
constexpr const char* kNames8[] = {"S", "s", "Printer ,1,", "", "A", "QstVersion"};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

std::string g_root;
std::string g_host_path;

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsLineStart(const std::string& text, size_t at) { return at == 0 || text[at - 1] == '\n'; }

// Independent of the code under test: the first line "[name]..." (name in
// any ASCII case) and its extent up to the next line that begins with "[".
bool ReferenceExtent(const std::string& text, const std::string& name, size_t* start, size_t* length) {
  size_t line = 0;
  while (line < text.size()) {
    size_t end = text.find('\n', line);
    end = end == std::string::npos ? text.size() : end + 1;
    bool match = text[line] == '[' && line + name.size() + 2 <= text.size() && text[line + 1 + name.size()] == ']';
    for (size_t i = 0; match && i < name.size(); ++i) {
      auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
      match = fold(text[line + 1 + i]) == fold(name[i]);
    }
    if (match) {
      size_t stop = end;
      while (stop < text.size() && text[stop] != '[') {
        const size_t next = text.find('\n', stop);
        stop = next == std::string::npos ? text.size() : next + 1;
      }
      *start = line;
      *length = stop - line;
      return true;
    }
    line = end;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tqdx-fuzz-XXXXXX").string();
  Check(mkdtemp(pattern.data()) != nullptr);
  g_root = pattern;
  std::atexit(RemoveRoot);
  Check(standin::SetMachineRoot(pattern));
  Check(CreateDirectoryW(u"C:\\fuzz", nullptr) != 0);
  Check(standin::MapWindowsPath(kIni, g_host_path));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t pick = data[0] % kNameCount;
  const std::string old_text(reinterpret_cast<const char*>(data) + 1, size - 1);
  {
    std::ofstream out(g_host_path, std::ios::binary | std::ios::trunc);
    out << old_text;
  }

  // Lookups: every key of the pick, from several resume positions, first
  // scanned and then through the section's key index, which must answer
  // exactly as the scan.
  uint32_t text_size = 0;
  char* text = LoadIniBuffer(kIni, &text_size);
  Check(text != nullptr);
  for (const char16_t* section_name : {kNames[pick], u"S"}) {
    const char* section = FindIniSection(section_name, text);
    if (section == nullptr) continue;
    Check(section >= text && section <= text + text_size);
    auto lookups = [&] {
      std::vector<std::u16string> answers;
      uint32_t resume = 0;
      for (int round = 0; round < 3; ++round) {
        for (const char16_t* key : kNames) {
          WCHAR value[8];
          const int32_t answer = GetIniBufferString(key, u"d", value, 8, section, &resume);
          Check(answer >= 0 && answer <= 7);
          Check(section + resume <= text + text_size);
          answers.push_back(std::u16string(value) + u'|' + static_cast<char16_t>(answer) +
                            static_cast<char16_t>(resume & 0xFFFF) + static_cast<char16_t>(resume >> 16));
          const int32_t number = ReadIniBufferInt(key, -1, section, &resume);
          answers.push_back(std::u16string(1, static_cast<char16_t>(number & 0xFFFF)) +
                            static_cast<char16_t>(static_cast<uint32_t>(number) >> 16) +
                            static_cast<char16_t>(resume & 0xFFFF) + static_cast<char16_t>(resume >> 16));
        }
      }
      return answers;
    };
    const std::vector<std::u16string> scanned = lookups();
    const IniSectionIndex index(section);
    Check(lookups() == scanned);
  }
  FreeIniBuffer(text);

  // The rewrite.
  ContextState state{};
  DriverContext context{};
  context.state = &state;
  IniSectionBuffer buffer;
  uint32_t offset = 0;
  Check(BeginIniSection(&offset, kNames[pick], &buffer) == 1);
  Check(AppendIniKeyValue(&offset, u"Key", u"new", &buffer) == 1);
  const std::string section_text(buffer.data(), offset);
  Check(WriteIniSectionBuffer(&context, kIni, kNames[pick], &buffer, offset) == 1);

  std::ifstream in(g_host_path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string result = read.str();
  if (old_text.size() >= 2 && old_text.compare(0, 2, "\xFF\xFE") == 0) {
    std::string expected_start = "\xFF\xFE";
    for (char c : section_text) {
      expected_start.push_back(c);
      expected_start.push_back('\0');
    }
    Check(result.compare(0, expected_start.size(), expected_start) == 0);
    char* again = LoadIniBuffer(kIni);
    Check(again != nullptr);
    const char* section = FindIniSection(kNames[pick], again);
    WCHAR value[8];
    uint32_t resume = 0;
    Check(kNames[pick][0] == 0 || (section != nullptr &&
                                   GetIniBufferString(u"Key", u"", value, 8, section, &resume) == 3 &&
                                   std::u16string(value) == u"new"));
    FreeIniBuffer(again);
    return 0;
  }
  std::string expected_rest = old_text;
  size_t start = 0;
  size_t length = 0;
  if (ReferenceExtent(old_text, kNames8[pick], &start, &length)) {
    Check(IsLineStart(old_text, start));
    expected_rest.erase(start, length);
  }
  Check(result == section_text + expected_rest);
  return 0;
}
