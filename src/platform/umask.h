// The process's file-creation mask.
#pragma once

#include <sys/types.h>

namespace tsl {

// The mask as the kernel reports it for this process, read without changing it: umask() both
// sets and returns, which would race with other threads creating files. 022 when the report
// cannot be read.
mode_t currentUmask();

}  // namespace tsl
