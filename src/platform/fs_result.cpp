/*
 * Builds result records for file-system steps; an errno value also decides whether the failure
 * concerns the whole destination.
 */
#include "platform/fs_result.h"

#include <cerrno>
#include <utility>

namespace tsl {

bool isDeviceFailure(int errorCode) {
  switch (errorCode) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case ENOTCONN:
    case EHOSTDOWN:
    case ESTALE:
      return true;
    default:
      return false;
  }
}

FsResult fsSuccess() {
  FsResult result;
  result.ok = true;
  return result;
}

FsResult fsFailure(int errorCode) {
  FsResult result;
  result.error = systemErrorText(errorCode);
  result.deviceFailure = isDeviceFailure(errorCode);
  return result;
}

// Leaves deviceFailure false, so a reason given as text does not mark the destination itself as
// failed.
FsResult fsFailure(std::string reason) {
  FsResult result;
  result.error = std::move(reason);
  return result;
}

}  // namespace tsl
