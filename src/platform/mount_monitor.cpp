/*
 * Wraps GLib's mounts-changed signal: the constructor connects it to a heap-held State, whose
 * address stays valid for the handler, and State::changed calls onChange.
 */
#include "platform/mount_monitor.h"

#include <gio/gunixmounts.h>

#include <utility>

namespace tsl {

struct MountMonitor::State {
  std::function<void()> onChange;
  GUnixMountMonitor* monitor = nullptr;
  gulong handler = 0;

  static void changed(GUnixMountMonitor*, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (state->onChange) state->onChange();
  }
};

MountMonitor::MountMonitor(std::function<void()> onChange) : state_(std::make_unique<State>()) {
  state_->onChange = std::move(onChange);
  state_->monitor = g_unix_mount_monitor_get();
  if (state_->monitor) {
    state_->handler = g_signal_connect(state_->monitor, "mounts-changed",
                                       G_CALLBACK(&State::changed), state_.get());
  }
}

MountMonitor::~MountMonitor() {
  if (!state_->monitor) return;
  // GLib may share the monitor with other users, so the unref alone need not end it; a handler
  // left connected would get a freed State.
  if (state_->handler) g_signal_handler_disconnect(state_->monitor, state_->handler);
  g_object_unref(state_->monitor);
}

}  // namespace tsl
