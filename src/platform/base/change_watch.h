// Change notification for answers the stand-in keeps about host folders
// (a registry key found missing, say): the kernel tells the process about
// every entry made, removed or renamed in a watched folder, by this process
// or any other, before the call that made the change returns. A kept answer
// names the folders it depends on; it holds while none of them has changed
// since they were watched, and the stand-in looks again after any change.
//
// Without notification (the kernel's limits reached, a file system that has
// none) nothing is kept: WatchFolders gives 0 and every answer is looked up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace standin {

// Watches the host folders (each for entries made, removed or renamed in it,
// and for the folder itself being removed or renamed) and gives the token of
// this moment, or 0 when any of them cannot be watched. An answer looked up
// after the call and kept with the token holds while FoldersUnchangedSince
// says so.
TQDX_PLATFORM_API uint64_t WatchFolders(const std::vector<std::string>& host_folders);

// Whether no watched folder has changed since `token` was given (false for
// token 0). Any change ends every token given before it.
TQDX_PLATFORM_API bool FoldersUnchangedSince(uint64_t token);

// The host folders from the machine root down to `host_folder` (itself
// included), for an answer that also depends on the path leading to it;
// empty when the folder lies outside the root.
TQDX_PLATFORM_API std::vector<std::string> FoldersFromRoot(const std::string& host_folder);

}  // namespace standin
