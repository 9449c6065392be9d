// The diff window from the comparison's start to its whole report on the screen: what
// Shift+F12 costs, for two files or two folder trees, as one process that hyperfine and
// compare_pairs can run side by side with diff -u or diff -rq (bench/compare-line-diff.sh,
// bench/compare-dir-diff.sh).
//
//   diff_window_bench --show A B         shows the comparison of A and B (two files, or two
//                                        folders) and exits once the report is complete in the
//                                        window and painted; the toolkit's start is counted
//   diff_window_bench --show-timed A B   the same, printing the milliseconds from the
//                                        comparison's start to that paint, the GUI thread's
//                                        processor milliseconds over them and its longest
//                                        stretch away from the event loop: what the key costs
//                                        in a running program, whose toolkit has long started
// Needs an X display (run it under xvfb-run or tests/support/with-xvfb).
#include "core/text.h"
#include "ui/gui_thread_watch.h"
#include "viewerwindows/diff_window.h"

#include "gui_bench_main.h"

#include <fmt/format.h>
#include <wx/evtloop.h>
#include <wx/stc/stc.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

int show(char* argv0, const char* a, const char* b, bool timed) {
  if (!bench::startToolkit(argv0)) return 2;
  struct stat status {};
  const bool directories = ::stat(a, &status) == 0 && S_ISDIR(status.st_mode);
  auto* window = new tsl::DiffWindow(nullptr);
  // Painted once the report is whole: a paint that comes before is the report's start.
  bool complete = false;
  bool painted = false;
  window->textView()->Bind(wxEVT_STC_PAINTED, [&](wxStyledTextEvent& event) {
    event.Skip();
    if (complete) painted = true;
  });
  std::chrono::milliseconds longest{0};
  Clock::time_point start;
  std::string stretches;
  tsl::GuiThreadWatch watch(std::chrono::milliseconds(0), [&](std::chrono::milliseconds busy) {
    longest = std::max(longest, busy);
    if (busy.count() > 50) {
      const std::chrono::duration<double, std::milli> at = Clock::now() - start;
      stretches +=
          fmt::format(" {} ms ending at {} ms;", busy.count(), static_cast<long long>(at.count()));
    }
  });
  const double cpuBefore = threadCpuMs();
  start = Clock::now();
  window->showDiff(tsl::fromFileName(a), tsl::fromFileName(b), directories, "bench", "Compare");
  {
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    while (!painted) {
      if (!complete && window->complete()) {
        complete = true;
        window->textView()->Refresh(false);
      }
      loop.Dispatch();
    }
  }
  if (timed) {
    const std::chrono::duration<double, std::milli> ms = Clock::now() - start;
    std::printf(
        "shown: %.1f ms, GUI thread %.1f ms of processor time, longest stretch %lld ms, "
        "%d bytes; stretches over 50 ms:%s\n",
        ms.count(), threadCpuMs() - cpuBefore, static_cast<long long>(longest.count()),
        window->textView()->GetLength(), stretches.c_str());
    std::fflush(stdout);
  }
  // Exits at once: the time of tearing the window down is not the user's.
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--show") == 0)
    return show(argv[0], argv[2], argv[3], false);
  if (argc == 4 && std::strcmp(argv[1], "--show-timed") == 0)
    return show(argv[0], argv[2], argv[3], true);
  std::fprintf(stderr, "usage: diff_window_bench --show|--show-timed A B\n");
  return 2;
}
