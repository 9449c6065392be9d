#include "ui/gui_thread_watch.h"

#include "core/text.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

using std::chrono::milliseconds;

// Keeps the GUI thread from its loop for a while, as a slow handler does.
void holdGuiThread(milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
}

// Runs the loop until the timer has fired count times, each time holding the thread for hold
// and starting the timer again, so that the loop turns between two firings.
void runTimerTicks(int count, milliseconds hold) {
  wxTimer timer;
  int fired = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    holdGuiThread(hold);
    if (++fired < count) timer.StartOnce(1);
  });
  timer.StartOnce(1);
  ASSERT_TRUE(test::waitFor([&] { return fired == count; }, std::chrono::seconds(30)));
}

// The bounds leave room for a loaded machine, where a turn of the loop may wait for a processor
// for a while: what they catch is a watch that adds up turns or misses a blocked one.
TEST(GuiThreadWatch, ReportsOneBlockedStretchWholeAndNoneWhileTheLoopTurns) {
  std::vector<milliseconds> reports;
  {
    GuiThreadWatch watch(milliseconds(250), [&](milliseconds busy) { reports.push_back(busy); });
    // Twenty handlers of 20 ms, the loop waiting for input between them: 400 ms of work, but no
    // stretch in which input went unanswered for long.
    runTimerTicks(20, milliseconds(20));
    EXPECT_TRUE(reports.empty()) << reports.front().count() << " ms";

    // One handler that keeps the thread for 600 ms: one report of the whole stretch, once the
    // loop answers again.
    reports.clear();
    wxTheApp->CallAfter([] { holdGuiThread(milliseconds(600)); });
    ASSERT_TRUE(test::waitFor([&] { return !reports.empty(); }));
    runTimerTicks(3, milliseconds(0));
    int whole = 0;
    for (milliseconds busy : reports) whole += busy >= milliseconds(600) ? 1 : 0;
    EXPECT_EQ(whole, 1);
  }
  // Gone with the watch.
  reports.clear();
  runTimerTicks(1, milliseconds(300));
  EXPECT_TRUE(reports.empty());
}

// Collects the debug records instead of printing them.
class RecordingLog : public wxLog {
 public:
  std::vector<std::string> messages;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    if (level == wxLOG_Debug) messages.push_back(toUtf8(msg));
  }
};

TEST(GuiThreadWatch, ProgramWatchLogsTheStretchOnlyWithTheDebugLogOn) {
  RecordingLog log;
  wxLog* previous = wxLog::SetActiveTarget(&log);
  const wxLogLevel previousLevel = wxLog::GetLogLevel();

  wxLog::SetLogLevel(wxLOG_Info);
  startGuiThreadWatchIfDebugging();
  runTimerTicks(1, milliseconds(300));
  // Logged on to the debug level only now: a watch started above would report from here.
  wxLog::SetLogLevel(wxLOG_Max);
  runTimerTicks(2, milliseconds(0));
  EXPECT_TRUE(log.messages.empty());
  stopGuiThreadWatch();

  startGuiThreadWatchIfDebugging();
  runTimerTicks(1, milliseconds(300));
  const std::regex line("GUI thread busy for ([0-9]+) ms");
  int busyMs = -1;
  ASSERT_TRUE(test::waitFor([&] {
    for (const std::string& m : log.messages) {
      std::smatch match;
      if (std::regex_search(m, match, line)) busyMs = std::max(busyMs, std::stoi(match[1].str()));
    }
    return busyMs >= 0;
  }));
  EXPECT_GE(busyMs, 300);
  stopGuiThreadWatch();

  wxLog::SetLogLevel(previousLevel);
  wxLog::SetActiveTarget(previous);
}

}  // namespace
}  // namespace tsl
