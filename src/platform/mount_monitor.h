// Word that the system's mount table changed (a disk was mounted or unmounted, a share
// connected), so that a drive list on show can list the drives again. The word comes on the
// thread that runs the GLib main loop, which in the program is the GUI thread.
#pragma once

#include <functional>
#include <memory>

namespace tsl {

class MountMonitor {
 public:
  // onChange runs once per change the system reports, until the monitor is destroyed. Make
  // and destroy it on the thread whose main loop should run onChange.
  explicit MountMonitor(std::function<void()> onChange);
  ~MountMonitor();
  MountMonitor(const MountMonitor&) = delete;
  MountMonitor& operator=(const MountMonitor&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tsl
