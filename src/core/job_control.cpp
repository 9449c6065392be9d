#include "core/job_control.h"

#include <wx/debug.h>

#include <chrono>

namespace tsl {

namespace {

void joinWorker(std::thread& thread) {
  if (thread.joinable()) {
    if (thread.get_id() == std::this_thread::get_id()) {
      // Joining here would wait forever; the flags are raised, so the worker winds down on its
      // own once this call unwinds.
      wxFAIL_MSG("a job abandoned on its own thread");
      thread.detach();
    } else {
      thread.join();
    }
  }
}

}  // namespace

bool waitWhilePaused(const JobControl& control) {
  using namespace std::chrono_literals;
  while (control.paused.load()) {
    if (control.cancel.load()) return false;
    std::this_thread::sleep_for(50ms);
  }
  return !control.cancel.load();
}

void abandonJob(std::shared_ptr<JobControl>& control, std::thread& thread) {
  if (control) control->abandon();
  joinWorker(thread);
  control.reset();
}

JobThread::JobThread() : control_(std::make_shared<JobControl>()) {}

JobThread::~JobThread() { abandon(); }

void JobThread::start(std::function<void()> work) {
  wxASSERT_MSG(!thread_.joinable(), "a job's thread is started once");
  thread_ = std::thread([control = control_, work = std::move(work)] {
    work();
    control->finished.exchange(true);
  });
}

void JobThread::startDetached(std::function<void()> work) {
  wxASSERT_MSG(!thread_.joinable(), "a job's thread is started once");
  std::thread([control = control_, work = std::move(work)] {
    work();
    control->finished.exchange(true);
  }).detach();
}

void JobThread::abandon() {
  control_->abandon();
  joinWorker(thread_);
}

}  // namespace tsl
