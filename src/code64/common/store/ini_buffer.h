// The in-memory ini of the setting-file transfer: a whole ini file read once
// into memory and scanned here, and a section built in a memory buffer that
// is written back in front of the file's other sections in one rewrite.
//
// Files are 8-bit text in the ANSI code page, or UTF-16LE when they begin
// with its byte-order mark (as the driver's own ini files do). Loaded text
// is UTF-8 either way, so section names, keys and values outside the code
// page survive; a file that must hold such a name or value is written as
// UTF-16LE, while an 8-bit file that can stay 8-bit keeps its encoding.
//
// Text structure: a line ends with LF (a CR before it belongs to the line);
// a section header is a line that begins with "["; an entry is a line that
// begins with its key immediately followed by "=". Section names and keys
// are compared without regard to ASCII letter case; section names pass
// SanitizeSectionName; names and keys longer than MAX_PATH characters are
// cut.
//
// Nothing here takes DriverMutex: the callers hold it (LockDriverMutex) for
// the whole read or read-modify-write of a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// ---------------------------------------------------------------- loaded text

// Largest file read or written here (16 MiB). Settings inis and setting
// files stay far below it; a larger file is never scanned under DriverMutex.
constexpr uint32_t kMaxIniFileSize = 0x1000000;

// Reads the whole file as UTF-8 text (from UTF-16LE after a byte-order
// mark, else from the ANSI code page; ASCII stays as it is) into a
// zero-filled process-heap block one byte longer than the text, so the text
// always ends with a NUL; its length in *text_size when asked. The path must
// be non-empty with ':' as its second character. The file is opened for
// reading with read sharing and only when it exists (a missing file is not
// created). None when the file cannot be opened or read whole, is larger
// than kMaxIniFileSize (last error ERROR_FILE_TOO_LARGE), or memory runs
// out.
char* LoadIniBuffer(const WCHAR* path, uint32_t* text_size = nullptr);
// Frees a block of LoadIniBuffer (null is ignored); 1.
int32_t FreeIniBuffer(char* text);

// The section pointer: the start of the line after the first header line
// "[name]" of the text (after its LF, or the end of the text). None when
// the section is missing or an argument is null.
const char* FindIniSection(const WCHAR* section_name, const char* text);

// Looks a key up in a section, scanning forward from the section pointer
// plus the resume position (0, or what an earlier lookup in the same
// section left) to the end of the section, then once from the section's
// start back to where the scan began.
//
// Found: the value (up to CR, LF or the end of the text) is converted into
// the destination, cut to destination_length - 1 characters (never inside a
// surrogate pair) and terminated, the resume position moves to the line
// after the entry, and the answer is the number of characters copied (0 for
// an empty value, which leaves the destination empty). Missing: the default (at most destination_length
// - 1 characters, the rest zero-filled) is copied and its copied length in
// characters answered; the resume position is kept, except that it becomes
// 0 when the scan began at the end of the section. Without a section
// pointer the resume position becomes 0 and the default is used. Nothing is
// written to a null destination or one of length 0.
int32_t GetIniBufferString(const WCHAR* key, const WCHAR* default_value, WCHAR* destination,
                           uint32_t destination_length, const char* section, uint32_t* resume);

// The keys of one section of a loaded text, indexed in one pass over the
// section, so that a load that looks up hundreds of keys (most of them found
// where the previous one ended, some missing) never scans the section once
// per key. While an index lives, GetIniBufferString and ReadIniBufferInt on
// the same thread look keys of its section up through it, with the same
// answers and resume positions as the scan; a key that holds "=" is still
// scanned for. The index must not outlive the text. Without memory for it
// the lookups scan as before. Indexes nest (an inner load has its own).
class IniSectionIndex {
 public:
  explicit IniSectionIndex(const char* section);
  ~IniSectionIndex();
  IniSectionIndex(const IniSectionIndex&) = delete;
  IniSectionIndex& operator=(const IniSectionIndex&) = delete;

  // The innermost live index of the section on this thread, or none.
  static const IniSectionIndex* ActiveFor(const char* section);
  // The entry line of the key (8-bit text of `size` bytes without "=") as
  // a scan from offset `start` would find it; none when it is missing, with
  // *reset set when the scan would have set the resume position to 0.
  const char* Find(const char* key, uint32_t size, uint32_t start, bool* reset) const;

 private:
  struct Entry {
    uint32_t offset;      // of the line, from the section pointer
    uint32_t key_length;  // the bytes before its first "="
  };
  const char* section_ = nullptr;
  Entry* entries_ = nullptr;
  uint32_t count_ = 0;
  const IniSectionIndex* outer_ = nullptr;
};

// The decimal value of at most the first 10 characters of the key's value
// (blanks, then a sign and digits, as the wide-to-integer conversion reads
// them; out-of-range values saturate), or the default when the value is
// missing or empty.
int32_t ReadIniBufferInt(const WCHAR* key, int32_t default_value, const char* section, uint32_t* resume);

// The first section of `text` (text_length bytes, NULs included) whose
// header line begins with "[", the 8-bit name (any case) and "]": its
// header position, with its length (the header line and every following
// line up to the next line that begins with "[" or the end of the text) in
// *length. None (and *length 0) when there is no such section. Nothing
// beyond text_length is read.
const char* FindSectionExtent(const char* section_name, const char* text, uint32_t text_length,
                              uint32_t* length);

// The file's bytes as they lie (no conversion) into *bytes. A missing file
// or folder (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND) answers true with
// *missing set and no bytes; false when the file exists but cannot be
// opened or read whole, or is larger than kMaxIniFileSize.
bool ReadIniFileBytes(const WCHAR* path, std::string* bytes, bool* missing);
// Replaces the file with exactly these bytes: written to a temporary file
// beside it (write-through), which then takes the file's name in one move;
// a failure at any step leaves the file as it was. False (the last error
// tells why) on failure or for more than kMaxIniFileSize bytes.
bool ReplaceIniFileBytes(const WCHAR* path, std::string_view bytes);

// ---------------------------------------------------------------- section buffer

// Size a section buffer starts with.
constexpr uint32_t kIniSectionBufferSize = 0x8000;
// Largest size it grows to.
constexpr uint32_t kIniSectionBufferLimit = 0x10000000;

// The buffer a section is built in: a zero-filled process-heap block of
// kIniSectionBufferSize bytes that grows (doubling) as entries are
// appended; the text stays NUL-terminated. It holds 8-bit text in the ANSI
// code page until a line needs a character the code page lacks; then what
// it holds is turned into UTF-8 (the write offset moves with it) and every
// later line is UTF-8, and the rewrite writes the file as UTF-16LE. The write offset is kept by the
// caller. When the block cannot be taken or grown the buffer is marked
// failed: it keeps what fitted whole, later appends write nothing, and
// WriteIniSectionBuffer refuses it, so a partial section never reaches a
// file.
class IniSectionBuffer {
 public:
  IniSectionBuffer();
  ~IniSectionBuffer();
  IniSectionBuffer(const IniSectionBuffer&) = delete;
  IniSectionBuffer& operator=(const IniSectionBuffer&) = delete;

  const char* data() const { return data_; }
  uint32_t capacity() const { return capacity_; }
  // False once the block could not be taken or grown.
  bool ok() const { return !failed_; }
  // True once the text is UTF-8 instead of 8-bit ANSI text.
  bool unicode() const { return unicode_; }
  // Turns the text before *offset into UTF-8 and moves the offset to its
  // new end; true at once when it already is. False when the buffer has
  // failed or cannot grow (it is then marked failed).
  bool MakeUnicode(uint32_t* offset);

  // Writes `size` bytes at `offset` (growing the block so that a NUL still
  // follows) and advances the offset; false, writing nothing, when the
  // buffer has failed, the offset lies beyond the block, or growth fails.
  bool Put(uint32_t* offset, const char* bytes, uint32_t size);

 private:
  char* data_ = nullptr;
  uint32_t capacity_ = 0;
  bool failed_ = false;
  bool unicode_ = false;
};

// Writes "[", the name, "]" and CR LF at the write offset and advances it;
// an empty or null name writes nothing. Returns 1, or 0 when the buffer
// could not hold the line (nothing is written then) or an argument is
// missing.
int32_t BeginIniSection(uint32_t* write_offset, const WCHAR* section_name, IniSectionBuffer* buffer);

// Writes the key, "=", the value and CR LF; an empty value writes the key
// and "=" alone; an empty key writes nothing. A key or value is cut at its
// first CR or LF, so an entry stays one line. Returns 1, or 0 when an
// argument is missing or the buffer could not hold the entry (nothing of
// it is written then).
int32_t AppendIniKeyValue(uint32_t* write_offset, const WCHAR* key, const WCHAR* value, IniSectionBuffer* buffer);

// Rewrites the file so that it begins with the first `length` bytes of the
// section buffer, followed by the old text before and after the old copy of
// the section (FindSectionExtent), that is the other sections in their old
// order. An 8-bit file stays 8-bit, its other bytes exactly as they were,
// unless the section buffer is UTF-8 or the name needs a character the code
// page lacks; a UTF-16LE file, or one that must turn into one then, is
// written whole as UTF-16LE with the byte-order mark, every other section
// keeping its text. The new text goes to a temporary file beside the file (write-
// through), which then replaces the file; a failure at any step leaves the
// file as it was. A file that exists but cannot be opened or read whole is
// never replaced: only a missing file (ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND) counts as empty. A failed buffer is refused.
// Returns 1 on success; on failure 0, with the system error code of the
// failed step stored as the context's setting-file load status.
int32_t WriteIniSectionBuffer(DriverContext* context, const WCHAR* path, const WCHAR* section_name,
                              const IniSectionBuffer* buffer, uint32_t length);
