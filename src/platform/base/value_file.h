// Named typed values (registry values, printer data, spooler records) kept
// in a text file of the machine root: one line per value,
// "<name>\t<type>\t<hex bytes>", names percent-encoded. Names compare
// case-insensitively and keep their first spelling and their order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace standin {

struct StoredValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<uint8_t> data;
};

class TQDX_PLATFORM_API ValueMap {
 public:
  const StoredValue* Find(std::u16string_view name) const;
  void Set(std::u16string_view name, DWORD type, const void* data, size_t size);
  bool Erase(std::u16string_view name);
  const std::vector<StoredValue>& values() const { return values_; }
  bool empty() const { return values_.empty(); }

  // Convenience accessors for the spooler's records.
  void SetText(std::u16string_view name, std::u16string_view text);
  std::u16string Text(std::u16string_view name) const;
  void SetDword(std::u16string_view name, DWORD value);
  DWORD Dword(std::u16string_view name, DWORD fallback = 0) const;

  std::string Serialize() const;
  // Lines that do not parse are skipped, so a damaged file loses only them.
  static ValueMap Parse(const std::string& text);

 private:
  std::vector<StoredValue> values_;
};

// Loads a value file; a missing file gives an empty map. The process keeps
// the values of the files it read last, each under a watch set on the file
// before it was read, and answers from them while the path still names that
// file with the same stamp and its watch has heard of no change. A file below
// the machine root found missing is kept as missing while none of the
// folders that lead to it has had an entry made, removed or renamed.
TQDX_PLATFORM_API ValueMap LoadValueFile(const std::string& host_path);
// The same values shared, for a caller that only reads them.
// With `kept`, tells whether the values came from the copy kept (the file
// unchanged since it was kept, or kept as missing) rather than from reading
// the file now.
TQDX_PLATFORM_API std::shared_ptr<const ValueMap> ReadValueFile(const std::string& host_path,
                                                                bool* kept = nullptr);
// ReadValueFile for a caller whose own watches vouch that `host_path` still
// leads to the file it named when the copy was kept (a printer handle that
// keeps its printer's folder under watches): a kept copy whose watch has
// heard of no change is answered without a look at the file's stamp. The
// watch hears every write, truncation, rename, removal and change of links
// of the file; only a write through a shared memory mapping of it goes
// unheard, which the stand-in's own files never see (they are replaced
// whole by a rename).
TQDX_PLATFORM_API std::shared_ptr<const ValueMap> ReadWatchedValueFile(const std::string& host_path,
                                                                       bool* kept = nullptr);
TQDX_PLATFORM_API bool SaveValueFile(const std::string& host_path, const ValueMap& values);
// Writes the values as SaveValueFile does and keeps them as the process's
// copy of the file, for a caller that changes the file value by value (a
// read, a change, a write): the file written is read back once under a new
// watch, and the values are kept only when it still holds the bytes
// written, so that no change made by another process in between is hidden.
// The values kept may later be changed in place by SetValueInFile or
// EraseValueInFile once no reader holds them, so they are taken as a map
// made changeable.
TQDX_PLATFORM_API bool SaveAndKeepValueFile(const std::string& host_path, std::shared_ptr<ValueMap> values);

// How a change of one value of a value file went.
enum class ValueChange {
  kWritten,    // the file was rewritten with the change
  kUnchanged,  // the file already held the value (set) and was left as it is
  kMissing,    // no value has the name (erase); the file was left as it is
  kFailed,     // the file could not be written
};
// Sets one value of a value file, for a writer that holds the lock ordering
// the file's writers, and keeps the values as SaveAndKeepValueFile does. A
// value stored already under the name with the same type and bytes leaves
// the file untouched: its content is what the write would make, and its
// stamp, with every copy of it kept by this or another process, stays valid.
// The process's kept values are changed in place when no reader holds them,
// else copied.
TQDX_PLATFORM_API ValueChange SetValueInFile(const std::string& host_path, std::u16string_view name, DWORD type,
                                             const void* data, size_t size);
// Erases one value in the same way; kMissing when no value has the name.
TQDX_PLATFORM_API ValueChange EraseValueInFile(const std::string& host_path, std::u16string_view name);

// Percent-encodes the characters that a host file name or a value-file line
// cannot hold ("/", "\", "%", control characters); used for names of
// registry keys and printers on disk. A lone surrogate becomes the escaped
// bytes of its three-byte form ("%ed%a0%80" for U+D800), which no valid name
// encodes to, so DecodeName gives back every UTF-16 name unit for unit.
TQDX_PLATFORM_API std::string EncodeName(std::u16string_view name);
// EncodeName appended to `out`.
TQDX_PLATFORM_API void AppendEncodedName(std::string& out, std::u16string_view name);
TQDX_PLATFORM_API std::u16string DecodeName(std::string_view encoded);

}  // namespace standin
