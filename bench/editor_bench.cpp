// The editor window with a large source file: from nothing to the first painted screen, and a
// save of the whole text, each timed as the user meets it.
//
//   editor_bench --make-fixture DIR   writes DIR/source.cpp, 32 MiB of C++-like lines
//   editor_bench --open FILE          opens FILE in the editor and exits after its first paint
//   editor_bench --open-timed FILE    the same, printing the time from the editor's edit call
//                                     to its first paint: what F4 costs in a running program,
//                                     where the toolkit and the first window have long started
//   editor_bench --open-settled FILE  the same, then runs the event loop for two seconds more, as
//                                     the program does while the window settles: the GUI
//                                     thread's CPU and longest busy stretch over it, and the
//                                     paints of the text and of its map after the first
//                                     (TSL_EDITOR_BENCH_PAINTS=1 prints each)
//   editor_bench --save FILE          opens FILE, then times saving it back (milliseconds)
//   editor_bench                      the Google Benchmark cases (under an X display)
#include "viewerwindows/editor_window.h"

#include "core/text.h"
#include "ui/gui_thread_watch.h"

#include "gui_bench_main.h"

#include <benchmark/benchmark.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ctime>
#include <string>

namespace {

constexpr std::size_t kFixtureBytes = 32u * 1024 * 1024;

bool makeFixture(const char* dir) {
  std::filesystem::create_directories(dir);
  std::ofstream out(std::filesystem::path(dir) / "source.cpp", std::ios::binary);
  std::string text;
  text.reserve(kFixtureBytes);
  for (int line = 0; text.size() < kFixtureBytes - 200; ++line)
    text += fmt::format("  int value{} = compute(value{}, \"text {}\");  // step {}\n", line,
                        line / 2, line % 97, line);
  text.resize(kFixtureBytes - 1);
  text += '\n';
  out << text;
  return static_cast<bool>(out);
}

using Clock = std::chrono::steady_clock;

// Shows file in a new editor and runs the event loop until the control has painted; editing
// receives the time edit was called.
tsl::EditorWindow* openAndPaint(const char* file, Clock::time_point* editing = nullptr) {
  auto* window = new tsl::EditorWindow(nullptr);
  bool painted = false;
  window->textControl()->Bind(wxEVT_STC_PAINTED, [&](wxStyledTextEvent& event) {
    event.Skip();
    painted = true;
  });
  const wxString path = tsl::fromFileName(file);
  if (editing) *editing = Clock::now();
  window->edit(path, path.AfterLast('/'));
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  // A large file is read on a thread; the window shows once it is in.
  while (!painted) {
    if (!window->IsShown() && !window->isLoading()) return nullptr;
    loop.Dispatch();
  }
  return window;
}

int openOnce(char* argv0, const char* file) {
  if (!bench::startToolkit(argv0)) return 2;
  tsl::EditorWindow* window = openAndPaint(file);
  // Exits at once: the time of tearing the window down is not the user's.
  std::_Exit(window ? 0 : 1);
}

int openTimed(char* argv0, const char* file) {
  if (!bench::startToolkit(argv0)) return 2;
  Clock::time_point editing;
  tsl::EditorWindow* window = openAndPaint(file, &editing);
  const std::chrono::duration<double, std::milli> ms = Clock::now() - editing;
  std::printf("open: %.1f ms\n", ms.count());
  std::fflush(stdout);
  std::_Exit(window ? 0 : 1);
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int openSettled(char* argv0, const char* file) {
  if (!bench::startToolkit(argv0)) return 2;
  std::chrono::milliseconds longest{0};
  const tsl::GuiThreadWatch watch(
      std::chrono::milliseconds(1),
      [&](std::chrono::milliseconds busy) { longest = std::max(longest, busy); });
  const double cpu0 = threadCpuSeconds();
  // Over a main window of a common size, which the editor takes its width from: wide enough for
  // the map beside the text.
  auto* mainWindow = new wxFrame(nullptr, wxID_ANY, "main");
  mainWindow->SetClientSize(mainWindow->FromDIP(wxSize(1600, 1000)));
  auto* window = new tsl::EditorWindow(mainWindow);
  // Every control of the window that paints text: the editor and its map.
  int textPaints = 0;
  int mapPaints = 0;
  Clock::time_point editing;
  const std::function<void(wxWindow*)> count = [&](wxWindow* at) {
    const auto counted = [&](bool text) {
      ++(text ? textPaints : mapPaints);
      if (std::getenv("TSL_EDITOR_BENCH_PAINTS"))
        std::printf("%s painted at %.1f ms, GUI CPU %.3f s\n", text ? "text" : "map",
                    std::chrono::duration<double, std::milli>(Clock::now() - editing).count(),
                    threadCpuSeconds() - cpu0);
      std::fflush(stdout);
    };
    // The map paints its lines itself, the text through the control.
    if (at == window->textControl()) {
      window->textControl()->Bind(wxEVT_STC_PAINTED, [counted](wxStyledTextEvent& event) {
        event.Skip();
        counted(true);
      });
    } else if (dynamic_cast<wxStyledTextCtrl*>(at) && at->IsShown()) {
      at->Bind(wxEVT_PAINT, [counted](wxPaintEvent& event) {
        event.Skip();
        counted(false);
      });
    }
    for (wxWindow* child : at->GetChildren()) count(child);
  };
  count(window);
  const wxString path = tsl::fromFileName(file);
  editing = Clock::now();
  window->edit(path, path.AfterLast('/'));
  double firstPaint = 0;
  double cpuPainted = 0;
  // As the program's loop runs: events first, then idle handling until it wants no more, then
  // asleep until the next event; for two seconds after the first paint.
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  Clock::time_point until = Clock::time_point::max();
  while (Clock::now() < until) {
    if (textPaints > 0 && until == Clock::time_point::max()) {
      firstPaint = std::chrono::duration<double, std::milli>(Clock::now() - editing).count();
      cpuPainted = threadCpuSeconds() - cpu0;
      textPaints = mapPaints = 0;
      longest = std::chrono::milliseconds(0);
      until = Clock::now() + std::chrono::seconds(2);
    }
    if (!window->IsShown() && !window->isLoading()) std::_Exit(1);
    if (loop.Pending())
      loop.Dispatch();
    else if (!loop.ProcessIdle())
      loop.DispatchTimeout(10);
  }
  std::printf(
      "open: %.1f ms, GUI CPU %.3f s to the first paint, %.3f s in all; longest busy "
      "after it %lld ms; later paints: text %d, map %d\n",
      firstPaint, cpuPainted, threadCpuSeconds() - cpu0, static_cast<long long>(longest.count()),
      textPaints, mapPaints);
  std::fflush(stdout);
  std::_Exit(0);
}

int saveOnce(char* argv0, const char* file) {
  if (!bench::startToolkit(argv0)) return 2;
  tsl::EditorWindow* window = openAndPaint(file);
  if (!window) return 1;
  const auto start = std::chrono::steady_clock::now();
  const bool saved = window->save();
  const auto ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  std::printf("save: %.1f ms\n", ms.count());
  std::fflush(stdout);
  std::_Exit(saved ? 0 : 1);
}

void BM_SaveFixture(benchmark::State& state) {
  const char* file = std::getenv("TSL_EDITOR_BENCH_FILE");
  if (!file) {
    state.SkipWithError("set TSL_EDITOR_BENCH_FILE to a file (editor_bench --make-fixture)");
    return;
  }
  tsl::EditorWindow* window = openAndPaint(file);
  if (!window) {
    state.SkipWithError("the file did not open");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(window->save());
  window->Destroy();
}
BENCHMARK(BM_SaveFixture)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--make-fixture") == 0) return makeFixture(argv[2]) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return openOnce(argv[0], argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--open-timed") == 0) return openTimed(argv[0], argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--open-settled") == 0)
    return openSettled(argv[0], argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--save") == 0) return saveOnce(argv[0], argv[2]);
  return bench::runGuiBenchmarks(argc, argv, "editor_bench");
}
