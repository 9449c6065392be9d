// The hex view over files of very different sizes: the GUI thread's time for the first paint of
// a 10 GB sparse file against a 10 KB file, and for a jump to the end and back by the keyboard;
// both must not grow with the file and stay well under 100 ms. With --find the program is one
// byte search over a mapped file, for hyperfine beside grep (bench/compare-hex-find.sh).
//
//   hex_view_bench                        the benchmarks (under xvfb-run)
//   hex_view_bench --make-fixture DIR     writes DIR/small.bin, DIR/sparse.bin, DIR/text.bin
//   hex_view_bench --find FILE TEXT       prints the offset of TEXT's first match, or -1
//
// TSL_HEX_BENCH_DIR names the fixture folder of the benchmarks (default: made under /tmp).
#include "platform/mapped_file.h"
#include "textview/hex_search_job.h"
#include "textview/hex_view.h"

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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::int64_t kSparseBytes = 10'000'000'000;
constexpr std::int64_t kSmallBytes = 10'000;
constexpr std::int64_t kTextBytes = 2'000'000'000;
// In the last bytes of the text file, and nowhere else.
constexpr char kNeedle[] = "Q7#z";

bool writeSparse(const std::string& path, std::int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::ftruncate(fd, size) == 0 && ::pwrite(fd, "sparse", 6, size / 2) == 6;
  ::close(fd);
  return ok;
}

// Lines of words and numbers, as a log or a source file has, ending in the needle.
bool writeText(const std::string& path, std::int64_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (!file) return false;
  std::string block;
  for (int i = 0; block.size() < (1 << 20); ++i)
    block += fmt::format("{:08} the quick brown fox jumps over the lazy dog; status={} ok\n", i,
                         i * 7919 % 1000);
  std::int64_t written = 0;
  const std::int64_t body = size - static_cast<std::int64_t>(std::strlen(kNeedle));
  while (written < body) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), body - written));
    if (std::fwrite(block.data(), 1, count, file) != count) break;
    written += static_cast<std::int64_t>(count);
  }
  const bool ok = written == body && std::fputs(kNeedle, file) >= 0;
  return std::fclose(file) == 0 && ok;
}

bool makeFixture(const std::string& dir) {
  const std::string small = dir + "/small.bin";
  std::string bytes;
  for (std::int64_t i = 0; i < kSmallBytes; ++i) bytes += static_cast<char>(i * 31);
  std::FILE* file = std::fopen(small.c_str(), "wbe");
  if (!file) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  struct stat st {};
  const std::string text = dir + "/text.bin";
  if (::stat(text.c_str(), &st) != 0 || st.st_size != kTextBytes) {
    if (!writeText(text, kTextBytes)) return false;
  }
  return writeSparse(dir + "/sparse.bin", kSparseBytes);
}

const std::string& fixtureDir() {
  static const std::string dir = [] {
    const char* given = std::getenv("TSL_HEX_BENCH_DIR");
    std::string path = given ? given : "";
    if (path.empty()) {
      char name[] = "/tmp/tsl-hex-bench-XXXXXX";
      path = ::mkdtemp(name) ? name : "/tmp";
    }
    // Only the small and the sparse file are needed here: quick to make.
    std::FILE* file = std::fopen((path + "/small.bin").c_str(), "wbe");
    if (file) {
      for (std::int64_t i = 0; i < kSmallBytes; ++i) std::fputc(static_cast<int>(i * 31), file);
      std::fclose(file);
    }
    writeSparse(path + "/sparse.bin", kSparseBytes);
    return path;
  }();
  return dir;
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Fixture {
  Fixture() {
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 900));
    view = new tsl::HexView(frame, tsl::FontScope::Hex);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    view->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
      ++paints;
      event.Skip();
    });
  }
  // Runs the event loop until done() holds; false after 5 s.
  bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.DispatchTimeout(1);
      wxTheApp->ProcessPendingEvents();
    }
    return true;
  }
  wxFrame* frame = nullptr;
  tsl::HexView* view = nullptr;
  int paints = 0;
  wxGUIEventLoop loop;
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

std::string fileFor(const benchmark::State& state) {
  return fixtureDir() + (state.range(0) != 0 ? "/sparse.bin" : "/small.bin");
}

// From being handed the path to the end of the paint that shows its first rows: opening and
// mapping the file, formatting the rows and drawing them.
void BM_FirstPaint(benchmark::State& state) {
  Fixture& f = fixture();
  wxEventLoopActivator activate(&f.loop);
  const wxString path = wxString::FromUTF8(fileFor(state));
  if (!f.runUntil([&] { return f.view->IsShownOnScreen() && f.paints > 0; })) {
    state.SkipWithError("the window never painted");
    return;
  }
  for (auto _ : state) {
    f.view->showPath(wxString());
    f.runUntil([] { return true; });
    const int before = f.paints;
    const double start = threadSeconds();
    f.view->showPath(path);
    f.view->Update();
    if (!f.runUntil([&] { return f.paints > before; })) {
      state.SkipWithError("the window stopped painting");
      return;
    }
    state.SetIterationTime(threadSeconds() - start);
  }
  if (!f.view->statusText().empty()) state.SkipWithError("the file did not open");
  state.counters["rows"] = static_cast<double>(f.view->rowCount());
}
BENCHMARK(BM_FirstPaint)
    ->ArgName("sparse10GB")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// End, then Home, as key events: the scroll and the repaint of the new page.
void BM_EndOrHome(benchmark::State& state) {
  Fixture& f = fixture();
  wxEventLoopActivator activate(&f.loop);
  f.view->showPath(wxString::FromUTF8(fileFor(state)));
  if (!f.runUntil([&] { return f.view->IsShownOnScreen() && f.paints > 0; })) {
    state.SkipWithError("the window never painted");
    return;
  }
  bool toEnd = true;
  for (auto _ : state) {
    const int before = f.paints;
    const double start = threadSeconds();
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = toEnd ? WXK_END : WXK_HOME;
    key.SetEventObject(f.view);
    f.view->GetEventHandler()->ProcessEvent(key);
    f.view->Update();
    if (!f.runUntil(
            [&] { return f.paints > before || f.view->rowCount() <= f.view->pageRows(); })) {
      state.SkipWithError("the window stopped painting");
      return;
    }
    state.SetIterationTime(threadSeconds() - start);
    toEnd = !toEnd;
  }
}
BENCHMARK(BM_EndOrHome)
    ->ArgName("sparse10GB")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int find(const char* path, const char* text) {
  auto source = tsl::MappedByteSource::openPath(path);
  if (!source) {
    std::fprintf(stderr, "cannot map %s\n", path);
    return 2;
  }
  const std::vector<std::uint8_t> pattern(text, text + std::strlen(text));
  const std::int64_t found = tsl::scanForPattern(source->data(), source->size(), pattern, true, 0,
                                                 source->size(), nullptr, true);
  std::printf("%lld\n", static_cast<long long>(found));
  return found >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--find") == 0) return find(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--make-fixture") == 0) return makeFixture(argv[2]) ? 0 : 1;
  return bench::runGuiBenchmarks(argc, argv, "hex_view_bench");
}
