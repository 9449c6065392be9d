// Message formatting: the debug log, and the number and permission texts most messages need.
#pragma once

#include "core/format_size.h"
#include "core/permission_mask.h"
#include "core/text.h"

#include <fmt/format.h>

#include <string>
#include <utility>

namespace tsl {

// Whether a debug record would reach the log from the calling thread: the toolkit's logging
// switch (global on the main thread, per thread elsewhere) and the debug level.
bool debugLoggingEnabled();

// Hands one finished message to the toolkit log as a debug record.
void logDebugText(const std::string& utf8);

// One debug record in the toolkit log; nothing is formatted while debug logging is off.
template <typename... Args>
void logDebug(fmt::format_string<Args...> tmpl, Args&&... args) {
  if (!debugLoggingEnabled()) return;
  logDebugText(fmt::format(tmpl, std::forward<Args>(args)...));
}

}  // namespace tsl
