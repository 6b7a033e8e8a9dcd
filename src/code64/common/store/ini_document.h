// An ini file edited in memory: read once, looked up and changed exactly as
// the profile calls read and write it, and written back in one rewrite. A
// copy of hundreds of values between two settings inis (the stored lists of
// a downloaded configuration) then costs one read of each file and one
// write of the target, where a profile write per value rewrites the whole
// file for every value.
//
// The text is read as the profile calls read it: lines end with CR LF, LF or
// CR; a line whose text (blanks trimmed) begins with "[" and holds a "]" is
// a section header, one that holds "=" an entry, one that begins with ";" a
// comment. Section names and keys compare without case and without the
// blanks around them; the first section and the first entry of a name
// count. A value reads with its surrounding blanks and matching quotes
// dropped. A write changes the entry in place, adds a missing key after the
// section's last non-blank line, and a missing section at the end of the
// file; every other line keeps its bytes.
//
// A file that begins with the UTF-16LE byte-order mark stays UTF-16LE; an
// 8-bit file (ANSI code page) stays 8-bit until a write needs a character
// the code page lacks, and is then written whole as UTF-16LE. A missing
// ".ini" file is written as UTF-16LE, as CreateUnicodeIniFile makes it.
//
// Nothing here takes DriverMutex: the callers hold it for the whole
// read-modify-write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win32.h"

// What a load takes of a file: every line of a file that is written back;
// for a file only read (one that came from outside), the first sections and
// lines up to these bounds, the rest ignored.
struct IniDocumentBounds {
  size_t sections = SIZE_MAX;
  size_t lines = SIZE_MAX;
};

class IniDocument {
 public:
  using Bounds = IniDocumentBounds;

  IniDocument() = default;
  IniDocument(const IniDocument&) = delete;
  IniDocument& operator=(const IniDocument&) = delete;

  // Reads the file whole. A missing file (or folder) is an empty document;
  // false when the file exists but cannot be read whole or is larger than
  // kMaxIniFileSize.
  bool Load(const WCHAR* path, Bounds bounds = Bounds());

  // The value of the key as GetPrivateProfileString reads it into a buffer
  // of `capacity` characters (cut to capacity - 1); false, leaving *value
  // empty, when the section or key is missing.
  bool Read(std::u16string_view section, std::u16string_view key, std::u16string* value,
            size_t capacity = 4096) const;

  // The key's text exactly as ReadIniString(section, key, default_value,
  // buffer, size, file) answers it from the file as loaded: the value, or
  // the default when the section or key is missing, cut to size - 1
  // characters and terminated; its length. The section and key must not be
  // null (the profile call would list names instead).
  DWORD ReadString(const WCHAR* section, const WCHAR* key, const WCHAR* default_value, WCHAR* buffer,
                   DWORD size) const;

  // Sets the key as WritePrivateProfileString does; the section name is
  // cut to MAX_PATH characters and its "[" and "]" turned into ",", as
  // every ini access of the driver names sections (so do the calls below).
  void Write(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // Removes the section as WritePrivateProfileString with no key does: the
  // first section of the name, its header and every line up to the next
  // header.
  void RemoveSection(std::u16string_view section);
  // Puts the lines in place of the section's lines as
  // WritePrivateProfileSection does: blank lines that end the section
  // stay; a missing section is added at the end of the file. The lines are
  // entries or other texts as GetPrivateProfileSection reports them (no
  // section header, no line end among them).
  void ReplaceSection(std::u16string_view section, const std::vector<std::u16string>& lines);

  bool changed() const { return changed_; }
  size_t section_count() const { return sections_.size(); }

  // Writes the document back in one rewrite when it changed (a temporary
  // file beside the file replaces it). True when nothing needed writing or
  // the write succeeded; false, leaving the file as it was, when the text
  // would exceed kMaxIniFileSize or a step fails.
  bool Save(const WCHAR* path) const;

 private:
  enum class Kind : uint8_t { kBlank, kComment, kSection, kEntry, kOther };
  struct Line {
    std::string raw;       // the line's bytes in an 8-bit file, as read
    std::u16string text;   // the line's text
    std::u16string eol;    // CR LF, LF, CR, or empty for a last line without one
    Kind kind = Kind::kBlank;
    uint32_t name_at = 0;  // the trimmed name (section or key) in `text`
    uint32_t name_size = 0;
    uint32_t value_at = 0;  // the trimmed value of an entry in `text`
    uint32_t value_size = 0;
    bool edited = false;   // text no longer matches raw
    std::u16string_view name() const { return std::u16string_view(text).substr(name_at, name_size); }
    std::u16string_view value() const { return std::u16string_view(text).substr(value_at, value_size); }
  };
  // A section: its header line and the lines up to the next header.
  // A section: its header line and the lines up to the next header, with
  // its entries indexed by their key, folded, once a lookup needs them (the
  // first entry of a key counts). A key that is added goes in at the
  // section's last non-blank line, so that only blank lines move and the
  // index stays right; a section replaced whole is indexed again.
  struct Section {
    std::vector<Line> lines;
    mutable std::unordered_map<std::u16string, size_t> keys;
    mutable bool indexed = false;
  };

  static Line MakeLine(std::u16string text, std::u16string eol);
  // A line a write adds or changes, ended with CR LF.
  static Line NewLine(std::u16string text);
  static std::u16string FoldedKey(std::u16string_view name);
  void AddLine(Line line, Bounds bounds, bool* full);
  const Section* FindSection(std::u16string_view name) const;
  Section* FindSection(std::u16string_view name);
  void IndexSections();
  // The entry line of the key in the section; none when it is missing.
  static const Line* FindEntry(const Section& section, std::u16string_view key, size_t* at = nullptr);
  // Gives the line before a line added behind it a line end, when it has none.
  static void EndLine(Line* line);
  void EndLastLine();
  void AppendSection(const std::u16string& name);
  void HoldText(std::u16string_view text);
  Line* LastLine();

  std::vector<Line> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  // The sections by their name, folded; the first of a name counts.
  std::unordered_map<std::u16string, size_t> index_;
  size_t line_count_ = 0;
  bool utf16_ = false;
  bool changed_ = false;
};

// The profile reads of one pass over an ini file (a load of the stored
// fields, which reads hundreds of keys): the file is read into a document
// at the first read and again only after the driver has written an ini
// since (IniWriteCount), so each key reads as its own profile read at that
// point would, without mapping and looking at the file once per key. A file
// the document cannot load (unreadable, larger than kMaxIniFileSize) is read
// key by key with ReadIniString. The path must outlive the pass; when the
// text it points at changes, the file it names now is read.
class IniReadPass {
 public:
  explicit IniReadPass(const WCHAR* path);
  IniReadPass(const IniReadPass&) = delete;
  IniReadPass& operator=(const IniReadPass&) = delete;

  const WCHAR* path() const { return path_; }
  // ReadIniString(section, key, default_value, buffer, size, path()).
  DWORD ReadString(const WCHAR* section, const WCHAR* key, const WCHAR* default_value, WCHAR* buffer, DWORD size);

 private:
  const WCHAR* path_;
  IniDocument document_;
  std::u16string loaded_path_;
  uint64_t loaded_at_ = 0;
  bool loaded_ = false;
  bool usable_ = false;
};

// CopyIniSection into a document held in memory: the section of `source`,
// read as ReadIniSectionLines reads it, takes the place of the document's
// section (ReplaceSection). An empty or missing source section leaves the
// document as it is (true); false when the section cannot be read whole.
bool CopyIniSection(const WCHAR* source, const WCHAR* source_section, IniDocument& destination,
                    std::u16string_view destination_section, DWORD initial_chars);
