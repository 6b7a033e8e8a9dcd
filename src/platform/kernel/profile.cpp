// Profile strings on ini files of the machine root.
//
// Every call takes the file's document (its lines as they are on disk, each
// with its decoded text and its kind; parsed once and kept while the file
// stays as it was, see IniCache), answers or edits it, and writes the whole
// file back through a temporary only when something changed. Lines
// that an edit does not touch keep their exact bytes and line ends, so a file
// written by an editor or by another program survives a key update as it was.
//
// A file is 8-bit text in the ANSI code page unless it begins with the
// UTF-16LE byte-order mark, in which case it is UTF-16LE throughout and every
// edit is written in UTF-16LE as well. An edit of an 8-bit file whose text
// the code page cannot hold (a section, key or value with characters outside
// it) first turns the whole file into UTF-16LE, so no name is ever written as
// "?" and then missed by the next lookup.

#include "platform/kernel/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_lock.h"
#include "platform/base/file_stamp.h"
#include "platform/base/file_watch.h"
#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"

namespace {

// Files beyond this size are not loaded: reads give the defaults and writes
// fail, instead of exhausting memory.
constexpr size_t kMaxIniFileBytes = size_t{1} << 30;
constexpr DWORD kErrorDiskFull = 112;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::u16string_view TrimEnd(std::u16string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

// Whether every byte is ASCII. The bytes are looked at a block at a time,
// so that the check runs at memory speed over a line of many megabytes.
bool IsAscii(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  constexpr size_t kBlock = 64;
  size_t i = 0;
  for (; i + kBlock <= bytes.size(); i += kBlock) {
    unsigned char any = 0;
    for (size_t k = 0; k < kBlock; ++k) any |= data[i + k];
    if (any >= 0x80) return false;
  }
  unsigned char any = 0;
  for (; i < bytes.size(); ++i) any |= data[i];
  return any < 0x80;
}

// ANSI code page -> UTF-16. A text the converter refuses is widened byte by
// byte, so no content of a file can make a line unreadable.
std::u16string DecodeAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  // ASCII is itself in every ANSI code page the platform knows.
  if (IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
  if (bytes.size() <= static_cast<size_t>(INT_MAX / 2)) {
    const int length = static_cast<int>(bytes.size());
    int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (needed > 0) {
      std::u16string wide(static_cast<size_t>(needed), u'\0');
      int written = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), needed);
      if (written > 0) {
        wide.resize(static_cast<size_t>(written));
        return wide;
      }
    }
  }
  std::u16string wide;
  wide.reserve(bytes.size());
  for (char c : bytes) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

// UTF-16 -> ANSI code page; characters the code page lacks become '?'.
std::string EncodeAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  if (text.size() <= static_cast<size_t>(INT_MAX / 4)) {
    const int length = static_cast<int>(text.size());
    int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
      std::string bytes(static_cast<size_t>(needed), '\0');
      int written =
          WideCharToMultiByte(CP_ACP, 0, text.data(), length, bytes.data(), needed, nullptr, nullptr);
      if (written > 0) {
        bytes.resize(static_cast<size_t>(written));
        return bytes;
      }
    }
  }
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) bytes.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return bytes;
}

// Whether the ANSI code page holds the text exactly: it comes back from an
// 8-bit round trip unchanged.
bool FitsAnsi(std::u16string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) return true;
  return DecodeAnsi(EncodeAnsi(text)) == text;
}

// The two encodings a profile file can have.
enum class IniEncoding { kAnsi, kUtf16 };

constexpr char kUtf16Bom[] = "\xFF\xFE";

bool HasUtf16Bom(std::string_view bytes) { return bytes.size() >= 2 && bytes.substr(0, 2) == std::string_view(kUtf16Bom, 2); }

// UTF-16LE bytes -> UTF-16. An odd last byte is not a character and is left
// out (it stays in the line's bytes).
std::u16string DecodeUtf16(std::string_view bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
  } else {
    for (size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
  }
  return text;
}

std::string EncodeUtf16(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::u16string Decode(std::string_view bytes, IniEncoding encoding) {
  return encoding == IniEncoding::kUtf16 ? DecodeUtf16(bytes) : DecodeAnsi(bytes);
}

std::string Encode(std::u16string_view text, IniEncoding encoding) {
  return encoding == IniEncoding::kUtf16 ? EncodeUtf16(text) : EncodeAnsi(text);
}

// ---------------------------------------------------------------------------
// The ini document model.
//
// A parsed line refers to its bytes in the file's bytes, which the document
// keeps, instead of holding a copy; only a line an edit made (or turned
// into UTF-16LE) holds bytes of its own. Its name and value are places in
// its decoded text. A line of many megabytes is then decoded once and
// copied nowhere else.

struct IniLine {
  enum Kind { kBlank, kComment, kSection, kEntry, kOther };

  std::string_view read;  // bytes on disk without the line end, in the document's bytes
  std::string written;    // the bytes instead, once an edit made or re-encoded the line
  bool rewritten = false;
  std::string eol;  // CR LF, LF, CR (in the file's encoding), or "" for a last line without one
  Kind kind = kBlank;
  std::u16string text;  // decoded line
  size_t name_at = 0;   // section name or key, trimmed, in `text`
  size_t name_size = 0;
  size_t value_at = 0;  // value of an entry, trimmed, in `text`
  size_t value_size = 0;

  std::string_view raw() const { return rewritten ? std::string_view(written) : read; }
  std::u16string_view name() const { return std::u16string_view(text).substr(name_at, name_size); }
  std::u16string_view value() const { return std::u16string_view(text).substr(value_at, value_size); }

  // Drops the last byte: an odd byte at the end of a UTF-16 file.
  void DropLastByte() {
    if (rewritten) {
      written.pop_back();
    } else {
      read.remove_suffix(1);
    }
  }
};

// Sorts the decoded line into its kind and finds its name and value.
void Classify(IniLine& line) {
  const std::u16string_view text = line.text;
  const std::u16string_view body = Trim(text);
  auto at = [&](std::u16string_view part) { return static_cast<size_t>(part.data() - text.data()); };
  auto set_name = [&](std::u16string_view name) {
    line.name_at = at(name);
    line.name_size = name.size();
  };
  if (body.empty()) {
    line.kind = IniLine::kBlank;
    return;
  }
  if (body[0] == u';') {
    line.kind = IniLine::kComment;
    return;
  }
  if (body[0] == u'[') {
    if (const size_t close = body.rfind(u']'); close != std::u16string_view::npos) {
      line.kind = IniLine::kSection;
      set_name(Trim(body.substr(1, close - 1)));
      return;
    }
  }
  if (const size_t equals = body.find(u'='); equals != std::u16string_view::npos) {
    line.kind = IniLine::kEntry;
    set_name(Trim(body.substr(0, equals)));
    const std::u16string_view value = Trim(body.substr(equals + 1));
    line.value_at = at(value);
    line.value_size = value.size();
    return;
  }
  line.kind = IniLine::kOther;
}

// A line as read: its bytes stay where they lie in the document's bytes.
IniLine ReadLine(std::string_view raw, std::string_view eol, IniEncoding encoding) {
  IniLine line;
  line.read = raw;
  line.eol = eol;
  line.text = Decode(raw, encoding);
  Classify(line);
  return line;
}

// A line with bytes of its own: one an edit makes.
IniLine MakeLine(std::string raw, std::string eol, IniEncoding encoding) {
  IniLine line;
  line.written = std::move(raw);
  line.rewritten = true;
  line.eol = std::move(eol);
  line.text = Decode(line.written, encoding);
  Classify(line);
  return line;
}

// The next line end (CR or LF) at or after a place: each of the two
// characters is searched for only once the last place found of it has been
// passed, so a long line is crossed at memchr speed and the whole text once
// for each. In UTF-16LE text (the bytes after the byte-order mark) the
// offset is that of the character CR or LF: a byte of the character's value
// only counts at an even offset, with a zero byte after it.
class LineEnds {
 public:
  LineEnds(std::string_view bytes, bool utf16) : bytes_(bytes), utf16_(utf16) {}
  size_t Next(size_t from) {
    if (!started_ || cr_ < from) cr_ = Find('\r', from);
    if (!started_ || lf_ < from) lf_ = Find('\n', from);
    started_ = true;
    return std::min(cr_, lf_);
  }

 private:
  size_t Find(char c, size_t from) const {
    for (size_t at = bytes_.find(c, from); at != std::string_view::npos; at = bytes_.find(c, at + 1)) {
      if (!utf16_ || (at % 2 == 0 && at + 1 < bytes_.size() && bytes_[at + 1] == 0)) return at;
    }
    return std::string_view::npos;
  }

  std::string_view bytes_;
  bool utf16_ = false;
  size_t cr_ = 0;
  size_t lf_ = 0;
  bool started_ = false;
};

class IniDocument {
 public:
  // Parses the file's bytes and keeps them: the lines refer to them.
  static IniDocument Parse(std::shared_ptr<const std::string> file) {
    IniDocument doc;
    doc.bytes_ = std::move(file);
    if (doc.bytes_ == nullptr) return doc;
    const std::string_view bytes = *doc.bytes_;
    if (HasUtf16Bom(bytes)) {
      doc.encoding_ = IniEncoding::kUtf16;
      doc.ParseUtf16(bytes.substr(2));
      return doc;
    }
    LineEnds ends(bytes, false);
    size_t start = 0;
    for (size_t i = ends.Next(0); i != std::string_view::npos; i = ends.Next(start)) {
      const size_t eol_length = (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      doc.lines_.push_back(ReadLine(bytes.substr(start, i - start), bytes.substr(i, eol_length), IniEncoding::kAnsi));
      start = i + eol_length;
    }
    if (start < bytes.size()) doc.lines_.push_back(ReadLine(bytes.substr(start), "", IniEncoding::kAnsi));
    return doc;
  }

  std::string Serialize() const {
    size_t total = 0;
    for (const auto& line : lines_) total += line.raw().size() + line.eol.size();
    std::string out;
    out.reserve(total + 2);
    if (encoding_ == IniEncoding::kUtf16) out.append(kUtf16Bom, 2);
    for (const auto& line : lines_) {
      out += line.raw();
      out += line.eol;
    }
    return out;
  }

  // Makes sure the file can hold `text`: an 8-bit document whose code page
  // cannot becomes UTF-16LE, every line keeping its text and line end.
  void Hold(std::u16string_view text) {
    if (encoding_ == IniEncoding::kUtf16 || FitsAnsi(text)) return;
    encoding_ = IniEncoding::kUtf16;
    for (IniLine& line : lines_) {
      line.written = EncodeUtf16(line.text);
      line.rewritten = true;
      line.read = {};
      line.eol = EncodeUtf16(DecodeAnsi(line.eol));
    }
  }

  std::vector<std::u16string> SectionNames() const {
    std::vector<std::u16string> names;
    for (const auto& line : lines_) {
      if (line.kind == IniLine::kSection) names.emplace_back(line.name());
    }
    return names;
  }

  // Keys of the entries of a section; nullopt when the section is missing.
  std::optional<std::vector<std::u16string>> KeyNames(std::u16string_view section) const {
    std::optional<size_t> header = FindSection(section);
    if (!header) return std::nullopt;
    std::vector<std::u16string> keys;
    const size_t end = SectionEnd(*header);
    for (size_t i = *header + 1; i < end; ++i) {
      if (lines_[i].kind == IniLine::kEntry) keys.emplace_back(lines_[i].name());
    }
    return keys;
  }

  // The section's lines as GetPrivateProfileSection reports them.
  std::vector<std::u16string> SectionLines(std::u16string_view section) const {
    std::vector<std::u16string> out;
    std::optional<size_t> header = FindSection(section);
    if (!header) return out;
    const size_t end = SectionEnd(*header);
    for (size_t i = *header + 1; i < end; ++i) {
      const IniLine& line = lines_[i];
      if (line.kind == IniLine::kEntry) {
        std::u16string entry;
        entry.reserve(line.name_size + 1 + line.value_size);
        entry.append(line.name()).append(1, u'=').append(line.value());
        out.push_back(std::move(entry));
      } else if (line.kind == IniLine::kOther) {
        out.emplace_back(Trim(line.text));
      }
    }
    return out;
  }

  // The value of the key, in the document (valid until it changes).
  std::optional<std::u16string_view> Value(std::u16string_view section, std::u16string_view key) const {
    std::optional<size_t> header = FindSection(section);
    if (!header) return std::nullopt;
    std::optional<size_t> entry = FindEntry(*header, key);
    if (!entry) return std::nullopt;
    return lines_[*entry].value();
  }

  // Each edit answers whether the document changed.
  bool SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    Hold(section);
    Hold(key);
    Hold(value);
    std::optional<size_t> header = FindSection(section);
    if (!header) {
      AppendLine(NewLine(u"[" + std::u16string(section) + u"]"));
      AppendLine(NewLine(std::u16string(key) + u"=" + std::u16string(value)));
      return true;
    }
    if (std::optional<size_t> entry = FindEntry(*header, key)) {
      IniLine& line = lines_[*entry];
      if (line.value() == Trim(value)) return false;
      std::string eol = line.eol;
      line = MakeLine(Encode(std::u16string(line.name()) + u"=" + std::u16string(value), encoding_), eol, encoding_);
      return true;
    }
    InsertLine(ContentEnd(*header), NewLine(std::u16string(key) + u"=" + std::u16string(value)));
    return true;
  }

  bool DeleteValue(std::u16string_view section, std::u16string_view key) {
    std::optional<size_t> header = FindSection(section);
    if (!header) return false;
    std::optional<size_t> entry = FindEntry(*header, key);
    if (!entry) return false;
    lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(*entry));
    return true;
  }

  bool DeleteSection(std::u16string_view section) {
    std::optional<size_t> header = FindSection(section);
    if (!header) return false;
    size_t end = SectionEnd(*header);
    lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(*header), lines_.begin() + static_cast<ptrdiff_t>(end));
    return true;
  }

  // Puts `content` in place of the section's lines (blank lines that
  // separate it from the next section stay); creates the section at the end
  // when missing.
  bool ReplaceSection(std::u16string_view section, const std::vector<std::u16string>& content) {
    Hold(section);
    for (const auto& text : content) Hold(text);
    std::optional<size_t> header = FindSection(section);
    if (!header) {
      AppendLine(NewLine(u"[" + std::u16string(section) + u"]"));
      for (const auto& text : content) AppendLine(NewLine(text));
      return true;
    }
    size_t first = *header + 1;
    size_t end = ContentEnd(*header);
    lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(first), lines_.begin() + static_cast<ptrdiff_t>(end));
    size_t at = first;
    for (const auto& text : content) InsertLine(at++, NewLine(text));
    return true;
  }

 private:
  std::optional<size_t> FindSection(std::u16string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].kind == IniLine::kSection && standin::EqualsNoCase(lines_[i].name(), section)) return i;
    }
    return std::nullopt;
  }

  // Index of the next section header after `header`, or the end.
  size_t SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != IniLine::kSection) ++i;
    return i;
  }

  // Index after the section's last non-blank line: where a new key goes.
  size_t ContentEnd(size_t header) const {
    size_t end = SectionEnd(header);
    while (end > header + 1 && lines_[end - 1].kind == IniLine::kBlank) --end;
    return end;
  }

  std::optional<size_t> FindEntry(size_t header, std::u16string_view key) const {
    for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != IniLine::kSection; ++i) {
      if (lines_[i].kind == IniLine::kEntry && standin::EqualsNoCase(lines_[i].name(), key)) return i;
    }
    return std::nullopt;
  }

  // UTF-16LE lines of the text after the byte-order mark, split at CR LF,
  // LF and CR as 8-bit files are.
  void ParseUtf16(std::string_view bytes) {
    LineEnds ends(bytes, true);
    size_t start = 0;
    for (size_t i = ends.Next(0); i != std::string_view::npos; i = ends.Next(start)) {
      const bool crlf = bytes[i] == '\r' && i + 3 < bytes.size() && bytes[i + 2] == '\n' && bytes[i + 3] == 0;
      const size_t eol_length = crlf ? 4 : 2;
      lines_.push_back(ReadLine(bytes.substr(start, i - start), bytes.substr(i, eol_length), IniEncoding::kUtf16));
      start = i + eol_length;
    }
    // The last line keeps every byte after the last line end, an odd one too.
    if (start < bytes.size()) lines_.push_back(ReadLine(bytes.substr(start), "", IniEncoding::kUtf16));
  }

  IniLine NewLine(std::u16string_view text) const {
    return MakeLine(Encode(text, encoding_), Encode(u"\r\n", encoding_), encoding_);
  }

  void AppendLine(IniLine line) { InsertLine(lines_.size(), std::move(line)); }

  // A line inserted after a last line without a line end gives that line one.
  void InsertLine(size_t at, IniLine line) {
    if (at > 0 && lines_[at - 1].eol.empty()) {
      // An odd byte at the end of a UTF-16 file is no character; the line
      // end that now follows it must start on a character.
      if (encoding_ == IniEncoding::kUtf16 && lines_[at - 1].raw().size() % 2 != 0) lines_[at - 1].DropLastByte();
      lines_[at - 1].eol = Encode(u"\r\n", encoding_);
    }
    lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at), std::move(line));
  }

  std::shared_ptr<const std::string> bytes_;  // the file's bytes, which read lines refer to
  std::vector<IniLine> lines_;
  IniEncoding encoding_ = IniEncoding::kAnsi;
};

// ---------------------------------------------------------------------------
// Files and locking.

// Host path of the ini file a profile call names.
bool ResolveIniPath(LPCWSTR file_name, std::string& host, DWORD& error) {
  std::u16string name = file_name == nullptr ? std::u16string(u"win.ini") : std::u16string(standin::WideView(file_name));
  if (name.empty()) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (name.find_first_of(u"\\/:") == std::u16string::npos) {
    name = standin::WindowsDirectoryPath() + u"\\" + name;
  }
  return standin::MapWindowsPath(name, host, &error);
}

constexpr std::string_view kLockFolder = "objects/ini-locks";

std::string LockPathFor(const std::string& host) {
  // Paths that differ only in case name the same file, so they share a lock.
  // An ASCII path is folded as it stands.
  std::string folded = host;
  if (std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char& c : folded) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  } else {
    folded = standin::Utf16ToUtf8(standin::UpperCase(standin::Utf8ToUtf16(host)));
  }
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : folded) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.lock", static_cast<unsigned long long>(hash));
  return standin::MachineRoot() + "/" + std::string(kLockFolder) + name;
}

enum class LoadResult { kLoaded, kMissing, kUnreadable };

// ---------------------------------------------------------------------------
// The parsed copies of this process.
//
// Parsing is the costly part of a call, so each process keeps the documents
// of the files it used, with the bytes they were parsed from and the stamp
// of the file they came from (device, inode, size, modification and change
// times in nanoseconds). Every call still checks the file first (a change
// under the file's lock): a copy whose stamp matches is used as it is only
// when the file had settled before it was read, that is when its last change
// was long enough ago that a later change must give it a later time. A file
// changed more recently (a writer of this or another process, an editor, a
// file system with coarse times) may change again without its stamp showing
// it, so its bytes are read again and compared, and only different bytes are
// parsed again. Writers edit the current copy and write the whole file back
// under the lock, so no other process's change is lost.

// Files above this size are parsed on every call instead of being kept; the
// files kept hold at most kMaxCachedBytes together (their parsed lines take
// a few times that), the least recently used going first.
constexpr size_t kMaxCachedFileBytes = size_t{4} << 20;
constexpr size_t kMaxCachedBytes = size_t{16} << 20;
constexpr size_t kMaxCachedFiles = 32;
using standin::FileStamp;
using standin::NowNanoseconds;
using standin::StampOf;

struct CachedIni {
  std::string host;
  UINT code_page = 0;  // the ANSI code page the text was decoded with
  FileStamp stamp;
  bool settled = false;
  std::shared_ptr<const std::string> bytes;  // the file's bytes, shared with `doc` until it is edited
  IniDocument doc;
  uint64_t last_use = 0;
};

// Reads a regular file of at most kMaxIniFileBytes through one descriptor,
// with the stamp of what was read.
LoadResult ReadIniFile(const std::string& host, std::string& bytes, FileStamp& stamp) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? LoadResult::kMissing : LoadResult::kUnreadable;
  struct stat st {};
  LoadResult result = LoadResult::kUnreadable;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxIniFileBytes) {
    stamp = StampOf(st);
    bytes.clear();
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    result = LoadResult::kLoaded;
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || bytes.size() + static_cast<size_t>(n) > kMaxIniFileBytes) {
        result = LoadResult::kUnreadable;
        break;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return result;
}

// The document of one call: the kept copy, or one of its own for a missing
// file or one too large to keep.
struct LoadedIni {
  LoadResult result = LoadResult::kMissing;
  IniDocument* doc = nullptr;
  CachedIni* entry = nullptr;
  IniDocument own;
};

// Ini files found missing (a settings file not made yet), asked for again:
// answered without a look at the disk while no folder from the machine root
// down to the deepest one that would hold the file has had an entry made,
// removed or renamed, nor been moved or removed (file_watch.h), as whatever
// could make the path name a file, by any process, changes one of them.
standin::MissingAnswers& KeptMissingInis() {
  static auto* missing = new standin::MissingAnswers(64);
  return *missing;
}

class IniCache {
 public:
  // Every use holds the file's lock first, then this.
  std::mutex mutex;

  void Load(const std::string& host, LoadedIni& out) {
    out.doc = &out.own;
    out.entry = nullptr;
    const UINT code_page = GetACP();
    if (Trusted(host, out)) return;
    CachedIni* entry = Find(host);
    if (entry == nullptr && KeptMissingInis().Known(host)) {
      out.result = LoadResult::kMissing;
      return;
    }
    const int64_t now = NowNanoseconds();
    auto read = std::make_shared<std::string>();
    FileStamp stamp;
    out.result = ReadIniFile(host, *read, stamp);
    std::shared_ptr<const std::string> bytes = std::move(read);
    if (out.result != LoadResult::kLoaded) {
      Forget(host);
      if (out.result == LoadResult::kMissing) KeptMissingInis().Keep(host, standin::WatchWhileMissing(host));
      return;
    }
    if (bytes->size() > kMaxCachedFileBytes) {
      Forget(host);
      out.own = IniDocument::Parse(std::move(bytes));
      return;
    }
    if (entry == nullptr) entry = Add(host);
    if (entry->code_page != code_page || entry->bytes == nullptr || *entry->bytes != *bytes) {
      entry->doc = IniDocument::Parse(bytes);
      entry->bytes = std::move(bytes);
      entry->code_page = code_page;
    }
    entry->stamp = stamp;
    entry->settled = standin::StampSettled(stamp, now);
    Use(entry, out);
    KeepWithinBudget();
  }

  // Whether the kept copy of the file answers as it stands: the file had
  // settled when it was read and still has its stamp (and the ANSI code page
  // is still the one its text was decoded with).
  bool Trusted(const std::string& host, LoadedIni& out) {
    CachedIni* entry = Find(host);
    struct stat st {};
    if (entry == nullptr || !entry->settled || entry->code_page != GetACP() || stat(host.c_str(), &st) != 0 ||
        StampOf(st) != entry->stamp) {
      return false;
    }
    Use(entry, out);
    return true;
  }

  // After `bytes` (the serialised `out.doc`) replaced the file.
  void Written(const std::string& host, LoadedIni& out, std::string bytes) {
    struct stat st {};
    if (bytes.size() > kMaxCachedFileBytes || stat(host.c_str(), &st) != 0) {
      Forget(host);
      return;
    }
    CachedIni* entry = out.entry;
    if (entry == nullptr) {
      entry = Add(host);
      entry->doc = std::move(out.own);
      Use(entry, out);
    }
    entry->bytes = std::make_shared<const std::string>(std::move(bytes));
    entry->code_page = GetACP();
    entry->stamp = StampOf(st);
    entry->settled = false;  // changed just now
    KeepWithinBudget();
  }

  void Forget(const std::string& host) {
    std::erase_if(entries_, [&](const std::unique_ptr<CachedIni>& entry) { return entry->host == host; });
  }

  void Clear() { entries_.clear(); }

 private:
  CachedIni* Find(const std::string& host) {
    for (auto& entry : entries_) {
      if (entry->host == host) return entry.get();
    }
    return nullptr;
  }

  CachedIni* Add(const std::string& host) {
    if (entries_.size() >= kMaxCachedFiles) {
      auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a->last_use < b->last_use;
      });
      entries_.erase(oldest);
    }
    entries_.push_back(std::make_unique<CachedIni>());
    entries_.back()->host = host;
    return entries_.back().get();
  }

  // Drops the least recently used files until the rest fit; the file of the
  // current call, used last, stays.
  void KeepWithinBudget() {
    auto total = [&] {
      size_t sum = 0;
      for (const auto& entry : entries_) sum += entry->bytes != nullptr ? entry->bytes->size() : 0;
      return sum;
    };
    while (entries_.size() > 1 && total() > kMaxCachedBytes) {
      entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                      [](const auto& a, const auto& b) { return a->last_use < b->last_use; }));
    }
  }

  void Use(CachedIni* entry, LoadedIni& out) {
    entry->last_use = ++uses_;
    out.result = LoadResult::kLoaded;
    out.doc = &entry->doc;
    out.entry = entry;
  }

  std::vector<std::unique_ptr<CachedIni>> entries_;
  uint64_t uses_ = 0;
};

IniCache& Cache() {
  static auto* cache = new IniCache();
  return *cache;
}

void ResetIniCache() {
  std::lock_guard guard(Cache().mutex);
  KeptMissingInis().Clear();
  Cache().Clear();
}

[[maybe_unused]] const bool g_reset_registered = standin::RegisterResetHook(ResetIniCache);

DWORD WriteErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

bool ParentFolderExists(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  struct stat st {};
  return stat(host.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes the lock of the file a call names, mapped to `host`; false with the
// error when the name no longer maps to a path. The lock folder is made only
// when the lock cannot be opened without it. A file that did not exist may
// have been created meanwhile by another process with a different spelling,
// so its name is mapped again under the lock (every spelling shares one
// lock).
bool LockIni(LPCWSTR file_name, std::string& host, std::optional<standin::FileLock>& lock, DWORD& error) {
  lock.emplace(LockPathFor(host));
  if (!lock->held()) {
    standin::StateFolder(kLockFolder);
    lock.emplace(LockPathFor(host));
  }
  struct stat st {};
  return lstat(host.c_str(), &st) == 0 || ResolveIniPath(file_name, host, error);
}

// Answers `answer(doc, found, error)` from the file. Reads take no lock:
// every writer replaces the file whole, so a read sees one file written in
// full, and answers as of that look. A name
// that does not map to a path, a missing or an unreadable file give an empty
// document, `found` false and the error.
template <typename Answer>
auto ReadIni(LPCWSTR file_name, Answer answer) {
  // The path's folders and the kept file ask the change queue once.
  standin::QueueReadOnce once;
  std::string host;
  DWORD error = ERROR_SUCCESS;
  if (!ResolveIniPath(file_name, host, error)) return answer(IniDocument{}, false, error);
  std::lock_guard guard(Cache().mutex);
  LoadedIni loaded;
  Cache().Load(host, loaded);
  const bool found = loaded.result == LoadResult::kLoaded;
  return answer(*loaded.doc, found, found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
}

// Applies `edit` to the file's current document under its lock and writes
// the file back when the edit changed it. Sets the last error and returns
// FALSE on failure.
template <typename Edit>
BOOL ModifyIni(LPCWSTR file_name, Edit edit) {
  std::string host;
  DWORD error = ERROR_SUCCESS;
  std::optional<standin::FileLock> lock;
  if (!ResolveIniPath(file_name, host, error) || !LockIni(file_name, host, lock, error)) {
    SetLastError(error);
    return FALSE;
  }
  std::lock_guard guard(Cache().mutex);
  LoadedIni loaded;
  Cache().Load(host, loaded);
  if (loaded.result == LoadResult::kUnreadable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!edit(*loaded.doc)) return TRUE;
  // From here the kept copy differs from the file until the write succeeds.
  auto fail = [&](DWORD code) {
    Cache().Forget(host);
    SetLastError(code);
    return FALSE;
  };
  if (!ParentFolderExists(host)) return fail(ERROR_PATH_NOT_FOUND);
  std::string bytes = loaded.doc->Serialize();
  errno = 0;
  if (!standin::WriteFileAtomically(host, bytes.data(), bytes.size())) return fail(WriteErrorFromErrno(errno));
  Cache().Written(host, loaded, std::move(bytes));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Output buffers.

DWORD CopyString(std::u16string_view text, LPWSTR buffer, DWORD size) {
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

// A double-NUL list; one that does not fit is cut to size - 2 characters and
// still ends in two NULs. Empty names are left out: they would end the list.
DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buffer, DWORD size) {
  std::u16string content;
  for (const auto& item : items) {
    if (item.empty()) continue;
    content += item;
    content.push_back(0);
  }
  if (content.size() + 1 <= size) {
    std::copy_n(content.data(), content.size(), buffer);
    buffer[content.size()] = 0;
    if (content.empty() && size >= 2) buffer[1] = 0;
    return static_cast<DWORD>(content.size());
  }
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::copy_n(content.data(), size - 2, buffer);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

std::u16string_view StripQuotes(std::u16string_view value) {
  if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Windows' integer reading of a profile value: blanks, sign, then decimal
// digits or "0x" and hexadecimal digits; wraps modulo 2^32.
UINT ParseProfileInt(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    uint32_t digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (base == 16 && c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      break;
    }
    value = value * base + digit;
  }
  return negative ? 0u - value : value;
}

std::vector<std::u16string> ListFromDoubleNul(LPCWSTR list) {
  std::vector<std::u16string> out;
  while (*list != 0) {
    std::u16string_view item = standin::WideView(list);
    out.emplace_back(item);
    list += item.size() + 1;
  }
  return out;
}

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR buffer, DWORD size,
                               LPCWSTR file_name) {
  if (buffer == nullptr || size == 0) return 0;
  return ReadIni(file_name, [&](const IniDocument& doc, bool found, DWORD error) -> DWORD {
    if (section == nullptr) {
      SetLastError(found ? ERROR_SUCCESS : error);
      return CopyList(doc.SectionNames(), buffer, size);
    }
    std::u16string_view section_name = Trim(standin::WideView(section));
    std::u16string_view fallback = TrimEnd(standin::WideView(default_value));
    if (key == nullptr) {
      std::optional<std::vector<std::u16string>> keys = doc.KeyNames(section_name);
      if (keys && !keys->empty()) {
        SetLastError(ERROR_SUCCESS);
        return CopyList(*keys, buffer, size);
      }
      SetLastError(ERROR_FILE_NOT_FOUND);
      DWORD n = CopyString(fallback, buffer, size);
      if (n + 1 < size) buffer[n + 1] = 0;  // keep it a list
      return n;
    }
    std::u16string_view key_name = Trim(standin::WideView(key));
    const std::optional<std::u16string_view> value =
        key_name.empty() ? std::nullopt : doc.Value(section_name, key_name);
    if (!value) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return CopyString(fallback, buffer, size);
    }
    SetLastError(ERROR_SUCCESS);
    return CopyString(StripQuotes(*value), buffer, size);
  });
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT default_value, LPCWSTR file_name) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(default_value);
  return ReadIni(file_name, [&](const IniDocument& doc, bool, DWORD) -> UINT {
    std::u16string_view key_name = Trim(standin::WideView(key));
    const std::optional<std::u16string_view> value =
        key_name.empty() ? std::nullopt : doc.Value(Trim(standin::WideView(section)), key_name);
    if (!value) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return static_cast<UINT>(default_value);
    }
    SetLastError(ERROR_SUCCESS);
    return ParseProfileInt(StripQuotes(*value));
  });
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file_name) {
  // Flush: every write reaches the file before it returns, so nothing waits.
  if (section == nullptr && key == nullptr && value == nullptr) return TRUE;
  if (section == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string section_name(Trim(standin::WideView(section)));
  if (key == nullptr) {
    return ModifyIni(file_name, [&](IniDocument& doc) { return doc.DeleteSection(section_name); });
  }
  std::u16string key_name(Trim(standin::WideView(key)));
  if (value == nullptr) {
    return ModifyIni(file_name, [&](IniDocument& doc) { return doc.DeleteValue(section_name, key_name); });
  }
  std::u16string text(standin::WideView(value));
  return ModifyIni(file_name, [&](IniDocument& doc) { return doc.SetValue(section_name, key_name, text); });
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file_name) {
  if (buffer == nullptr || size == 0) return 0;
  return ReadIni(file_name, [&](const IniDocument& doc, bool found, DWORD error) -> DWORD {
    std::vector<std::u16string> lines;
    if (section != nullptr) lines = doc.SectionLines(Trim(standin::WideView(section)));
    SetLastError(found ? ERROR_SUCCESS : error);
    return CopyList(lines, buffer, size);
  });
}

BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR file_name) {
  if (section == nullptr && lines == nullptr) return TRUE;
  if (section == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string section_name(Trim(standin::WideView(section)));
  if (lines == nullptr) {
    return ModifyIni(file_name, [&](IniDocument& doc) { return doc.DeleteSection(section_name); });
  }
  std::vector<std::u16string> content = ListFromDoubleNul(lines);
  return ModifyIni(file_name, [&](IniDocument& doc) { return doc.ReplaceSection(section_name, content); });
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file_name) {
  if (buffer == nullptr || size == 0) return 0;
  return ReadIni(file_name, [&](const IniDocument& doc, bool found, DWORD error) -> DWORD {
    SetLastError(found ? ERROR_SUCCESS : error);
    return CopyList(doc.SectionNames(), buffer, size);
  });
}

}  // extern "C"

namespace standin {

void SetProfileSettleTime(int64_t nanoseconds) { SetFileSettleTime(nanoseconds); }

}  // namespace standin
