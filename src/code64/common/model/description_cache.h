// Loading the compiled model description of a context's printer. Compiling
// a description is slow, so two caches stand in front of the compiler: a
// per-process list of fixed-up images, shared by every context of the
// process and freed only at process detach, and a cache file beside the
// description (extension "BCS") that holds the image exactly as it was
// serialised, written by whichever DLL compiles the description first.
//
// The cache file is outside input: its size is checked before anything is
// allocated or read from it, and the whole image passes
// ValidateCompiledImage before it is fixed up; a file that fails is deleted
// and the description compiled again.
//
// Everything here runs under DriverMutex (LoadCompiledDescription takes it);
// the functions below it assume their caller holds it.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/model/compiled_format.h"
#include "platform/win32.h"

// Characters of the buffer the cache-file path is built in, terminator
// included; a path that does not fit gets no cache file.
inline constexpr int kCompiledPathChars = 264;
// Key characters of a process-cache entry, and the shortest description
// path that is kept in the process cache.
inline constexpr int kCacheKeyChars = 8;
inline constexpr int kCacheKeyMinPathChars = 12;
// The condition-evaluation stack of a context: 256 32-bit entries.
inline constexpr size_t kConditionStackBytes = 1024;

// One cached image. The key is the 8 characters of the description path
// that start 12 characters before its end (the base name of an 8.3 file
// name); an entry with an all-zero key only keeps its image alive until
// process detach and is never found by a lookup.
struct DescriptionCacheEntry {
  DescriptionCacheEntry* next;
  uint16_t in_use;  // always 1
  CompiledDescription* image;
  char16_t key[kCacheKeyChars];
};

// The process cache: entries are appended at the end and looked up from the
// first. The count wraps after 255 entries; nothing relies on it.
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

// A heap copy (free with FreeCompiledImage) of the description's cache file,
// not fixed up; null when either file is missing, the cache file is older
// than the description, its size is 16712 bytes or less, above
// kCompiledImageLimit or unlike its header's size field, or memory runs
// out. The bytes are not validated: run ValidateCompiledImage on them
// before FixUpDescription.
unsigned char* ReadCompiledFile(LPCWSTR description_path);
// Writes the image (before its fix-up, header's size in bytes) as the
// description's cache file. A failure is silent: a short file is refused by
// the next read.
void WriteCompiledFile(const unsigned char* image, LPCWSTR description_path);
void DeleteCompiledFile(LPCWSTR description_path);

// Parses and serialises the description; when `write_allowed` and the
// image's FileVersion is the model's driver version, the cache file is
// written before the fix-up. The fixed-up image, or null.
CompiledDescription* CompileDescription(DriverContext* context, LPCWSTR description_path, bool write_allowed);

// Process cache. Paths shorter than kCacheKeyMinPathChars are never found.
CompiledDescription* FindCachedDescription(LPCWSTR description_path);
// Appends the image under the path's key (a path too short for a key gets
// an entry that no lookup finds, so that the image is still freed at
// detach). False when the entry cannot be allocated; the image then stays
// the caller's.
bool AddCachedDescription(CompiledDescription* image, LPCWSTR description_path);
// Frees every cached image and entry; process detach, before the parked
// contexts are freed.
void FreeDescriptionCache();

// The context's condition-evaluation stack (kConditionStackBytes,
// zero-filled) with depth 0: 0, or -1 when it cannot be allocated.
int AllocConditionStack(DriverContext* context);
void FreeConditionStack(DriverContext* context);
