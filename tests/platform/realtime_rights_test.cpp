/*
 * Checks that giving up the real-time rights holds for the process and for the programs it starts.
 * A forked child tries the round-robin class itself and through a spawned chrt, drops the rights,
 * tries both again and reads which limits and capability are left. Its findings reach the parent
 * as bits of the exit status, which the test checks one by one. The fork keeps the loss out of the
 * test runner.
 */
#include "platform/realtime_rights.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

#include <iostream>

namespace tsl {
namespace realtime_rights_test {

extern "C" char** environ;

// Whether this process may put itself in the round-robin real-time class; it is left in the
// normal class either way.
bool mayRaiseItself() {
  sched_param high{};
  high.sched_priority = 1;
  if (::sched_setscheduler(0, SCHED_RR, &high) != 0) return false;
  // A started program inherits the scheduling class, so staying raised would let the later chrt
  // probe begin in it.
  sched_param normal{};
  ::sched_setscheduler(0, SCHED_OTHER, &normal);
  return true;
}

// Whether a program started from here may run in that class: chrt runs true in it.
bool startedProgramMayRaise() {
  char chrt[] = "chrt";
  char rr[] = "-r";
  char one[] = "1";
  char truth[] = "true";
  char* argv[] = {chrt, rr, one, truth, nullptr};
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int failed = ::posix_spawnp(&pid, "chrt", &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int status = 0;
  // Only a clean exit with 0 counts. A missing chrt gives false too, either as a spawn error above
  // or as a failing exit status here.
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An exit status carries eight bits, so these seven fit. A child that could raise both before the
// drop and neither afterwards, with nothing left over, exits with 1 + 2 = 3.
enum Report : int {
  kRaisedBefore = 1 << 0,
  kStartedRaisedBefore = 1 << 1,
  kRaisedAfter = 1 << 2,
  kStartedRaisedAfter = 1 << 3,
  kSoftLimitLeft = 1 << 4,
  kHardLimitMoved = 1 << 5,
  kCapabilityBounded = 1 << 6,
};

// Runs in a child process, which the rights are dropped in, and reports in its exit status.
int dropInChild() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int report = 0;
    if (mayRaiseItself()) report |= kRaisedBefore;
    if (startedProgramMayRaise()) report |= kStartedRaisedBefore;
    rlimit before{};
    ::getrlimit(RLIMIT_RTPRIO, &before);
    dropRealTimeRights();
    if (mayRaiseItself()) report |= kRaisedAfter;
    if (startedProgramMayRaise()) report |= kStartedRaisedAfter;
    rlimit after{};
    ::getrlimit(RLIMIT_RTPRIO, &after);
    if (after.rlim_cur != 0) report |= kSoftLimitLeft;
    if (after.rlim_max != before.rlim_max) report |= kHardLimitMoved;
    if (::prctl(PR_CAPBSET_READ, CAP_SYS_NICE, 0, 0, 0) == 1) report |= kCapabilityBounded;
    ::_exit(report);
  }
  int status = 0;
  // Real statuses run from 0 to 255, so -1 stands apart for a failed fork or wait or a killed
  // child. The test must rule it out first, as -1 has every report bit set.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(RealTimeRightsTest, NeitherTheProcessNorWhatItStartsMayRunInARealTimeClassAfterwards) {
  const int report = dropInChild();
  ASSERT_GE(report, 0);
  EXPECT_FALSE(report & kRaisedAfter);
  EXPECT_FALSE(report & kStartedRaisedAfter) << "a program started afterwards got the right back";
  EXPECT_FALSE(report & kSoftLimitLeft);
  EXPECT_FALSE(report & kHardLimitMoved) << "programs started from here may raise their own again";
  EXPECT_FALSE(report & kCapabilityBounded);
  if (!(report & kRaisedBefore) || !(report & kStartedRaisedBefore))
    std::cout << "[ note ] this process had no right to raise priority (run as root to see it "
                 "taken away): only that it stays without was checked\n";
}

}  // namespace realtime_rights_test
}  // namespace tsl
