// The machine root: one host folder that holds everything the stand-in
// platform persists (drives, Windows and system directories, the driver
// directory, the registry, the spooler's printers and the named-object
// locks). Windows paths are mapped onto it case-insensitively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_watch.h"
#include "platform/base/types.h"

namespace standin {

// Environment variable that names the machine root; when unset the root is
// $HOME/.tqdx-machine.
inline constexpr const char* kMachineRootVariable = "TQDX_MACHINE_ROOT";

// Host path of the current machine root (no trailing slash).
TQDX_PLATFORM_API std::string MachineRoot();

// Switches the process to another machine root and creates its skeleton
// (drive C:, Windows and system directories, spooler, registry, objects).
TQDX_PLATFORM_API bool SetMachineRoot(const std::string& host_path);

// Creates the skeleton of the current root when it is missing.
TQDX_PLATFORM_API bool EnsureMachineLayout();

// Host folder below the root for the stand-in's own state ("registry",
// "spool", "objects"); created on demand.
TQDX_PLATFORM_API std::string StateFolder(std::string_view name);

// The Windows directory and the system directory as Windows paths.
TQDX_PLATFORM_API std::u16string WindowsDirectoryPath();
TQDX_PLATFORM_API std::u16string SystemDirectoryPath();

// Maps a Windows path ("C:\dir\file", "\\server\share\file", a path relative
// to the current directory; "/" accepted as "\") to a host path below the
// root. Each existing component is matched case-insensitively; "." and ".."
// are resolved lexically and never leave the drive. Fails (false, with the
// Win32 error in *error) on an empty path, a character Windows forbids in a
// name, or a component longer than 255 characters. A path that leads to
// nothing is kept with its answer while no folder from the root down to the
// one that lacks its first missing name has had an entry made, removed or
// renamed, nor been moved or removed: asked again, it is answered without a
// look at the disk.
TQDX_PLATFORM_API bool MapWindowsPath(std::u16string_view windows_path, std::string& host_path,
                                      DWORD* error = nullptr);

// Forgets the folders MapWindowsPath keeps from earlier lookups; the
// stand-in calls it whenever it makes, renames or removes a folder itself.
// Folders changed behind its back need no call: a kept folder answers only
// while it is still a folder, once the path as spelled was found missing,
// and only from what it holds then (its listing is kept only while the
// kernel reports no change of it), so a new entry is found and a removed one
// is never answered.
TQDX_PLATFORM_API void ForgetMappedFolders();

// The host folders from the machine root down to `host_folder` (itself
// included), for an answer that also depends on the path leading to it;
// empty when the folder lies outside the root.
TQDX_PLATFORM_API std::vector<std::string> FoldersFromRoot(const std::string& host_folder);

// The deepest existing folder that holds `host` (or would hold it); empty
// when there is none, or when the deepest existing entry is no folder.
TQDX_PLATFORM_API std::string DeepestExistingFolder(const std::string& host);

// Watches for an answer that `host_path` names nothing: set on the folders
// from the machine root down to the deepest existing folder that would hold
// it, after which the path is looked at once more. None (IsQuiet never holds)
// when the path lies outside the root, names something once the watches are
// set, or the deepest folder moved meanwhile.
TQDX_PLATFORM_API FolderWatches WatchWhileMissing(const std::string& host_path);
// The Windows form of a host path below the root; empty when the host path
// lies outside it.
TQDX_PLATFORM_API std::u16string HostPathToWindows(std::string_view host_path);

// Resolves one name inside a host folder case-insensitively: the existing
// entry's host name, or the name itself when none matches. The folder's
// listing is kept for the next name not spelled as it exists, while the
// kernel reports no change of the folder.
TQDX_PLATFORM_API std::string ResolveEntryNoCase(const std::string& host_folder, std::string_view name);

}  // namespace standin
