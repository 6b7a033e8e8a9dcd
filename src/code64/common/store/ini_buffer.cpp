#include "code64/common/store/ini_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/text_convert.h"

namespace {

// Section names and keys are cut to MAX_PATH - 1 characters.
constexpr size_t kNameCharacters = MAX_PATH;

char* HeapBlock(size_t bytes) { return static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes)); }
void FreeHeapBlock(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// ---------------------------------------------------------------- encodings
//
// A file is 8-bit text in the ANSI code page, or UTF-16LE when it begins
// with the byte-order mark. Loaded text is always UTF-8, so that one scan
// serves both and no name outside the code page is lost; a section buffer
// holds 8-bit text until an entry needs a character the code page lacks,
// and UTF-8 from then on.

constexpr char kUtf16Mark[] = "\xFF\xFE";

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool HasUtf16Mark(const char* bytes, uint32_t size) { return size >= 2 && std::memcmp(bytes, kUtf16Mark, 2) == 0; }

// 8-bit text of the ANSI code page as UTF-8.
std::string AnsiToUtf8(std::string_view bytes) { return WideToCodePage(CP_UTF8, CodePageToWide(CP_ACP, bytes)); }

std::u16string DecodeUtf16(const char* bytes, uint32_t size) {
  std::u16string wide;
  wide.reserve(size / 2);
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return wide;
}

std::string EncodeUtf16(std::u16string_view wide) {
  std::string bytes(kUtf16Mark, 2);
  bytes.reserve(2 + 2 * wide.size());
  for (char16_t c : wide) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// A file's bytes as UTF-8 text: UTF-16LE after a byte-order mark, else the
// ANSI code page (ASCII as it is).
std::string FileTextAsUtf8(const char* bytes, uint32_t size) {
  if (HasUtf16Mark(bytes, size)) return WideToCodePage(CP_UTF8, DecodeUtf16(bytes + 2, size - 2));
  const std::string_view text(bytes, size);
  if (IsAscii(text)) return std::string(text);
  return AnsiToUtf8(text);
}

// A section name or key as UTF-8 text: cut to MAX_PATH - 1 characters and
// at its first CR or LF (a name is one line); section names are sanitised.
struct IniName {
  std::u16string wide;
  std::string text;
  uint32_t size = 0;

  IniName(const WCHAR* name, bool section) {
    for (size_t i = 0; i + 1 < kNameCharacters && name[i] != 0 && name[i] != u'\r' && name[i] != u'\n'; ++i) {
      wide.push_back(name[i]);
    }
    if (section) SanitizeSectionName(wide.data());
    text = WideToCodePage(CP_UTF8, wide);
    size = static_cast<uint32_t>(text.size());
  }
};

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the line at `line` begins with `name` (any case) followed by
// `close`. The line's bytes end at the first NUL, which never matches.
bool LineBeginsWith(const char* line, const char* name, char close) {
  for (; *name != 0; ++line, ++name) {
    if (*line == 0 || FoldCase(*line) != FoldCase(*name)) return false;
  }
  return *line == close;
}

// The start of the next line (after the LF), or the end of the text.
const char* NextLine(const char* line) {
  line += std::strcspn(line, "\n");
  return *line == '\n' ? line + 1 : line;
}

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void Close() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Reads the whole of an open file into a zero-filled heap block one byte
// longer than the file; null when it cannot (the last error tells why).
char* ReadWholeFile(HANDLE file, uint32_t* size) {
  LARGE_INTEGER file_size{};
  if (!GetFileSizeEx(file, &file_size)) return nullptr;
  if (file_size.QuadPart < 0) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  if (static_cast<uint64_t>(file_size.QuadPart) > kMaxIniFileSize) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return nullptr;
  }
  const auto total = static_cast<uint32_t>(file_size.QuadPart);
  char* text = HeapBlock(static_cast<size_t>(total) + 1);
  if (text == nullptr) return nullptr;
  DWORD read = 0;
  if (total != 0 && (!ReadFile(file, text, total, &read, nullptr) || read != total)) {
    if (read != total && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_HANDLE_EOF);
    FreeHeapBlock(text);
    return nullptr;
  }
  *size = total;
  return text;
}

bool WriteAll(HANDLE file, const char* bytes, uint32_t size) {
  if (size == 0) return true;
  DWORD written = 0;
  if (!WriteFile(file, bytes, size, &written, nullptr)) return false;
  if (written != size) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  return true;
}

// A name for a temporary file in the folder of `path` that no one can
// foresee: the folder may be writable by everyone, so a fixed name could be
// taken beforehand by a link that redirects the write.
std::u16string TemporaryNameBeside(const WCHAR* path) {
  static std::atomic<uint64_t> counter{0};
  const std::u16string_view text(path);
  const size_t slash = text.find_last_of(u'\\');
  std::u16string name(text.substr(0, slash == std::u16string_view::npos ? 2 : slash + 1));
  if (slash == std::u16string_view::npos) name.push_back(u'\\');
  uint64_t seed = GetTickCount64() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
                  reinterpret_cast<uintptr_t>(&name) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  seed ^= (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // splitmix64: every bit of the seed moves every bit of the name.
  seed += 0x9E3779B97F4A7C15ull;
  seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ull;
  seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBull;
  seed ^= seed >> 31;
  name.append(u"~ini");
  for (int shift = 60; shift >= 0; shift -= 4) name.push_back(u"0123456789abcdef"[(seed >> shift) & 0xF]);
  name.append(u".tmp");
  return name;
}

// Creates a new temporary file beside `path`, exclusively and without
// following a link at its name, for writing (write-through); its name in
// *name. A name that exists is never opened: another one is tried.
HANDLE CreateTemporaryBeside(const WCHAR* path, std::u16string* name) {
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    *name = TemporaryNameBeside(path);
    HANDLE file = CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// The entry line of `name` in a section, scanning from the line at
// `start` (an offset from the section pointer) to the end of the section
// (a line that begins with "[", or the end of the text), then once from the
// section's start back to where the scan began. None when it is missing;
// *reset then tells whether the scan never met its start again (it began
// at the end of the section), so that the resume position goes back to 0.
const char* ScanForEntry(const char* section, const char* name, uint32_t start, bool* reset) {
  *reset = false;
  const char* first = section + start;
  const char* line = first;
  bool wrapped = false;
  for (;;) {
    if (*line == '[' || *line == 0) {
      if (wrapped) {
        *reset = true;
        return nullptr;
      }
      wrapped = true;
      line = section;
      continue;
    }
    if (wrapped && line == first) return nullptr;
    if (LineBeginsWith(line, name, '=')) return line;
    line = NextLine(line);
  }
}

int32_t FailRewrite(DriverContext* context, DWORD error) {
  SetSettingFileLoadStatus(context, static_cast<int32_t>(error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE));
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- loaded text

char* LoadIniBuffer(const WCHAR* path, uint32_t* text_size) {
  if (text_size != nullptr) *text_size = 0;
  if (path == nullptr || path[0] == 0 || path[1] != u':') return nullptr;
  FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file.valid()) return nullptr;
  uint32_t size = 0;
  char* bytes = ReadWholeFile(file.get(), &size);
  if (bytes == nullptr || (!HasUtf16Mark(bytes, size) && IsAscii(std::string_view(bytes, size)))) {
    if (text_size != nullptr) *text_size = size;
    return bytes;
  }
  const std::string text = FileTextAsUtf8(bytes, size);
  FreeHeapBlock(bytes);
  char* block = HeapBlock(text.size() + 1);
  if (block == nullptr) return nullptr;
  std::memcpy(block, text.data(), text.size());
  if (text_size != nullptr) *text_size = static_cast<uint32_t>(text.size());
  return block;
}

int32_t FreeIniBuffer(char* text) {
  FreeHeapBlock(text);
  return 1;
}

const char* FindIniSection(const WCHAR* section_name, const char* text) {
  if (section_name == nullptr || text == nullptr) return nullptr;
  const IniName name(section_name, true);
  for (const char* line = text; *line != 0; line = NextLine(line)) {
    if (*line == '[' && LineBeginsWith(line + 1, name.text.c_str(), ']')) return NextLine(line);
  }
  return nullptr;
}

int32_t GetIniBufferString(const WCHAR* key, const WCHAR* default_value, WCHAR* destination,
                           uint32_t destination_length, const char* section, uint32_t* resume) {
  if (section != nullptr && key != nullptr && resume != nullptr) {
    const IniName name(key, false);
    bool reset = false;
    const char* line = nullptr;
    const IniSectionIndex* index = IniSectionIndex::ActiveFor(section);
    if (index != nullptr && name.text.find('=') == std::string::npos) {
      line = index->Find(name.text.c_str(), name.size, *resume, &reset);
    } else {
      line = ScanForEntry(section, name.text.c_str(), *resume, &reset);
    }
    if (line != nullptr) {
      const char* value = line + name.size + 1;
      const auto size = static_cast<uint32_t>(std::strcspn(value, "\r\n"));
      const char* next = NextLine(value + size);
      *resume = static_cast<uint32_t>(next - section);
      if (destination == nullptr || destination_length == 0) return 0;
      const std::u16string wide = CodePageToWide(CP_UTF8, std::string_view(value, size));
      size_t length = std::min<size_t>(wide.size(), destination_length - 1);
      // A cut never leaves half of a surrogate pair.
      if (length < wide.size() && length > 0 && wide[length - 1] >= 0xD800 && wide[length - 1] <= 0xDBFF) --length;
      std::copy_n(wide.data(), length, destination);
      destination[length] = 0;
      return static_cast<int32_t>(length);
    }
    if (reset) *resume = 0;
  } else if (resume != nullptr && section == nullptr) {
    *resume = 0;
  }

  // Missing: the default, cut, with the rest of the destination zero-filled.
  if (destination == nullptr || destination_length == 0) return 0;
  uint32_t copied = 0;
  if (default_value != nullptr) {
    while (copied < destination_length - 1 && default_value[copied] != 0) {
      destination[copied] = default_value[copied];
      ++copied;
    }
  }
  for (uint32_t i = copied; i < destination_length; ++i) destination[i] = 0;
  return static_cast<int32_t>(copied);
}

// ---------------------------------------------------------------- key index

namespace {

thread_local const IniSectionIndex* t_innermost_index = nullptr;

// -1, 0 or 1 as the two keys compare byte by byte with ASCII letters folded,
// a key that is a prefix of the other first.
int CompareFolded(const char* a, uint32_t a_size, const char* b, uint32_t b_size) {
  const uint32_t common = std::min(a_size, b_size);
  for (uint32_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(FoldCase(a[i]));
    const auto y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a_size == b_size ? 0 : (a_size < b_size ? -1 : 1);
}

// The length of the key of an entry line (the bytes before its first "="),
// or -1 when the line holds no "=" before its end.
int64_t EntryKeyLength(const char* line) {
  const size_t length = std::strcspn(line, "=\n");
  return line[length] == '=' ? static_cast<int64_t>(length) : -1;
}

}  // namespace

IniSectionIndex::IniSectionIndex(const char* section) : section_(section) {
  if (section == nullptr) return;
  // The lines a scan walks: up to a line that begins with "[" or the end
  // of the text.
  uint32_t entries = 0;
  for (const char* line = section; *line != '[' && *line != 0; line = NextLine(line)) {
    if (EntryKeyLength(line) >= 0) ++entries;
  }
  if (entries != 0) {
    entries_ = static_cast<Entry*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(entries) * sizeof(Entry)));
    if (entries_ == nullptr) return;  // not registered: lookups scan
    for (const char* line = section; *line != '[' && *line != 0 && count_ < entries; line = NextLine(line)) {
      const int64_t length = EntryKeyLength(line);
      if (length >= 0) {
        entries_[count_++] = Entry{static_cast<uint32_t>(line - section), static_cast<uint32_t>(length)};
      }
    }
    // By key, and lines of the same key in text order.
    std::sort(entries_, entries_ + count_, [section](const Entry& a, const Entry& b) {
      const int order = CompareFolded(section + a.offset, a.key_length, section + b.offset, b.key_length);
      return order != 0 ? order < 0 : a.offset < b.offset;
    });
  }
  outer_ = t_innermost_index;
  t_innermost_index = this;
}

IniSectionIndex::~IniSectionIndex() {
  if (t_innermost_index == this) t_innermost_index = outer_;
  if (entries_ != nullptr) HeapFree(GetProcessHeap(), 0, entries_);
}

const IniSectionIndex* IniSectionIndex::ActiveFor(const char* section) {
  for (const IniSectionIndex* index = t_innermost_index; index != nullptr; index = index->outer_) {
    if (index->section_ == section) return index;
  }
  return nullptr;
}

const char* IniSectionIndex::Find(const char* key, uint32_t size, uint32_t start, bool* reset) const {
  *reset = false;
  const char* first = section_ + start;
  const bool at_end = *first == '[' || *first == 0;
  // The line where the scan begins: in a sequential load the key is there.
  if (!at_end && LineBeginsWith(first, key, '=')) return first;

  const auto key_order = [&](const Entry& entry) {
    return CompareFolded(section_ + entry.offset, entry.key_length, key, size);
  };
  const Entry* begin = entries_;
  const Entry* end = entries_ + count_;
  const Entry* low = std::partition_point(begin, end, [&](const Entry& e) { return key_order(e) < 0; });
  const Entry* high = std::partition_point(low, end, [&](const Entry& e) { return key_order(e) == 0; });
  // The first line of the key after the start, else (after going back to
  // the section's start) the first one before it.
  const Entry* after = std::partition_point(low, high, [&](const Entry& e) { return e.offset <= start; });
  if (after != high) return section_ + after->offset;
  if (low != high && low->offset < start) return section_ + low->offset;
  // A scan that began at the end of the section, or inside a line, never
  // meets its start again.
  *reset = at_end || (start != 0 && section_[start - 1] != '\n');
  return nullptr;
}

int32_t ReadIniBufferInt(const WCHAR* key, int32_t default_value, const char* section, uint32_t* resume) {
  WCHAR value[11] = {};
  if (GetIniBufferString(key, u"", value, 11, section, resume) == 0 || value[0] == 0) return default_value;
  const WCHAR* p = value;
  while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  int64_t number = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    number = number * 10 + (*p - u'0');  // at most 10 digits: no overflow of 64 bits
  }
  if (negative) number = -number;
  // Parsed in 64 bits and truncated, so an unsigned 32-bit value above 2^31
  // survives the round trip through the ini text.
  return static_cast<int32_t>(static_cast<uint32_t>(number));
}

const char* FindSectionExtent(const char* section_name, const char* text, uint32_t text_length,
                              uint32_t* length) {
  if (length != nullptr) *length = 0;
  if (section_name == nullptr || text == nullptr || length == nullptr) return nullptr;
  const size_t name_size = std::strlen(section_name);
  // The start of the line after `from`, or text_length.
  auto next_line = [&](uint32_t from) -> uint32_t {
    const void* lf = std::memchr(text + from, '\n', text_length - from);
    return lf == nullptr ? text_length : static_cast<uint32_t>(static_cast<const char*>(lf) - text) + 1;
  };
  auto is_header_of = [&](uint32_t line) {
    if (text[line] != '[' || text_length - line - 1 < name_size + 1) return false;
    for (size_t i = 0; i < name_size; ++i) {
      if (FoldCase(text[line + 1 + i]) != FoldCase(section_name[i])) return false;
    }
    return text[line + 1 + name_size] == ']';
  };
  for (uint32_t line = 0; line < text_length; line = next_line(line)) {
    if (!is_header_of(line)) continue;
    uint32_t end = next_line(line);
    while (end < text_length && text[end] != '[') end = next_line(end);
    *length = end - line;
    return text + line;
  }
  return nullptr;
}

bool ReadIniFileBytes(const WCHAR* path, std::string* bytes, bool* missing) {
  bytes->clear();
  *missing = false;
  if (path == nullptr || path[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  FileHandle file(
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return *missing;
  }
  uint32_t size = 0;
  char* text = ReadWholeFile(file.get(), &size);
  if (text == nullptr) return false;
  bytes->assign(text, size);
  FreeHeapBlock(text);
  return true;
}

bool ReplaceIniFileBytes(const WCHAR* path, std::string_view bytes) {
  if (path == nullptr || path[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (bytes.size() > kMaxIniFileSize) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  NoteIniWrite();
  std::u16string temporary;
  FileHandle out(CreateTemporaryBeside(path, &temporary));
  if (!out.valid()) return false;
  const bool written =
      WriteAll(out.get(), bytes.data(), static_cast<uint32_t>(bytes.size())) && FlushFileBuffers(out.get());
  DWORD error = written ? ERROR_SUCCESS : GetLastError();
  out.Close();
  if (written && MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  if (error == ERROR_SUCCESS) error = GetLastError();
  DeleteFileW(temporary.c_str());
  SetLastError(error);
  return false;
}

// ---------------------------------------------------------------- section buffer

IniSectionBuffer::IniSectionBuffer() {
  data_ = HeapBlock(kIniSectionBufferSize);
  if (data_ == nullptr) {
    failed_ = true;
    return;
  }
  capacity_ = kIniSectionBufferSize;
}

IniSectionBuffer::~IniSectionBuffer() { FreeHeapBlock(data_); }

bool IniSectionBuffer::Put(uint32_t* offset, const char* bytes, uint32_t size) {
  if (failed_ || offset == nullptr || *offset >= capacity_) return false;
  const uint64_t needed = static_cast<uint64_t>(*offset) + size + 1;  // the NUL after the text
  if (needed > capacity_) {
    uint64_t grown = capacity_;
    while (grown < needed) grown *= 2;
    void* block = grown <= kIniSectionBufferLimit
                      ? HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, data_, static_cast<SIZE_T>(grown))
                      : nullptr;
    if (block == nullptr) {
      failed_ = true;
      return false;
    }
    data_ = static_cast<char*>(block);
    capacity_ = static_cast<uint32_t>(grown);
  }
  std::memcpy(data_ + *offset, bytes, size);
  *offset += size;
  return true;
}

bool IniSectionBuffer::MakeUnicode(uint32_t* offset) {
  if (unicode_) return true;
  if (failed_ || offset == nullptr || *offset >= capacity_) return false;
  const std::string_view old_text(data_, *offset);
  unicode_ = true;
  if (IsAscii(old_text)) return true;
  const std::string text = AnsiToUtf8(old_text);
  if (text.size() > kIniSectionBufferLimit) {
    failed_ = true;
    return false;
  }
  std::memset(data_, 0, *offset);
  uint32_t start = 0;
  if (!Put(&start, text.data(), static_cast<uint32_t>(text.size()))) return false;
  *offset = start;
  return true;
}

namespace {

// A line of the section buffer in its encoding: 8-bit while the code page
// holds everything written so far, else UTF-8 (the buffer is turned over
// first). False when the buffer cannot take the turn.
bool EncodeLine(IniSectionBuffer* buffer, uint32_t* offset, std::u16string_view line, std::string* bytes) {
  if (!buffer->unicode() && FitsAnsiCodePage(line)) {
    *bytes = WideToCodePage(CP_ACP, line);
  } else {
    if (!buffer->MakeUnicode(offset)) return false;
    *bytes = WideToCodePage(CP_UTF8, line);
  }
  return line.empty() || !bytes->empty();
}

}  // namespace

int32_t BeginIniSection(uint32_t* write_offset, const WCHAR* section_name, IniSectionBuffer* buffer) {
  if (write_offset == nullptr || buffer == nullptr) return 0;
  if (section_name == nullptr || section_name[0] == 0) return 1;
  const IniName name(section_name, true);
  std::string line;
  if (!EncodeLine(buffer, write_offset, u"[" + name.wide + u"]\r\n", &line)) return 0;
  return buffer->Put(write_offset, line.data(), static_cast<uint32_t>(line.size())) ? 1 : 0;
}

int32_t AppendIniKeyValue(uint32_t* write_offset, const WCHAR* key, const WCHAR* value, IniSectionBuffer* buffer) {
  if (write_offset == nullptr || key == nullptr || value == nullptr || buffer == nullptr) return 0;
  if (key[0] == 0) return 1;
  const IniName name(key, false);
  std::u16string line = name.wide + u"=";
  for (const WCHAR* p = value; *p != 0 && *p != u'\r' && *p != u'\n'; ++p) line.push_back(*p);
  line.append(u"\r\n");
  if (line.size() > kIniSectionBufferLimit) return 0;
  std::string entry;
  if (!EncodeLine(buffer, write_offset, line, &entry)) return 0;
  if (entry.size() > kIniSectionBufferLimit) return 0;
  return buffer->Put(write_offset, entry.data(), static_cast<uint32_t>(entry.size())) ? 1 : 0;
}

int32_t WriteIniSectionBuffer(DriverContext* context, const WCHAR* path, const WCHAR* section_name,
                              const IniSectionBuffer* buffer, uint32_t length) {
  if (path == nullptr || path[0] == 0 || section_name == nullptr || buffer == nullptr) {
    return FailRewrite(context, ERROR_INVALID_PARAMETER);
  }
  // A section that could not be built whole is never written.
  if (!buffer->ok()) return FailRewrite(context, ERROR_NOT_ENOUGH_MEMORY);
  if (length >= buffer->capacity()) return FailRewrite(context, ERROR_INVALID_PARAMETER);
  const IniName name(section_name, true);
  NoteIniWrite();

  // The old text. Only a file that is really absent counts as empty: any
  // other open failure (sharing, access, a folder in its place) keeps the
  // file, whose other sections would otherwise be lost.
  uint32_t old_size = 0;
  char* old_text = nullptr;
  {
    FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (file.valid()) {
      old_text = ReadWholeFile(file.get(), &old_size);
      if (old_text == nullptr) return FailRewrite(context, GetLastError());
    } else {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return FailRewrite(context, error);
    }
  }
  struct OldText {
    char* text;
    ~OldText() { FreeHeapBlock(text); }
  } old{old_text};

  // An 8-bit file that stays 8-bit keeps the bytes of its other sections
  // exactly. A UTF-16 file, or one that must now hold a name or value its
  // code page lacks, is spliced as UTF-8 and written as UTF-16LE.
  const bool unicode = buffer->unicode() || HasUtf16Mark(old_text, old_size) || !FitsAnsiCodePage(name.wide);
  std::string spliced;  // the UTF-16 path's whole new text (UTF-8)
  const char* head = buffer->data();
  uint32_t head_size = length;
  const char* text = old_text;
  uint32_t text_size = old_size;
  std::string section_key = WideToCodePage(CP_ACP, name.wide);
  std::string new_section;
  std::string old_utf8;
  if (unicode) {
    new_section = buffer->unicode() ? std::string(buffer->data(), length)
                                    : AnsiToUtf8(std::string_view(buffer->data(), length));
    old_utf8 = old_text != nullptr ? FileTextAsUtf8(old_text, old_size) : std::string();
    head = new_section.data();
    head_size = static_cast<uint32_t>(std::min<size_t>(new_section.size(), UINT32_MAX));
    text = old_utf8.data();
    text_size = static_cast<uint32_t>(std::min<size_t>(old_utf8.size(), UINT32_MAX));
    section_key = name.text;
  }

  uint32_t section_size = 0;
  const char* section = FindSectionExtent(section_key.c_str(), text, text_size, &section_size);
  const uint32_t before = section != nullptr ? static_cast<uint32_t>(section - text) : text_size;
  const uint32_t after = section != nullptr ? before + section_size : text_size;

  std::string file_bytes;  // the UTF-16 path's bytes
  if (unicode) {
    spliced.reserve(static_cast<size_t>(head_size) + before + (text_size - after));
    spliced.append(head, head_size).append(text, before).append(text + after, text_size - after);
    file_bytes = EncodeUtf16(CodePageToWide(CP_UTF8, spliced));
  }
  // The rewritten file stays within the size a load accepts.
  const uint64_t total = unicode ? file_bytes.size() : static_cast<uint64_t>(length) + before + (old_size - after);
  if (total > kMaxIniFileSize) return FailRewrite(context, ERROR_FILE_TOO_LARGE);

  // The new text goes to a temporary file of its own in the same folder,
  // which then replaces the file in one move.
  std::u16string temporary;
  FileHandle out(CreateTemporaryBeside(path, &temporary));
  if (!out.valid()) return FailRewrite(context, GetLastError());
  const bool written =
      (unicode ? WriteAll(out.get(), file_bytes.data(), static_cast<uint32_t>(file_bytes.size()))
               : WriteAll(out.get(), head, head_size) && WriteAll(out.get(), text, before) &&
                     WriteAll(out.get(), text + after, text_size - after)) &&
      FlushFileBuffers(out.get());
  DWORD error = written ? ERROR_SUCCESS : GetLastError();
  out.Close();
  if (written && MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
  if (error == ERROR_SUCCESS) error = GetLastError();
  DeleteFileW(temporary.c_str());
  return FailRewrite(context, error);
}
