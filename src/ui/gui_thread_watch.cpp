#include "ui/gui_thread_watch.h"

#include "core/format.h"

#include <glib.h>

#include <atomic>
#include <cassert>
#include <memory>
#include <thread>
#include <utility>

namespace tsl {

namespace {

using Clock = std::chrono::steady_clock;

// The one watch's state. Written on the GUI thread only, while it is not inside a poll; the
// poll call itself reads it on whichever thread turns the main context, so the parts another
// thread reads are atomic.
struct WatchState {
  std::atomic<GPollFunc> previous{nullptr};
  std::atomic<bool> active{false};
  std::thread::id guiThread;
  std::chrono::milliseconds threshold{0};
  GuiThreadWatch::Report report;
  bool sawPoll = false;
  Clock::time_point leftPoll;
};

WatchState& state() {
  static WatchState s;
  return s;
}

gint watchedPoll(GPollFD* fds, guint count, gint timeout) {
  WatchState& s = state();
  const GPollFunc previous = s.previous.load();
  if (!s.active.load() || std::this_thread::get_id() != s.guiThread) {
    return (previous ? previous : g_poll)(fds, count, timeout);
  }
  if (s.sawPoll) {
    const auto busy =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.leftPoll);
    if (busy > s.threshold && s.report) s.report(busy);
  }
  const gint ready = (previous ? previous : g_poll)(fds, count, timeout);
  s.sawPoll = true;
  s.leftPoll = Clock::now();
  return ready;
}

std::unique_ptr<GuiThreadWatch>& programWatch() {
  static std::unique_ptr<GuiThreadWatch> watch;
  return watch;
}

}  // namespace

GuiThreadWatch::GuiThreadWatch(std::chrono::milliseconds threshold, Report report) {
  WatchState& s = state();
  assert(!s.active.load());
  s.guiThread = std::this_thread::get_id();
  s.threshold = threshold;
  s.report = std::move(report);
  s.sawPoll = false;
  GMainContext* context = g_main_context_default();
  s.previous = g_main_context_get_poll_func(context);
  s.active = true;
  g_main_context_set_poll_func(context, &watchedPoll);
}

GuiThreadWatch::~GuiThreadWatch() {
  WatchState& s = state();
  GMainContext* context = g_main_context_default();
  // Someone who wrapped the poll call after us keeps theirs; ours then only passes through.
  if (g_main_context_get_poll_func(context) == &watchedPoll) {
    g_main_context_set_poll_func(context, s.previous.load());
  }
  s.active = false;
  s.report = nullptr;
}

void startGuiThreadWatchIfDebugging() {
  if (!debugLoggingEnabled() || programWatch()) return;
  programWatch() = std::make_unique<GuiThreadWatch>(
      std::chrono::milliseconds(50),
      [](std::chrono::milliseconds busy) { logDebug("GUI thread busy for {} ms", busy.count()); });
}

void stopGuiThreadWatch() { programWatch().reset(); }

}  // namespace tsl
