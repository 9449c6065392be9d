#include "core/job_control.h"

#include <wx/debug.h>

namespace tsl {

void abandonJob(std::shared_ptr<JobControl>& control, std::thread& thread) {
  if (control) {
    control->dropDeliveries.exchange(true);
    control->cancel.exchange(true);
  }
  if (thread.joinable()) {
    if (thread.get_id() == std::this_thread::get_id()) {
      // Joining here would wait forever; the flags are raised, so the worker winds down on its
      // own once this call unwinds.
      wxFAIL_MSG("abandonJob called on the job's own thread");
      thread.detach();
    } else {
      thread.join();
    }
  }
  control.reset();
}

}  // namespace tsl
