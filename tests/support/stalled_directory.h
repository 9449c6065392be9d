// A directory whose listing does not come, standing in for a file system that stopped
// answering (no such mount can be made here): the local directory reader is held at that
// directory until the test lets it go or the read is given up.
#pragma once

#include "model/local_dir_reader.h"

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace tsl::test {

class StalledDirectory {
 public:
  explicit StalledDirectory(const wxString& directory) : state_(std::make_shared<State>()) {
    setListingHook([state = state_, directory](const wxString& listed, const CancelToken& cancel) {
      std::unique_lock lock(state->mutex);
      state->listed.push_back(wxString(listed.wc_str()));
      if (listed != directory) return;
      ++state->entered;
      // A real hang would not look at the flag; the stand-in does, so the test can tell that
      // the read was given up.
      state->changed.wait(lock, [&] { return state->released || cancel.cancelled(); });
      if (cancel.cancelled()) state->sawCancel = true;
    });
  }
  ~StalledDirectory() {
    release();
    setListingHook({});
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }
  // The read's cancel flag is raised on the GUI thread; the stand-in is woken to look at it.
  void nudge() {
    std::lock_guard lock(state_->mutex);
    state_->changed.notify_all();
  }
  bool entered() {
    std::lock_guard lock(state_->mutex);
    return state_->entered > 0;
  }
  // Every directory the reader was asked for, in order.
  std::vector<wxString> listed() {
    std::lock_guard lock(state_->mutex);
    return state_->listed;
  }
  bool sawCancel() {
    std::lock_guard lock(state_->mutex);
    return state_->sawCancel;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool released = false;
    bool sawCancel = false;
    std::vector<wxString> listed;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tsl::test
