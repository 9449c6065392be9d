// Helpers for tests that drive real windows under Xvfb.
#pragma once

#include <chrono>
#include <functional>

namespace tsl::test {

// Runs the toolkit's event loop until condition() holds or the time-out passes; returns
// whether it held. Tests wait with this, never with a fixed sleep.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Processes the events that are pending now (and those they queue) without waiting.
void pumpEvents();

}  // namespace tsl::test
