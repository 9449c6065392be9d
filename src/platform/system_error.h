// The system's text for an errno value, as every file-system failure reports it.
#pragma once

#include <string>

namespace tsl {

// strerror_r's text for the code ("No such file or directory"), without a final period;
// empty for 0; "system error {code}" when the system has no text for it.
std::string systemErrorText(int code);

// The same for the calling thread's current errno. Call it right after the failing call.
std::string lastSystemErrorText();

}  // namespace tsl
