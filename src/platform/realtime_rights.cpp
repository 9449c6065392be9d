#include "platform/realtime_rights.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tsl {
namespace {

// The C library has no wrapper for these, and libcap would be a library for two calls.
bool capabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3], bool set) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

void dropRealTimeRights() {
  // WebKit moves threads it deems urgent (the ones that receive its messages between
  // processes among them) to SCHED_RR whenever the process may. Such a thread, busy in this
  // process, once held the window for most of a second: the GUI thread waited on the
  // address-space lock it needed, and only the kernel's real-time throttling ended the wait.
  rlimit limit{};
  if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != 0) {
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_RTPRIO, &limit);
  }
  // With CAP_SYS_NICE the limit does not count. Out of the bounding set first, which needs
  // CAP_SETPCAP (still held then, if ever): a process started as root would otherwise get
  // it back whatever this one holds.
  ::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, CAP_SYS_NICE, 0, 0);
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (!capabilities(data, false)) return;
  const unsigned word = CAP_TO_INDEX(CAP_SYS_NICE);
  const __u32 bit = CAP_TO_MASK(CAP_SYS_NICE);
  if (((data[word].effective | data[word].permitted | data[word].inheritable) & bit) == 0) return;
  data[word].effective &= ~bit;
  data[word].permitted &= ~bit;
  data[word].inheritable &= ~bit;
  capabilities(data, true);
}

}  // namespace tsl
