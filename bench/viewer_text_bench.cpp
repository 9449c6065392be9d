// The viewer window with a 16 MiB text: from F3's show to the first painted screen, beside
// reading the same file as cat does and painting one screen of text. Goal: at most twice the
// read and paint. Two files: one byte under 16 MiB, which the viewer reads whole into a
// coloured source view, and 16 MiB exactly, which it maps and shows a window of at a time.
//
//   viewer_text_bench --make-fixture DIR   writes DIR/whole.txt and DIR/mapped.txt
//   viewer_text_bench --open FILE [--end] [--report]
//                                          shows FILE in a viewer window, exits after its paint;
//                                          --end then presses End and exits after the paint of
//                                          the end; --report prints the GUI thread's time of
//                                          each step and the peak resident size to stderr
//   viewer_text_bench --paint              paints one screen of text in a frame and exits
//   viewer_text_bench                      the Google Benchmark cases (under an X display);
//                                          TSL_VIEWER_TEXT_BENCH_DIR names the fixture folder
#include "viewerwindows/viewer_window.h"

#include "app/content_views.h"
#include "archive/content_ref.h"
#include "core/text_mode.h"
#include "preview/file_view.h"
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMappedBytes = 16u * 1024 * 1024;

std::string textOf(std::size_t size) {
  std::string text;
  text.reserve(size + 200);
  for (int line = 0; text.size() < size; ++line)
    text += fmt::format("{:>8}  the viewer shows this line of plain prose, {} words in all\n", line,
                        line % 13 + 9);
  text.resize(size - 1);
  text += '\n';
  return text;
}

bool makeFixture(const char* dir) {
  std::filesystem::create_directories(dir);
  const std::string text = textOf(kMappedBytes);
  std::ofstream mapped(std::filesystem::path(dir) / "mapped.txt", std::ios::binary);
  mapped << text;
  std::ofstream whole(std::filesystem::path(dir) / "whole.txt", std::ios::binary);
  whole << std::string_view(text).substr(0, kMappedBytes - 2) << '\n';
  return static_cast<bool>(mapped) && static_cast<bool>(whole);
}

// The text control the user reads once the view is built: the source view's, or the mapped
// view's. Null while the view is not built.
wxStyledTextCtrl* shownText(tsl::FileView* view) {
  if (view->sourceControl()) return view->sourceControl();
  return view->largeTextView() ? view->largeTextView()->textControl() : nullptr;
}

double threadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The peak resident size so far (VmHWM), in MiB.
double peakResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

// Runs the event loop until the built view's text paints after step() ran; false after 30 s.
// step runs with the painted watch in place, so a paint it causes at once is not missed.
bool runUntilPainted(tsl::ViewerWindow* window, const std::function<void()>& step) {
  bool painted = false;
  auto onPainted = [&](wxStyledTextEvent& event) {
    event.Skip();
    tsl::FileView* view = window->fileView();
    if (view && event.GetEventObject() == shownText(view)) painted = true;
  };
  // Painted events rise to the window, so the view's control needs no binding of its own.
  window->Bind(wxEVT_STC_PAINTED, onPainted);
  step();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (!painted && std::chrono::steady_clock::now() < deadline) loop.DispatchTimeout(10);
  window->Unbind(wxEVT_STC_PAINTED, onPainted);
  return painted;
}

// Shows file in window and runs the event loop until the built view's text has painted; false
// after 30 s. prepared receives the time from the show to the start of the view's build, the
// share of the worker's reading and the hand-over.
bool showAndPaint(tsl::ViewerWindow* window, const wxString& file,
                  std::chrono::duration<double>* prepared = nullptr) {
  bool painted = false;
  auto onPainted = [&](wxStyledTextEvent& event) {
    event.Skip();
    tsl::FileView* view = window->fileView();
    if (view && event.GetEventObject() == shownText(view)) painted = true;
  };
  // Painted events rise to the window, so the view's control needs no binding of its own.
  window->Bind(wxEVT_STC_PAINTED, onPainted);
  const auto start = std::chrono::steady_clock::now();
  window->show(tsl::ContentRef::local(file), tsl::TextMode::Rich);
  const auto deadline = start + std::chrono::seconds(30);
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  bool built = false;
  while (!painted && std::chrono::steady_clock::now() < deadline) {
    loop.DispatchTimeout(10);
    if (!built && window->fileView() && window->fileView()->builtCount() > 0) {
      built = true;
      if (prepared) *prepared = std::chrono::steady_clock::now() - start;
    }
  }
  window->Unbind(wxEVT_STC_PAINTED, onPainted);
  return painted;
}

// End pressed in the large-text view of window, as the user presses it.
bool pressEnd(tsl::ViewerWindow* window) {
  tsl::FileView* view = window->fileView();
  tsl::LargeTextView* large = view ? view->largeTextView() : nullptr;
  if (!large) return false;
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = WXK_END;
  key.SetEventObject(large->textControl());
  large->textControl()->GetEventHandler()->ProcessEvent(key);
  return true;
}

// One screen of text in a plain styled-text control, painted once: what any viewer must do
// at the least after reading the file.
bool paintOneScreen(const std::string& screen) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 800));
  auto* text = new wxStyledTextCtrl(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text, 1, wxEXPAND);
  frame->SetSizer(sizer);
  bool painted = false;
  text->Bind(wxEVT_STC_PAINTED, [&](wxStyledTextEvent& event) {
    event.Skip();
    painted = true;
  });
  text->SetText(wxString::FromUTF8(screen));
  frame->Show();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (!painted && std::chrono::steady_clock::now() < deadline) loop.DispatchTimeout(10);
  frame->Destroy();
  return painted;
}

// Reads the whole file in cat's block size and drops the bytes.
bool readAll(const char* file) {
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> block(128 * 1024);
  ssize_t got = 0;
  while ((got = ::read(fd, block.data(), block.size())) > 0) {
  }
  ::close(fd);
  return got == 0;
}

const std::string& screenText() {
  static const std::string text = textOf(60 * 80);
  return text;
}

int openOnce(char* argv0, const char* file, bool end, bool report) {
  if (!bench::startToolkit(argv0)) return 2;
  auto* window = new tsl::ViewerWindow(nullptr, tsl::makeProgramContentViews());
  const double start = threadMilliseconds();
  if (!showAndPaint(window, wxString::FromUTF8(file))) std::_Exit(1);
  const double firstScreen = threadMilliseconds() - start;
  double endScreen = 0;
  if (end) {
    const double endStart = threadMilliseconds();
    bool pressed = false;
    if (!runUntilPainted(window, [&] { pressed = pressEnd(window); }) || !pressed) std::_Exit(1);
    endScreen = threadMilliseconds() - endStart;
  }
  if (report) {
    wxStyledTextCtrl* text = shownText(window->fileView());
    const wxString top = text->GetLine(text->GetFirstVisibleLine()).Trim();
    std::fprintf(stderr,
                 "gui thread: first screen %.1f ms, end %.1f ms; peak resident %.1f MiB; top line "
                 "\"%s\"\n",
                 firstScreen, endScreen, peakResidentMegabytes(), top.utf8_str().data());
  }
  // Exits at once: tearing the window down is not what the user waits for.
  std::_Exit(0);
}

int paintOnce(char* argv0) {
  if (!bench::startToolkit(argv0)) return 2;
  std::_Exit(paintOneScreen(screenText()) ? 0 : 1);
}

std::string fixtureFile(const char* name) {
  static const std::string dir = [] {
    const char* given = std::getenv("TSL_VIEWER_TEXT_BENCH_DIR");
    std::string path = given ? given : "";
    if (path.empty()) {
      char pattern[] = "/tmp/tsl-viewer-text-bench-XXXXXX";
      path = ::mkdtemp(pattern) ? pattern : "/tmp";
    }
    if (!std::filesystem::exists(path + "/mapped.txt")) makeFixture(path.c_str());
    return path;
  }();
  return dir + "/" + name;
}

// Destroys the windows closed so far, as the next idle time would.
void disposeWindows() {
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

// In one process, so the toolkit's start is left out of both sides: a new viewer window per
// show, as the main window makes after its first F3 only once; the page cache is warm.
void BM_ViewerFirstPaint(benchmark::State& state) {
  const std::string file = fixtureFile(state.range(0) != 0 ? "mapped.txt" : "whole.txt");
  std::chrono::duration<double> preparedTotal{};
  for (auto _ : state) {
    auto* window = new tsl::ViewerWindow(nullptr, tsl::makeProgramContentViews());
    std::chrono::duration<double> prepared{};
    if (!showAndPaint(window, wxString::FromUTF8(file), &prepared)) {
      state.SkipWithError("the viewer never painted the text");
      return;
    }
    state.PauseTiming();
    window->Destroy();
    disposeWindows();
    state.ResumeTiming();
    preparedTotal += prepared;
  }
  state.counters["preparedMs"] =
      benchmark::Counter(preparedTotal.count() * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ViewerFirstPaint)
    ->ArgName("mapped")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadAndPaint(benchmark::State& state) {
  const std::string file = fixtureFile(state.range(0) != 0 ? "mapped.txt" : "whole.txt");
  for (auto _ : state) {
    if (!readAll(file.c_str()) || !paintOneScreen(screenText())) {
      state.SkipWithError("the read or the paint failed");
      return;
    }
    state.PauseTiming();
    disposeWindows();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReadAndPaint)
    ->ArgName("mapped")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--make-fixture") == 0) return makeFixture(argv[2]) ? 0 : 1;
  if (argc >= 3 && std::strcmp(argv[1], "--open") == 0) {
    bool end = false;
    bool report = false;
    for (int i = 3; i < argc; ++i) {
      end = end || std::strcmp(argv[i], "--end") == 0;
      report = report || std::strcmp(argv[i], "--report") == 0;
    }
    return openOnce(argv[0], argv[2], end, report);
  }
  if (argc == 2 && std::strcmp(argv[1], "--paint") == 0) return paintOnce(argv[0]);
  return bench::runGuiBenchmarks(argc, argv, "viewer_text_bench");
}
