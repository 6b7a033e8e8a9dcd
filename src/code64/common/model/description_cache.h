// Loading the compiled model description of a context's printer. Compiling
// a description is slow, so two caches stand in front of the compiler: a
// per-process list of fixed-up images, shared by every context of the
// process and freed only at process detach, and a cache file beside the
// description (extension "BCS") that holds the image exactly as it was
// serialised, written by whichever DLL compiles the description first.
//
// The cache file is a header of its own (CompiledFileHeader: a mark, the
// file format and a checksum of everything after it) followed by the image
// as it was serialised, byte for byte. It is outside input: its header and
// size are checked before anything is allocated or read from it, the
// checksum over the image in the same pass that reads it, and the whole
// image passes ValidateCompiledImage and the tables-stamp test before it is
// fixed up; a file that fails is deleted and the description compiled
// again, so that a file of an older format is replaced once. A load from
// the cache file opens each of the two files once: the cache file is read
// in two reads (its header, then the image), the description only as far
// as its FileVersion statement; nothing is parsed beyond that statement.
//
// The description path of a printer is kept for the process beside the
// images (description_path.h), so a load that the process cache answers
// does not ask the spooler.
//
// LoadCompiledDescription runs under DriverMutex (skipped for contexts
// created without it) and under the process cache's critical section, so a
// process compiles or reads each description once; the file functions below
// it assume their caller holds both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/condition_stack.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/model/compiled_format.h"
#include "platform/win32.h"

// Characters of the buffer the cache-file path is built in, terminator
// included; a path that does not fit gets no cache file.
inline constexpr int kCompiledPathChars = 264;

// One cached image, keyed by the whole description path (compared without
// case, as Windows compares paths). The key text lives in the same heap
// block as the entry, right behind it.
struct DescriptionCacheEntry {
  DescriptionCacheEntry* next;
  uint16_t in_use;  // always 1
  CompiledDescription* image;
  const char16_t* key;
};

// The process cache: entries are appended at the end and looked up from the
// first. The count wraps after 255 entries; nothing relies on it. Contexts
// created without DriverMutex reach it too, so every access also holds an
// in-process critical section.
struct DescriptionCache {
  uint8_t count;
  DescriptionCacheEntry* first;
  DescriptionCacheEntry* last;
};

// The fixed-up image of the context's printer model, from the process
// cache, the cache file or the compiler; null when the printer has no
// description, it cannot be read, or memory runs out. The image belongs to
// the process cache: the context never frees it.
CompiledDescription* LoadCompiledDescription(DriverContext* context);

// The cache-file path of a description: the text after the last "." of
// its file name replaced by "BCS" (".BCS" appended when the file name has
// no "."). False when the result does not fit in kCompiledPathChars.
bool BuildCompiledFilePath(LPCWSTR description_path, WCHAR (&path)[kCompiledPathChars]);

// The cache file's own header, little-endian, before the image.
struct CompiledFileHeader {
  unsigned char mark[4];  // 0: "TQDC"
  LeU32 format;           // 4: kCompiledFileFormat
  LeU64 checksum;         // 8: CompiledFileChecksum of the image that follows
};
inline constexpr size_t kCompiledFileHeaderSize = 16;
static_assert(sizeof(CompiledFileHeader) == kCompiledFileHeaderSize && alignof(CompiledFileHeader) == 1);
inline constexpr unsigned char kCompiledFileMark[4] = {'T', 'Q', 'D', 'C'};
// Format 1 was the bare image; 2 puts the header with its checksum first.
inline constexpr uint32_t kCompiledFileFormat = 2;

// The 64-bit checksum of a cache file's image: every byte, and the count of
// bytes, so that a flipped, dropped or added byte changes it. One pass,
// eight bytes a step.
uint64_t CompiledFileChecksum(const unsigned char* image, size_t size);

// A heap copy (free with FreeCompiledImage) of the image of the
// description's cache file, not fixed up; null when either file is missing,
// the cache file is older than the description, its header is not this
// format's, its image is 16712 bytes or less, above kCompiledImageLimit or
// unlike its header's size field, its checksum differs, or memory runs out.
// The bytes are not validated: run ValidateCompiledImage on them before
// FixUpDescription.
unsigned char* ReadCompiledFile(LPCWSTR description_path);
// Writes the image (before its fix-up, header's size in bytes) behind its
// CompiledFileHeader as the description's cache file: to a temporary file beside it first, renamed
// over the cache file only once it is complete, so the cache file's name
// never holds a partly written image. A failure is silent and leaves the
// previous cache file (if any) as it was and no temporary file behind.
void WriteCompiledFile(const unsigned char* image, LPCWSTR description_path);
void DeleteCompiledFile(LPCWSTR description_path);

// Parses and serialises the description and stamps the image with
// CompiledTablesStamp(); when `write_allowed` and the image's FileVersion is
// the model's driver version, the cache file is written before the fix-up.
// The fixed-up image, or null.
CompiledDescription* CompileDescription(DriverContext* context, LPCWSTR description_path, bool write_allowed);

// Process cache, keyed by the full description path without case; an
// empty or null path is never found.
CompiledDescription* FindCachedDescription(LPCWSTR description_path);
// Appends the image under the path (an empty path gets an entry that no
// lookup finds, so that the image is still freed at detach). False when the
// entry cannot be allocated; the image then stays the caller's.
bool AddCachedDescription(CompiledDescription* image, LPCWSTR description_path);
// Frees every cached image and entry, and the kept description paths;
// process detach, after the parked contexts (which may still read their
// images while they are freed).
void FreeDescriptionCache();

// The identity of the name and dictionary tables this build compiles
// descriptions against (never 0). A compiled image binds names to item,
// symbol and value numbers from these tables, so a cache file is only
// taken when the header's stamp (kTablesStampOffset) equals it; a file
// from a build with other tables is deleted and the description compiled.
uint32_t CompiledTablesStamp();
inline constexpr size_t kTablesStampOffset = offsetof(CompiledDescription, reserved);
