/*
 * Holds a paused worker by polling its flags every 50 ms until it is resumed or cancelled.
 */
#include "jobs/job_framework.h"

#include <chrono>
#include <thread>

namespace tsl {

bool waitWhilePaused(const JobControl& control) {
  using namespace std::chrono_literals;
  while (control.paused.load()) {
    if (control.cancel.load()) return false;
    std::this_thread::sleep_for(50ms);
  }
  return !control.cancel.load();
}

}  // namespace tsl
