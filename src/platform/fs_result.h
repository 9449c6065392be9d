// The outcome record every file-system primitive returns, and the error conventions they share.
//
// Primitives take std::string paths (file-system bytes), hand the system their absolute form
// (absoluteLongPath, core/paths.h), never throw for a file-system failure and report through
// FsResult. A failure's text is the system's message for the errno value, or a short
// lower-case reason that reads after the item's path ("/a/b: <error>"); systemErrorText
// (platform/system_error.h, included here) gives the system's message.
#pragma once

#include "platform/system_error.h"

#include <cstdint>
#include <string>

namespace tsl {

struct FsResult {
  // The step took effect (for deletion: the path is gone).
  bool ok = false;
  // The copy was stopped through its sink; ok is false and error stays empty.
  bool cancelled = false;
  // Deletion only: the path did not exist any more; ok is true.
  bool alreadyGone = false;
  // New-file creation and a copy that keeps what exists: the name is taken; ok is false and
  // error stays empty.
  bool alreadyExists = false;
  // Why the step failed, for a problem line; empty on success.
  std::string error;
  // The failure concerns the destination volume as a whole: the caller stops the whole
  // operation instead of going on with the next item.
  bool deviceFailure = false;
  // Creating a symbolic link was refused for lack of rights.
  bool needsPrivilege = false;
  // Move only: source and target lie on different file systems, so the caller copies.
  bool crossDevice = false;
  // copyFileContents only: bytes reported through the sink.
  std::int64_t bytesCopied = 0;
};

// True for the errno values after which no further item can succeed on the same
// destination: ENOSPC, EDQUOT, EROFS, ENODEV, ENXIO, ENOMEDIUM, ENOTCONN, EHOSTDOWN, ESTALE.
bool isDeviceFailure(int errorCode);

// A successful result.
FsResult fsSuccess();

// A failed result for an errno value: its system text, and deviceFailure for the codes above.
FsResult fsFailure(int errorCode);

// A failed result with a reason of the primitive's own.
FsResult fsFailure(std::string reason);

}  // namespace tsl
