// A diagnostic of the GUI thread for tests and benchmarks: every stretch in which its event loop
// did not come back to wait for input (a key, a paint, a timer) for longer than a threshold.
//
// The measure is taken where the loop waits: the main context's poll call is wrapped, and the
// time from leaving one poll to entering the next is the stretch in which nothing the user does
// can be answered, whatever kept the thread (one long handler, a blocking call, a nested loop of
// another context). Nothing wakes the loop for it: an idle program stays asleep, and the cost
// per loop turn is one clock read. A stretch is reported once the loop polls again, so a loop
// that never answers again reports nothing.
//
// Threading and lifetime: made, used and destroyed on the GUI thread, before and after the
// loops it watches run; the report runs on the GUI thread, between two turns of the loop. Other
// threads that turn the main context pass through unmeasured. The wrapped poll call is one per
// process, so at most one watch exists at a time; destroying it puts the former poll call back.
#pragma once

#include <chrono>
#include <functional>

namespace tsl {

class GuiThreadWatch {
 public:
  using Report = std::function<void(std::chrono::milliseconds busy)>;

  // Watches from the next poll on; report gets every stretch longer than threshold.
  GuiThreadWatch(std::chrono::milliseconds threshold, Report report);
  ~GuiThreadWatch();
  GuiThreadWatch(const GuiThreadWatch&) = delete;
  GuiThreadWatch& operator=(const GuiThreadWatch&) = delete;
};

// With the debug log on, starts the program's watch, which logs "GUI thread busy for N ms" for
// every stretch over 50 ms; with it off, starts nothing. Stopped by stopGuiThreadWatch (or the
// process's end). GUI thread only.
void startGuiThreadWatchIfDebugging();
void stopGuiThreadWatch();

}  // namespace tsl
