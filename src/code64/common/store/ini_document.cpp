#include "code64/common/store/ini_document.h"

#include <algorithm>
#include <cstring>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/store/ini_buffer.h"

namespace {

constexpr char kUtf16Mark[] = "\xFF\xFE";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

// The bounds of `text` without the blanks around it.
void TrimmedExtent(std::u16string_view text, size_t* at, size_t* size) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  *at = first;
  *size = last - first;
}

std::u16string_view Trim(std::u16string_view text) {
  size_t at = 0;
  size_t size = 0;
  TrimmedExtent(text, &at, &size);
  return text.substr(at, size);
}

// Two names equal without case, as the profile calls compare them.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  bool ascii = true;
  for (size_t i = 0; i < a.size() && ascii; ++i) {
    const char16_t x = a[i];
    const char16_t y = b[i];
    if (x >= 0x80 || y >= 0x80) {
      ascii = false;
    } else if ((x >= u'a' && x <= u'z' ? x - 0x20 : x) != (y >= u'a' && y <= u'z' ? y - 0x20 : y)) {
      return false;
    }
  }
  if (ascii) return true;
  const std::u16string left(a);
  const std::u16string right(b);
  return lstrcmpiW(left.c_str(), right.c_str()) == 0;
}

// A section name as the driver's ini accesses pass it on: cut to
// MAX_PATH characters, "[" and "]" turned into ",".
std::u16string SectionNameOf(std::u16string_view name) {
  std::u16string text(name.substr(0, std::min<size_t>(name.size(), MAX_PATH)));
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  for (char16_t& c : text) {
    if (c == u'[' || c == u']') c = u',';
  }
  return text;
}

std::u16string_view StripQuotes(std::u16string_view value) {
  if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

void AppendUtf16(std::string* out, std::u16string_view text) {
  for (char16_t c : text) {
    out->push_back(static_cast<char>(c & 0xFF));
    out->push_back(static_cast<char>(c >> 8));
  }
}

bool EndsWithIni(const WCHAR* path) {
  const std::u16string_view name(path);
  if (name.size() < 4) return false;
  const std::u16string_view extension = name.substr(name.size() - 4);
  for (size_t i = 0; i < 4; ++i) {
    const char16_t c = extension[i] >= u'A' && extension[i] <= u'Z' ? extension[i] - u'A' + u'a' : extension[i];
    if (c != u".ini"[i]) return false;
  }
  return true;
}

}  // namespace

IniDocument::Line IniDocument::MakeLine(std::u16string text, std::u16string eol) {
  Line line;
  line.text = std::move(text);
  line.eol = std::move(eol);
  const std::u16string_view view(line.text);
  size_t at = 0;
  size_t size = 0;
  TrimmedExtent(view, &at, &size);
  const std::u16string_view body = view.substr(at, size);
  if (body.empty()) return line;
  if (body[0] == u';') {
    line.kind = Kind::kComment;
    return line;
  }
  if (const size_t close = body.rfind(u']'); body[0] == u'[' && close != std::u16string_view::npos) {
    line.kind = Kind::kSection;
    size_t name_at = 0;
    size_t name_size = 0;
    TrimmedExtent(body.substr(1, close - 1), &name_at, &name_size);
    line.name_at = static_cast<uint32_t>(at + 1 + name_at);
    line.name_size = static_cast<uint32_t>(name_size);
    return line;
  }
  if (const size_t equals = body.find(u'='); equals != std::u16string_view::npos) {
    line.kind = Kind::kEntry;
    size_t part_at = 0;
    size_t part_size = 0;
    TrimmedExtent(body.substr(0, equals), &part_at, &part_size);
    line.name_at = static_cast<uint32_t>(at + part_at);
    line.name_size = static_cast<uint32_t>(part_size);
    TrimmedExtent(body.substr(equals + 1), &part_at, &part_size);
    line.value_at = static_cast<uint32_t>(at + equals + 1 + part_at);
    line.value_size = static_cast<uint32_t>(part_size);
    return line;
  }
  line.kind = Kind::kOther;
  return line;
}

// The key sections are found under: the name with ASCII letters folded and
// every other character alike, so that names equal without case always
// share a key; SameName then tells them apart.
std::u16string IniDocument::FoldedKey(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) {
    if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - 0x20);
    } else if (c >= 0x80) {
      c = 0x80;
    }
  }
  return key;
}

void IniDocument::AddLine(Line line, Bounds bounds, bool* full) {
  if (line_count_ >= bounds.lines || (line.kind == Kind::kSection && sections_.size() >= bounds.sections)) {
    *full = true;
    return;
  }
  ++line_count_;
  if (line.kind == Kind::kSection) {
    const std::u16string key = FoldedKey(line.name());
    // The first section of a name is the one found; an entry of the index
    // names the first of its key, and later ones of another spelling are
    // looked for behind it.
    index_.try_emplace(key, sections_.size());
    sections_.push_back(Section{});
    sections_.back().lines.push_back(std::move(line));
    return;
  }
  if (sections_.empty()) {
    preamble_.push_back(std::move(line));
  } else {
    sections_.back().lines.push_back(std::move(line));
  }
}

bool IniDocument::Load(const WCHAR* path, Bounds bounds) {
  preamble_.clear();
  sections_.clear();
  index_.clear();
  line_count_ = 0;
  changed_ = false;
  std::string bytes;
  bool missing = false;
  if (!ReadIniFileBytes(path, &bytes, &missing)) return false;
  if (missing) {
    // A new ".ini" file starts as UTF-16LE, as the profile writes make it.
    utf16_ = path != nullptr && EndsWithIni(path);
    return true;
  }
  bool full = false;
  utf16_ = bytes.size() >= 2 && std::memcmp(bytes.data(), kUtf16Mark, 2) == 0;
  if (utf16_) {
    std::u16string text;
    text.reserve((bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    size_t start = 0;
    size_t i = 0;
    while (i < text.size() && !full) {
      const char16_t c = text[i];
      if (c == u'\r' || c == u'\n') {
        const size_t eol = (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        AddLine(MakeLine(text.substr(start, i - start), text.substr(i, eol)), bounds, &full);
        i += eol;
        start = i;
      } else {
        ++i;
      }
    }
    if (!full && start < text.size()) AddLine(MakeLine(text.substr(start), u""), bounds, &full);
    return true;
  }
  size_t start = 0;
  size_t i = 0;
  const auto add = [&](size_t end, size_t eol) {
    std::string raw = bytes.substr(start, end - start);
    Line line =
        MakeLine(CodePageToWide(CP_ACP, raw), CodePageToWide(CP_ACP, std::string_view(bytes).substr(end, eol)));
    line.raw = std::move(raw);
    AddLine(std::move(line), bounds, &full);
  };
  while (i < bytes.size() && !full) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      const size_t eol = (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      add(i, eol);
      i += eol;
      start = i;
    } else {
      ++i;
    }
  }
  if (!full && start < bytes.size()) add(bytes.size(), 0);
  return true;
}

const IniDocument::Section* IniDocument::FindSection(std::u16string_view name) const {
  const auto found = index_.find(FoldedKey(name));
  if (found == index_.end()) return nullptr;
  // The first section of the key is the one for a name of ASCII text; a
  // name that differs from it only in other characters lies further on.
  for (size_t i = found->second; i < sections_.size(); ++i) {
    if (SameName(sections_[i].lines.front().name(), name)) return &sections_[i];
  }
  return nullptr;
}

IniDocument::Section* IniDocument::FindSection(std::u16string_view name) {
  return const_cast<Section*>(static_cast<const IniDocument*>(this)->FindSection(name));
}

bool IniDocument::Read(std::u16string_view section, std::u16string_view key, std::u16string* value,
                       size_t capacity) const {
  value->clear();
  const Section* found = FindSection(Trim(SectionNameOf(section)));
  if (found == nullptr || capacity == 0) return false;
  const Line* line = FindEntry(*found, Trim(key));
  if (line == nullptr) return false;
  std::u16string_view text = StripQuotes(line->value());
  // The profile read hands out a terminated text: a NUL ends it.
  text = text.substr(0, std::min(text.find(u'\0'), capacity - 1));
  value->assign(text);
  return true;
}

DWORD IniDocument::ReadString(const WCHAR* section, const WCHAR* key, const WCHAR* default_value, WCHAR* buffer,
                              DWORD size) const {
  if (buffer == nullptr || size == 0) return 0;
  // The profile read: the value (quotes dropped) or else the default (its
  // trailing blanks dropped), cut to size - 1 characters, a NUL in it
  // copied as it stands.
  std::u16string_view text;
  const std::u16string_view name = Trim(key != nullptr ? std::u16string_view(key) : std::u16string_view());
  const Section* found = section != nullptr && !name.empty() ? FindSection(Trim(SectionNameOf(section))) : nullptr;
  const Line* line = found != nullptr ? FindEntry(*found, name) : nullptr;
  if (line != nullptr) {
    text = StripQuotes(line->value());
  } else if (default_value != nullptr) {
    text = default_value;
    size_t at = 0;
    size_t length = 0;
    TrimmedExtent(text, &at, &length);
    text = text.substr(0, at + length);
  }
  const size_t copied = std::min<size_t>(text.size(), size - 1);
  std::copy_n(text.data(), copied, buffer);
  buffer[copied] = 0;
  return static_cast<DWORD>(copied);
}

IniReadPass::IniReadPass(const WCHAR* path) : path_(path) {}

DWORD IniReadPass::ReadString(const WCHAR* section, const WCHAR* key, const WCHAR* default_value, WCHAR* buffer,
                              DWORD size) {
  if (!loaded_ || loaded_at_ != IniWriteCount() || loaded_path_ != std::u16string_view(path_ != nullptr ? path_ : u"")) {
    loaded_at_ = IniWriteCount();
    loaded_path_ = path_ != nullptr ? path_ : u"";
    loaded_ = true;
    usable_ = document_.Load(path_);
  }
  // A null section or key asks the profile call for a list, which the
  // document does not answer.
  if (!usable_ || section == nullptr || key == nullptr) {
    return ReadIniString(section, key, default_value, buffer, size, path_);
  }
  return document_.ReadString(section, key, default_value, buffer, size);
}

const IniDocument::Line* IniDocument::FindEntry(const Section& section, std::u16string_view key, size_t* at) {
  const std::vector<Line>& lines = section.lines;
  if (!section.indexed) {
    section.keys.clear();
    for (size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].kind == Kind::kEntry) section.keys.try_emplace(FoldedKey(lines[i].name()), i);
    }
    section.indexed = true;
  }
  const auto found = section.keys.find(FoldedKey(key));
  if (found == section.keys.end()) return nullptr;
  // The first entry of the folded key is the one for a key of ASCII text;
  // one that differs from it only in other characters lies further on.
  for (size_t i = found->second; i < lines.size(); ++i) {
    if (lines[i].kind == Kind::kEntry && SameName(lines[i].name(), key)) {
      if (at != nullptr) *at = i;
      return &lines[i];
    }
  }
  return nullptr;
}

// An 8-bit document that must hold a character its code page lacks
// becomes UTF-16LE, every line keeping its text.
void IniDocument::HoldText(std::u16string_view text) {
  if (!utf16_ && !FitsAnsiCodePage(text)) utf16_ = true;
}

IniDocument::Line* IniDocument::LastLine() {
  if (!sections_.empty()) return &sections_.back().lines.back();
  return preamble_.empty() ? nullptr : &preamble_.back();
}

IniDocument::Line IniDocument::NewLine(std::u16string text) {
  Line line = MakeLine(std::move(text), u"\r\n");
  line.edited = true;
  return line;
}

// The line's own bytes stay as they were: only the line end is added.
void IniDocument::EndLine(Line* line) {
  if (line != nullptr && line->eol.empty()) line->eol = u"\r\n";
}

// A line added after a last line without a line end gives that line one.
void IniDocument::EndLastLine() { EndLine(LastLine()); }

void IniDocument::AppendSection(const std::u16string& name) {
  EndLastLine();
  index_.try_emplace(FoldedKey(name), sections_.size());
  sections_.push_back(Section{});
  sections_.back().lines.push_back(NewLine(u"[" + name + u"]"));
}

void IniDocument::IndexSections() {
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) index_.try_emplace(FoldedKey(sections_[i].lines.front().name()), i);
}

void IniDocument::Write(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  const std::u16string section_name(Trim(SectionNameOf(section)));
  const std::u16string key_name(Trim(key));
  if (section_name.empty()) return;
  HoldText(section_name);
  HoldText(key_name);
  HoldText(value);
  const std::u16string entry = key_name + u"=" + std::u16string(value);
  Section* found = FindSection(section_name);
  if (found == nullptr) {
    changed_ = true;
    AppendSection(section_name);
    sections_.back().lines.push_back(NewLine(entry));
    return;
  }
  std::vector<Line>& lines = found->lines;
  size_t at = 0;
  if (FindEntry(*found, key_name, &at) != nullptr) {
    // In place, the key spelled as it was.
    Line& line = lines[at];
    if (line.value() == Trim(value)) return;
    changed_ = true;
    std::u16string eol = line.eol;
    Line replaced = MakeLine(std::u16string(line.name()) + u"=" + std::u16string(value), std::move(eol));
    replaced.edited = true;
    line = std::move(replaced);
    return;
  }
  // After the section's last non-blank line.
  changed_ = true;
  at = lines.size();
  while (at > 1 && lines[at - 1].kind == Kind::kBlank) --at;
  EndLine(&lines[at - 1]);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), NewLine(entry));
  found->keys.try_emplace(FoldedKey(lines[at].name()), at);
}

void IniDocument::RemoveSection(std::u16string_view section) {
  const Section* found = FindSection(Trim(SectionNameOf(section)));
  if (found == nullptr) return;
  changed_ = true;
  sections_.erase(sections_.begin() + (found - sections_.data()));
  IndexSections();
}

void IniDocument::ReplaceSection(std::u16string_view section, const std::vector<std::u16string>& lines) {
  const std::u16string section_name(Trim(SectionNameOf(section)));
  if (section_name.empty()) return;
  HoldText(section_name);
  for (const std::u16string& text : lines) HoldText(text);
  changed_ = true;
  Section* found = FindSection(section_name);
  if (found == nullptr) {
    AppendSection(section_name);
    found = &sections_.back();
  }
  // The old lines up to the last non-blank one give way to the new ones.
  std::vector<Line>& kept = found->lines;
  size_t end = kept.size();
  while (end > 1 && kept[end - 1].kind == Kind::kBlank) --end;
  std::vector<Line> replaced;
  replaced.reserve(kept.size() - end + lines.size() + 1);
  replaced.push_back(std::move(kept.front()));
  if (!lines.empty()) EndLine(&replaced.front());
  for (const std::u16string& text : lines) replaced.push_back(NewLine(text));
  for (size_t i = end; i < kept.size(); ++i) replaced.push_back(std::move(kept[i]));
  kept = std::move(replaced);
  found->indexed = false;
}

bool IniDocument::Save(const WCHAR* path) const {
  if (!changed_) return true;
  std::string bytes;
  const auto each_line = [this](auto&& put) {
    for (const Line& line : preamble_) put(line);
    for (const Section& section : sections_) {
      for (const Line& line : section.lines) put(line);
    }
  };
  if (utf16_) {
    bytes.append(kUtf16Mark, 2);
    each_line([&bytes](const Line& line) {
      AppendUtf16(&bytes, line.text);
      AppendUtf16(&bytes, line.eol);
    });
  } else {
    each_line([&bytes](const Line& line) {
      if (line.edited) {
        bytes += WideToCodePage(CP_ACP, line.text);
      } else {
        bytes += line.raw;
      }
      bytes += WideToCodePage(CP_ACP, line.eol);
    });
  }
  if (bytes.size() > kMaxIniFileSize) return false;
  return ReplaceIniFileBytes(path, bytes);
}

bool CopyIniSection(const WCHAR* source, const WCHAR* source_section, IniDocument& destination,
                    std::u16string_view destination_section, DWORD initial_chars) {
  std::vector<std::u16string> lines;
  if (!ReadIniSectionLines(source, source_section, initial_chars, &lines)) return false;
  if (!lines.empty()) destination.ReplaceSection(destination_section, lines);
  return true;
}
