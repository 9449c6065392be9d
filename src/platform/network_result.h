// The outcome record of the network primitives (discovery, share listing, mounting), beside
// FsResult of the file-system ones. Texts are the system's message for the errno value at
// hand (systemErrorText) or a short lower-case reason; they never hold a password.
#pragma once

#include "platform/system_error.h"

#include <string>

namespace tsl {

struct NetResult {
  bool ok = false;
  // The server refused the identity it was given (or the anonymous one): signing in may help.
  bool needsSignIn = false;
  // Nothing answered within the time-out.
  bool timedOut = false;
  // Stopped through the caller's keep-going test; error stays empty.
  bool cancelled = false;
  // errno value of the failure, 0 when there is none or it has no code.
  int errorCode = 0;
  // Why it failed; empty on success and on cancel.
  std::string error;
};

NetResult netSuccess();
// A failure for an errno value with its system text; EACCES and EPERM ask for a sign-in,
// ETIMEDOUT counts as a time-out.
NetResult netFailure(int errorCode);
NetResult netFailure(std::string reason);

}  // namespace tsl
