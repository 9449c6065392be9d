// Lowered privileges for tests that run as root, so that mode bits refuse root as anyone else.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tsl::test {

// Root reads and writes anything whatever the mode bits say. While this lives, the calling
// thread, and every thread it starts meanwhile, obeys them as anyone else does.
class ObeyModeBits {
 public:
  ObeyModeBits() {
    ::syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header_, lowered);
  }
  ~ObeyModeBits() { ::syscall(SYS_capset, &header_, saved_); }
  ObeyModeBits(const ObeyModeBits&) = delete;
  ObeyModeBits& operator=(const ObeyModeBits&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};

}  // namespace tsl::test
