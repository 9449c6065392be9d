// The large-text view over files of very different sizes: the GUI thread's time from being
// handed a path to the paint of the first screen, for a 100 KB log and a 10 GB sparse log with
// lines at both ends; the same for End (the quick window of the end and its paint) and for the
// full window that replaces it. None of them may grow with the file, and each stays well under
// 100 ms; the resident size is reported beside them. Run under xvfb-run.
//
// TSL_LARGE_TEXT_BENCH_DIR names the fixture folder (default: made under /tmp).
#include "textview/large_text_view.h"

#include "gui_bench_main.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <time.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr std::int64_t kSparseBytes = 10'000'000'000;

std::string logLines(const char* word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += fmt::format("2026-12-16 07:{:02}:{:02} {} request {} served in {} ms\n", i / 60 % 60,
                        i % 60, word, i, i * 7919 % 1000);
  return text;
}

bool writeLog(const std::string& path, std::int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string head = logLines("head", 2000);
  const std::string tail = logLines("tail", 2000);
  bool ok = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
  if (size > static_cast<std::int64_t>(head.size() + tail.size())) {
    const auto at = static_cast<off_t>(size - static_cast<std::int64_t>(tail.size()));
    ok = ok && ::pwrite(fd, tail.data(), tail.size(), at) == static_cast<ssize_t>(tail.size());
  }
  ::close(fd);
  return ok;
}

const std::string& fixtureDir() {
  static const std::string dir = [] {
    const char* given = std::getenv("TSL_LARGE_TEXT_BENCH_DIR");
    std::string path = given ? given : "";
    if (path.empty()) {
      char name[] = "/tmp/tsl-large-text-bench-XXXXXX";
      path = ::mkdtemp(name) ? name : "/tmp";
    }
    writeLog(path + "/small.log", 0);
    writeLog(path + "/sparse.log", kSparseBytes);
    return path;
  }();
  return dir;
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double residentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

struct Fixture {
  Fixture() {
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 900));
    view = new tsl::LargeTextView(frame, tsl::FontScope::Viewers, false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
  }
  // Runs the event loop until done() holds; false after 20 s.
  bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.DispatchTimeout(1);
      wxTheApp->ProcessPendingEvents();
    }
    return true;
  }
  void pressEnd() {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_END;
    key.SetEventObject(view->textControl());
    view->textControl()->GetEventHandler()->ProcessEvent(key);
  }
  wxFrame* frame = nullptr;
  tsl::LargeTextView* view = nullptr;
  wxGUIEventLoop loop;
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

wxString fileFor(const benchmark::State& state) {
  return wxString::FromUTF8(fixtureDir() + (state.range(0) != 0 ? "/sparse.log" : "/small.log"));
}

// Opening and mapping, the quick window and the paint of the first screen.
void BM_FirstScreen(benchmark::State& state) {
  Fixture& f = fixture();
  wxEventLoopActivator activate(&f.loop);
  const wxString path = fileFor(state);
  for (auto _ : state) {
    const double start = threadSeconds();
    if (!f.view->openFile(path, "bench.log")) {
      state.SkipWithError("the file did not open");
      return;
    }
    f.view->Update();
    state.SetIterationTime(threadSeconds() - start);
    state.PauseTiming();
    f.runUntil([&] { return !f.view->loadPending(); });
    state.ResumeTiming();
  }
  state.counters["rssMB"] = residentMegabytes();
}
BENCHMARK(BM_FirstScreen)
    ->ArgName("sparse10GB")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// End as a key: the quick window of the end and its paint; then, counted apart, the GUI
// thread's share of the full window that replaces it (the swap and the paint).
void BM_End(benchmark::State& state) {
  Fixture& f = fixture();
  wxEventLoopActivator activate(&f.loop);
  const wxString path = fileFor(state);
  double swapSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.view->openFile(path, "bench.log");
    f.runUntil([&] { return !f.view->loadPending(); });
    state.ResumeTiming();
    const double start = threadSeconds();
    f.pressEnd();
    f.view->Update();
    state.SetIterationTime(threadSeconds() - start);
    const double swapStart = threadSeconds();
    if (!f.runUntil([&] { return !f.view->loadPending(); })) {
      state.SkipWithError("the end's window never arrived");
      return;
    }
    f.view->Update();
    swapSeconds += threadSeconds() - swapStart;
  }
  state.counters["fullWindowGuiMs"] =
      benchmark::Counter(swapSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["rssMB"] = residentMegabytes();
}
BENCHMARK(BM_End)
    ->ArgName("sparse10GB")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runGuiBenchmarks(argc, argv, "large_text_view_bench");
}
