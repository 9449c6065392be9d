// Permanent deletion of paths.
//
// deletePath and deleteDirectory remove one name: a file, a symbolic link (never what it
// points to) or an empty directory. deleteTree removes a whole directory below a path without
// ever following a link or descending into another mounted file system.
//
// Some paths are never deleted whatever the caller asks: "/", the user's home directory and
// mount points themselves. protectedDeleteReason names why; every deleting primitive here
// (and the Trash) refuses such a target with that reason.
#pragma once

#include "core/cancel_token.h"
#include "platform/fs_result.h"

#include <functional>
#include <string>

namespace tsl {

// Why path must never be deleted or moved to the Trash ("/", the home directory, a mount
// point, or a path whose last component is empty, "." or "..", which would reach a directory
// other than the entry named), as a reason that reads after the path; empty when nothing
// speaks against it. Directories are compared by identity, so another spelling of the home
// directory is caught too, while a symbolic link to it is not (removing the link leaves the
// home alone).
std::string protectedDeleteReason(const std::string& path);

// Removes a file, a link or an empty directory. A path that is gone already counts as deleted
// (ok with alreadyGone). A non-empty directory fails with the system's text.
FsResult deletePath(const std::string& path);

// Removes an empty directory, with the same results as deletePath.
FsResult deleteDirectory(const std::string& path);

// Removes the entry name of the directory dirFd (a descriptor of a directory reached without
// following links, see platform/dir_descriptors.h), with the results of deletePath: a link is
// removed as the link, never what it leads to, so a directory that was swapped for a link
// after it was planned takes nothing outside with it. With directory set, the entry was
// planned as an empty directory: it must be a directory or a link, anything else fails.
// Directories that must never be deleted (a mount point, "/", the home directory) are
// refused as by protectedDeleteReason.
FsResult deleteEntryAt(int dirFd, const std::string& name, bool directory);

// What deleteTree reports about entries it did not remove: the path and a reason that reads
// after it.
using DeleteProblem = std::function<void(const std::string& path, const std::string& reason)>;

// Removes path and, when it is a directory (not a link to one), everything below it. Links are
// removed themselves; directories of another mounted file system are left alone and reported
// as problems, as is every entry that could not be removed. Entries without write permission
// for their owner are removed as well (their directories are opened up for the owner first).
// cancel is tested before each entry; a cancel stops with cancelled. ok only when
// the path is gone in the end.
FsResult deleteTree(const std::string& path, const CancelToken& cancel = {},
                    const DeleteProblem& onProblem = {});

}  // namespace tsl
