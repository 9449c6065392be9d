// How long ago the process started, for the start-up time line in the debug log. Counted from
// the kernel's record of the process start, so the time the dynamic loader spends before any
// of the program's code runs is included.
#pragma once

#include <cstdint>

namespace tsl {

// Milliseconds since the process started; -1 when the system does not say.
std::int64_t millisecondsSinceProcessStart();

}  // namespace tsl
