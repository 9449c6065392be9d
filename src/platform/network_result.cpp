/*
 * Builds network outcome records from a default NetResult, so whatever a function does not set
 * keeps its default.
 */
#include "platform/network_result.h"

#include <cerrno>
#include <utility>

namespace tsl {

NetResult netSuccess() {
  NetResult result;
  result.ok = true;
  return result;
}

NetResult netFailure(int errorCode) {
  NetResult result;
  result.errorCode = errorCode;
  result.error = systemErrorText(errorCode);
  result.needsSignIn = errorCode == EACCES || errorCode == EPERM;
  result.timedOut = errorCode == ETIMEDOUT;
  return result;
}

// errorCode stays 0 and both hint flags stay false, whatever the reason says.
NetResult netFailure(std::string reason) {
  NetResult result;
  result.error = std::move(reason);
  return result;
}

}  // namespace tsl
