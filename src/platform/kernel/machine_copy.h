// A copy of a whole machine root, as a machine's disk image is copied: the
// copy answers every file, folder, attribute, security descriptor, registry
// key, printer and named object as the original does. Files that already
// have several names (the package's modules, installed as links to the
// built files) stay links to the same file; every other file is copied with
// its bytes, permissions and times. The share marks of open files are not
// copied: no process holds the copy's files open.
//
// The stand-in keeps attributes and descriptors tied to each file's inode
// (and birth time), so a plain copy of the folder would lose them; the copy
// ties them to the copied files.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace standin {

// Copies the machine root at host folder `from` into `to`, which must be
// missing or empty. No process may use either root meanwhile. False when a
// file or folder could not be copied (the copy is then incomplete).
TQDX_PLATFORM_API bool CopyMachineRoot(const std::string& from, const std::string& to);

// The copy's parts kept by the stores that own their format.
// Ties the attribute entries of a copied root to the copied files.
void RekeyCopiedAttributes(const std::string& from, const std::string& to);
namespace security {
// Ties the descriptor records of a copied root to the copied files.
void RekeyCopiedDescriptors(const std::string& from, const std::string& to);
}  // namespace security

}  // namespace standin
