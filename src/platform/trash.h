// Moving single paths to the Trash (the freedesktop Trash, as every desktop shares it).
//
// The item goes to the trash of its own file system: the user's trash when it lies on the same
// file system as the home directory, else the trash folder at the top of its mount, with its
// original path and deletion date recorded beside it. A file system without a trash makes the
// item fail with a reason; it is never deleted permanently instead.
#pragma once

#include "platform/fs_result.h"

#include <wx/string.h>

#include <string>

namespace tsl {

// The reason for an item on a file system that offers no trash.
inline constexpr const char* kNoTrashReason =
    "that file system has no Trash, so it can only be deleted permanently";

// Moves one path (a file, a link itself or a whole directory) to the Trash. Callable from any
// thread. "/", the home directory and mount points are refused like a permanent delete.
FsResult moveToRecycleBin(const wxString& path);

}  // namespace tsl
