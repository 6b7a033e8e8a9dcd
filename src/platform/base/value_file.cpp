#include "platform/base/value_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/file_lock.h"
#include "platform/base/file_stamp.h"
#include "platform/base/file_watch.h"
#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"

namespace standin {
namespace {

constexpr char kHex[] = "0123456789abcdef";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Appends UTF-8 bytes, escaping those a host file name or a value-file line
// cannot hold.
void AppendEscapedByte(std::string& out, unsigned char c) {
  if (c < 0x20 || c == '/' || c == '\\' || c == '%' || c == 0x7F) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

void AppendEscaped(std::string& out, std::string_view utf8) {
  for (char ch : utf8) AppendEscapedByte(out, static_cast<unsigned char>(ch));
}

// A lone surrogate in its three-byte form (ED A0..BF 80..BF), every byte
// escaped. Valid text never escapes a byte above 0x7F, so no valid name
// encodes to these escapes, and the name comes back unit for unit.
void AppendLoneSurrogate(std::string& out, char16_t unit) {
  const unsigned char bytes[] = {0xED, static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F)),
                                 static_cast<unsigned char>(0x80 | (unit & 0x3F))};
  for (unsigned char c : bytes) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
}

// UTF-8 that may hold three-byte surrogates -> UTF-16, each such sequence
// becoming its surrogate unit (a following low surrogate makes it a pair).
std::u16string DecodeNameBytes(std::string_view bytes) {
  std::u16string out;
  size_t run = 0;
  for (size_t i = 0; i + 2 < bytes.size();) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
    if (b0 == 0xED && (b1 & 0xE0) == 0xA0 && (b2 & 0xC0) == 0x80) {
      out += Utf8ToUtf16(bytes.substr(run, i - run));
      out.push_back(static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F)));
      i += 3;
      run = i;
    } else {
      ++i;
    }
  }
  out += Utf8ToUtf16(bytes.substr(run));
  return out;
}

}  // namespace

std::string EncodeName(std::u16string_view name) {
  std::string out;
  out.reserve(name.size());
  AppendEncodedName(out, name);
  return out;
}

void AppendEncodedName(std::string& out, std::u16string_view name) {
  if (std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; })) {
    // ASCII is its own UTF-8: no conversion needed (value files hold many
    // such names, written on every change).
    for (char16_t c : name) AppendEscapedByte(out, static_cast<unsigned char>(c));
    return;
  }
  size_t run = 0;  // start of the well-formed text not yet written
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (IsHighSurrogate(c) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
      ++i;  // a pair: part of the run
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendEscaped(out, Utf16ToUtf8(name.substr(run, i - run)));
      AppendLoneSurrogate(out, c);
      run = i + 1;
    }
  }
  AppendEscaped(out, Utf16ToUtf8(name.substr(run)));
}

std::u16string DecodeName(std::string_view encoded) {
  std::string bytes;
  bytes.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      int hi = HexDigit(encoded[i + 1]);
      int lo = HexDigit(encoded[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(encoded[i]);
  }
  return DecodeNameBytes(bytes);
}

const StoredValue* ValueMap::Find(std::u16string_view name) const {
  for (const auto& value : values_) {
    if (EqualsNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

void ValueMap::Set(std::u16string_view name, DWORD type, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (auto& value : values_) {
    if (EqualsNoCase(value.name, name)) {
      value.type = type;
      value.data.assign(bytes, bytes + size);
      return;
    }
  }
  values_.push_back(StoredValue{std::u16string(name), type, std::vector<uint8_t>(bytes, bytes + size)});
}

bool ValueMap::Erase(std::u16string_view name) {
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (EqualsNoCase(it->name, name)) {
      values_.erase(it);
      return true;
    }
  }
  return false;
}

void ValueMap::SetText(std::u16string_view name, std::u16string_view text) {
  std::u16string terminated(text);
  terminated.push_back(0);
  Set(name, 1 /* REG_SZ */, terminated.data(), terminated.size() * sizeof(char16_t));
}

std::u16string ValueMap::Text(std::u16string_view name) const {
  const StoredValue* value = Find(name);
  if (value == nullptr) return {};
  std::u16string text(value->data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), value->data.data(), text.size() * 2);
  size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

void ValueMap::SetDword(std::u16string_view name, DWORD value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Set(name, 4 /* REG_DWORD */, bytes, sizeof bytes);
}

DWORD ValueMap::Dword(std::u16string_view name, DWORD fallback) const {
  const StoredValue* value = Find(name);
  if (value == nullptr || value->data.size() < 4) return fallback;
  const uint8_t* b = value->data.data();
  return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
         (static_cast<DWORD>(b[3]) << 24);
}

std::string ValueMap::Serialize() const {
  std::string out;
  size_t estimate = 0;
  for (const auto& value : values_) estimate += value.name.size() + 14 + value.data.size() * 2;
  out.reserve(estimate);
  for (const auto& value : values_) {
    AppendEncodedName(out, value.name);
    out += '\t';
    out += std::to_string(value.type);
    out += '\t';
    // The bytes as hex, written in place: the data is most of the file.
    const size_t at = out.size();
    out.resize(at + value.data.size() * 2 + 1);
    char* p = out.data() + at;
    for (uint8_t b : value.data) {
      *p++ = kHex[b >> 4];
      *p++ = kHex[b & 15];
    }
    *p = '\n';
  }
  return out;
}

ValueMap ValueMap::Parse(const std::string& text) {
  ValueMap map;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) continue;
    size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    std::string_view type_text = line.substr(tab1 + 1, tab2 - tab1 - 1);
    std::string_view hex = line.substr(tab2 + 1);
    if (type_text.empty() || type_text.size() > 10 || hex.size() % 2 != 0) continue;
    uint64_t type = 0;
    bool ok = true;
    for (char c : type_text) {
      if (c < '0' || c > '9') ok = false;
      type = type * 10 + static_cast<uint64_t>(c - '0');
    }
    std::vector<uint8_t> data;
    data.reserve(hex.size() / 2);
    for (size_t i = 0; ok && i < hex.size(); i += 2) {
      int hi = HexDigit(hex[i]);
      int lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) ok = false;
      data.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    if (!ok || type > 0xFFFFFFFFu) continue;
    std::u16string name = DecodeName(line.substr(0, tab1));
    map.Set(name, static_cast<DWORD>(type), data.data(), data.size());
  }
  return map;
}

namespace {

// Value files read last, oldest first, with the stamp each file had when it
// was read and the watch set on it then.
constexpr size_t kValueFilesKept = 32;
// A larger file is read every time, so that the kept values stay small.
constexpr size_t kMaxKeptValueFileBytes = 1u << 20;
// Bound on a value file read at all.
constexpr size_t kMaxValueFileBytes = size_t{1} << 30;

struct KeptValues {
  std::string path;
  FileStamp stamp;
  FileWatch watch;
  std::shared_ptr<const ValueMap> values;
};

std::mutex g_kept_values_mutex;

// Never freed, so that calls made while the process ends still find it.
std::vector<KeptValues>& KeptValueFiles() {
  static auto* kept = new std::vector<KeptValues>();
  return *kept;
}

void DropKept(std::vector<KeptValues>& kept, std::vector<KeptValues>::iterator it) {
  DropFileWatch(it->watch);
  kept.erase(it);
}

// Value files found missing (a registry key without values, a printer
// without data), asked for again: answered without a look at the disk while
// no folder from the machine root down to the file's folder has had an entry
// made, removed or renamed, nor been moved or removed (file_watch.h), as
// whatever could make the path name a file, by any process, changes one of
// them. Only files below the root are kept (WatchWhileMissing).
MissingAnswers& KeptMissingValueFiles() {
  static auto* missing = new MissingAnswers(64);
  return *missing;
}

// Called right after `host_path` was found missing: the folders are watched
// first, then the path is looked at once more, so that no file made between
// the two looks is missed.
void RememberMissing(const std::string& host_path) {
  KeptMissingValueFiles().Keep(host_path, WatchWhileMissing(host_path));
}

void ForgetKeptValueFiles() {
  KeptMissingValueFiles().Clear();
  std::lock_guard lock(g_kept_values_mutex);
  auto& kept = KeptValueFiles();
  while (!kept.empty()) DropKept(kept, kept.begin());
}

[[maybe_unused]] const bool g_reset_registered = RegisterResetHook(ForgetKeptValueFiles);

// Keeps `values` as what the file held when `watch` was set and `opened`
// was taken; a copy kept before for the same path goes. Caller holds
// g_kept_values_mutex.
void KeepLocked(const std::string& host_path, const struct stat& opened, FileWatch watch,
                std::shared_ptr<const ValueMap> values) {
  auto& kept = KeptValueFiles();
  auto it = std::find_if(kept.begin(), kept.end(), [&](const KeptValues& k) { return k.path == host_path; });
  if (it != kept.end()) DropKept(kept, it);
  if (kept.size() >= kValueFilesKept) DropKept(kept, kept.begin());
  kept.push_back(KeptValues{host_path, StampOf(opened), watch, std::move(values)});
}

}  // namespace

namespace {

// ReadValueFile; with `watch_vouches`, a kept copy whose watch is quiet is
// answered without the file's stamp (ReadWatchedValueFile).
std::shared_ptr<const ValueMap> ReadKeptOrFile(const std::string& host_path, bool* kept_copy, bool watch_vouches) {
  static const auto empty = std::make_shared<const ValueMap>();
  if (kept_copy != nullptr) *kept_copy = false;
  std::lock_guard lock(g_kept_values_mutex);
  auto& kept = KeptValueFiles();
  auto it = std::find_if(kept.begin(), kept.end(), [&](const KeptValues& k) { return k.path == host_path; });
  if (watch_vouches && it != kept.end() && IsQuiet(it->watch)) {
    if (kept_copy != nullptr) *kept_copy = true;
    return it->values;
  }
  if (it == kept.end() && KeptMissingValueFiles().Known(host_path)) {
    if (kept_copy != nullptr) *kept_copy = true;
    return empty;
  }
  struct stat now {};
  if (stat(host_path.c_str(), &now) != 0) {
    const bool missing = errno == ENOENT;
    if (it != kept.end()) DropKept(kept, it);
    if (missing) RememberMissing(host_path);
    return empty;
  }
  if (it != kept.end()) {
    if (it->stamp == StampOf(now) && IsQuiet(it->watch)) {
      if (kept_copy != nullptr) *kept_copy = true;
      return it->values;
    }
    DropKept(kept, it);
  }
  std::string text;
  struct stat opened {};
  FileWatch watch;
  if (!ReadWatchedFile(host_path, kMaxValueFileBytes, text, opened, watch)) return empty;
  // Made changeable, so that a writer that holds the only other reference
  // may change it in place (ForChange).
  std::shared_ptr<const ValueMap> values = std::make_shared<ValueMap>(ValueMap::Parse(text));
  if (watch.watch < 0 || text.size() > kMaxKeptValueFileBytes) {
    DropFileWatch(watch);
    return values;
  }
  KeepLocked(host_path, opened, watch, values);
  return values;
}

}  // namespace

std::shared_ptr<const ValueMap> ReadValueFile(const std::string& host_path, bool* kept_copy) {
  return ReadKeptOrFile(host_path, kept_copy, false);
}

std::shared_ptr<const ValueMap> ReadWatchedValueFile(const std::string& host_path, bool* kept_copy) {
  return ReadKeptOrFile(host_path, kept_copy, true);
}

ValueMap LoadValueFile(const std::string& host_path) { return *ReadValueFile(host_path); }

bool SaveValueFile(const std::string& host_path, const ValueMap& values) {
  std::string text = values.Serialize();
  return WriteFileAtomically(host_path, text.data(), text.size());
}

bool SaveAndKeepValueFile(const std::string& host_path, std::shared_ptr<ValueMap> values) {
  const std::string text = values->Serialize();
  {
    // The copy kept so far no longer tells what the file holds, whether the
    // write succeeds or not.
    std::lock_guard lock(g_kept_values_mutex);
    auto& kept = KeptValueFiles();
    auto it = std::find_if(kept.begin(), kept.end(), [&](const KeptValues& k) { return k.path == host_path; });
    if (it != kept.end()) DropKept(kept, it);
  }
  if (!WriteFileAtomically(host_path, text.data(), text.size())) return false;
  if (text.size() > kMaxKeptValueFileBytes) return true;
  // Read back under a watch set first: bytes equal to those written prove
  // that the values are what the file held once the watch was set, however
  // another process changed it after the rename; a later change is heard.
  std::string written;
  struct stat opened {};
  FileWatch watch;
  if (!ReadWatchedFile(host_path, text.size(), written, opened, watch)) return true;
  if (watch.watch < 0 || written != text) {
    DropFileWatch(watch);
    return true;
  }
  std::lock_guard lock(g_kept_values_mutex);
  KeepLocked(host_path, opened, watch, std::move(values));
  return true;
}

namespace {

// The values `current` (read from the file) ready for a change: the map
// itself when no one but the process's kept copy of the file held it (that
// copy goes, as the file is about to change), else a copy of it. Every map
// kept or read is made changeable (ReadValueFile, SaveAndKeepValueFile);
// the shared empty map is always held by its own reference as well, so it
// is copied.
std::shared_ptr<ValueMap> ForChange(const std::string& host_path, std::shared_ptr<const ValueMap> current) {
  {
    std::lock_guard lock(g_kept_values_mutex);
    auto& kept = KeptValueFiles();
    auto it = std::find_if(kept.begin(), kept.end(), [&](const KeptValues& k) { return k.path == host_path; });
    if (it != kept.end() && it->values == current) DropKept(kept, it);
    // No other reference can be taken now: maps are handed out only from
    // the kept copies, under this lock.
    if (current.use_count() == 1) return std::const_pointer_cast<ValueMap>(std::move(current));
  }
  return std::make_shared<ValueMap>(*current);
}

bool SameValue(const StoredValue& stored, DWORD type, const void* data, size_t size) {
  return stored.type == type && stored.data.size() == size &&
         (size == 0 || std::memcmp(stored.data.data(), data, size) == 0);
}

}  // namespace

ValueChange SetValueInFile(const std::string& host_path, std::u16string_view name, DWORD type, const void* data,
                           size_t size) {
  std::shared_ptr<const ValueMap> current = ReadValueFile(host_path);
  if (const StoredValue* stored = current->Find(name); stored != nullptr && SameValue(*stored, type, data, size)) {
    return ValueChange::kUnchanged;
  }
  std::shared_ptr<ValueMap> values = ForChange(host_path, std::move(current));
  values->Set(name, type, data, size);
  return SaveAndKeepValueFile(host_path, std::move(values)) ? ValueChange::kWritten : ValueChange::kFailed;
}

ValueChange EraseValueInFile(const std::string& host_path, std::u16string_view name) {
  std::shared_ptr<const ValueMap> current = ReadValueFile(host_path);
  if (current->Find(name) == nullptr) return ValueChange::kMissing;
  std::shared_ptr<ValueMap> values = ForChange(host_path, std::move(current));
  values->Erase(name);
  return SaveAndKeepValueFile(host_path, std::move(values)) ? ValueChange::kWritten : ValueChange::kFailed;
}

}  // namespace standin
