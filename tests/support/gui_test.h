// Helpers for tests that drive real windows under Xvfb.
#pragma once

#include <wx/gdicmn.h>

#include <chrono>
#include <functional>

namespace tsl::test {

// Runs the toolkit's event loop until condition() holds or the time-out passes; returns
// whether it held. Tests wait with this, never with a fixed sleep.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Processes the events that are pending now (and those they queue) without waiting.
void pumpEvents();

// Moves the pointer to a point of the screen, as the user's mouse does. Unlike the toolkit's input
// simulator it needs no window shown: that one asks the top window for its scale factor, and
// with none shown that is a toolkit critical.
void warpPointer(wxPoint at);

// A toolkit critical (a GTK or GLib assertion that failed) or warning fails the test it happens
// in: it can hide a window used after it was destroyed, or one laid out wrongly. A test that
// provokes one on purpose holds this while it does, and says why.
class ToolkitCriticalsExpected {
 public:
  ToolkitCriticalsExpected();
  ~ToolkitCriticalsExpected();
  ToolkitCriticalsExpected(const ToolkitCriticalsExpected&) = delete;
  ToolkitCriticalsExpected& operator=(const ToolkitCriticalsExpected&) = delete;
};

}  // namespace tsl::test
