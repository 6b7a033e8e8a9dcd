// What a caller that keeps values it read from files needs in order to tell
// later, with a look at each file, whether any of them changed since. A
// witness holds the file's stamp (FileStamp) when it was taken; a file that
// had not settled then (changed too recently for its stamp to show a later
// change) also has its bytes kept, and a later witness of it compares
// bytes instead. A witness is taken before the values are read from the
// file, so that a change after it always shows.
//
// A witness of a file that had not settled also keeps a watch set on the
// file it opened (file_watch.h): while the watch has heard of no change and
// the file keeps its stamp, a later witness knows it unchanged from one look
// at the stamp, without reading the bytes again. A change the watch heard
// of, or another stamp, sends it back to the bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/file_stamp.h"
#include "platform/base/file_watch.h"
#include "platform/base/types.h"

namespace standin {

struct FileWitness {
  std::string host;  // empty: the path could not be mapped (never the same)
  bool present = false;
  FileStamp stamp;
  bool settled = false;
  bool has_bytes = false;
  std::string bytes;  // when has_bytes
  // The watch set on the file opened for the bytes (shared by the
  // witnesses that vouch for the same bytes); null without one.
  std::shared_ptr<const FileWatch> watch;
};

// The witness of a host file now. Its bytes are read when the file has not
// settled, or when `before` (an earlier witness of the same file) had not,
// unless the watch of `before` heard of no change and the stamp is still
// the one `before` found: the witness then keeps the bytes of `before`.
TQDX_PLATFORM_API FileWitness WitnessHostFile(const std::string& host, const FileWitness* before = nullptr);

// The same for a Windows path below the machine root.
TQDX_PLATFORM_API FileWitness WitnessWindowsFile(std::u16string_view windows_path,
                                                 const FileWitness* before = nullptr);

// Whether `now` (taken with `before` as its earlier witness) shows the file
// as `before` found it: still missing, the same stamp of a settled file, or
// the same bytes.
TQDX_PLATFORM_API bool FileUnchanged(const FileWitness& before, const FileWitness& now);

}  // namespace standin
