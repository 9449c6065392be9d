// The quick view stepping onto a large photo until its fitted picture has painted, and onto a
// media file until its card has painted. Goals: the photo in at most half the time ImageMagick
// takes to decode it and scale it to 800×800; the card in at most a fifth of ffprobe's time on
// the same file.
//
//   picture_preview_bench --show FILE   shows FILE in a quick view, exits after its paint
//   picture_preview_bench --view FILE   the same in a viewer window's view (F3), which asks for
//                                       the whole picture
//   picture_preview_bench --empty       starts the toolkit and paints an empty frame: the share
//                                       of --show that is no preview at all
//   picture_preview_bench               the Google Benchmark cases, in one process, so the
//                                       toolkit's start is left out (under an X display);
//                                       TSL_PICTURE_BENCH_PHOTO and TSL_PICTURE_BENCH_MEDIA
//                                       name the files; the small picture's cases make their
//                                       own under /tmp
// With TSL_PICTURE_BENCH_CPU naming a file, --show and --view append to it the processor time
// the GUI thread used, in milliseconds, one line a run.
#include "imageio/image_handlers.h"
#include "imageio/picture_decoder.h"
#include "preview/file_view.h"

#include "../tests/imageio/picture_bombs.h"
#include "gui_bench_main.h"

#include <benchmark/benchmark.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <functional>
#include <string>

namespace {

// A panel-sized frame holding a quick view, as the main window shows it beside a panel.
struct QuickView {
  // scope Viewers: the view of a viewer window (F3), in a window of a viewer's size.
  explicit QuickView(tsl::FontScope scope = tsl::FontScope::Panels) {
    const wxSize size = scope == tsl::FontScope::Panels ? wxSize(900, 800) : wxSize(1200, 900);
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), size);
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    view = new tsl::FileView(frame, scope, tsl::TextMode::Rich);
    frame->GetSizer()->Add(view, 1, wxEXPAND);
    frame->Show();
    frame->Layout();
  }
  ~QuickView() { frame->Destroy(); }
  wxFrame* frame = nullptr;
  tsl::FileView* view = nullptr;
};

void runUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (!done() && std::chrono::steady_clock::now() < deadline) loop.DispatchTimeout(5);
}

// Shows file and runs the event loop until the built view has painted once; false after 30 s.
// built receives the time from the cursor's step to the end of the build, before the paint.
bool showAndPaint(QuickView& quick, const std::string& file,
                  std::chrono::duration<double>* built = nullptr) {
  tsl::FileView* view = quick.view;
  const std::int64_t builds = view->builtCount();
  bool painted = false;
  wxWindow* watched = nullptr;
  auto onPaint = [&](wxPaintEvent& event) {
    // Set before the view's own handler runs; the loop sees it only once that dispatch ends.
    painted = true;
    event.Skip();
  };
  const auto start = std::chrono::steady_clock::now();
  view->showPath(wxString::FromUTF8(file));
  runUntil([&] {
    if (watched == nullptr && view->builtCount() > builds && view->contentWindow()) {
      if (built) *built = std::chrono::steady_clock::now() - start;
      watched = view->contentWindow();
      watched->Bind(wxEVT_PAINT, onPaint);
      // The picture view is kept from step to step, so nothing else asks for its paint.
      watched->Refresh(false);
    }
    return painted;
  });
  if (watched) watched->Unbind(wxEVT_PAINT, onPaint);
  return painted;
}

// The GUI thread's processor time so far, appended to the file TSL_PICTURE_BENCH_CPU names.
void noteGuiThreadTime() {
  const char* note = std::getenv("TSL_PICTURE_BENCH_CPU");
  if (note == nullptr || *note == '\0') return;
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  if (std::FILE* out = std::fopen(note, "a")) {
    std::fprintf(out, "%.1f\n", used.tv_sec * 1000.0 + used.tv_nsec / 1e6);
    std::fclose(out);
  }
}

int showOnce(char* argv0, const char* file, tsl::FontScope scope) {
  if (!bench::startToolkit(argv0)) return 2;
  tsl::registerImageHandlers();
  auto* quick = new QuickView(scope);
  runUntil([&] { return quick->view->IsShownOnScreen(); });
  const bool painted = showAndPaint(*quick, file);
  noteGuiThreadTime();
  // Exits at once: tearing the window down is not what the user waits for.
  std::_Exit(painted ? 0 : 1);
}

int emptyOnce(char* argv0) {
  if (!bench::startToolkit(argv0)) return 2;
  tsl::registerImageHandlers();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(900, 800));
  bool painted = false;
  frame->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
    painted = true;
    event.Skip();
  });
  frame->Show();
  runUntil([&] { return painted; });
  std::_Exit(painted ? 0 : 1);
}

// Between two steps onto the measured file the view shows another, so that every step starts
// from a different target, as the cursor moving in a panel does.
void stepBench(benchmark::State& state, const char* variable) {
  const char* file = std::getenv(variable);
  if (file == nullptr || *file == '\0') {
    state.SkipWithError((std::string(variable) + " is not set").c_str());
    return;
  }
  tsl::registerImageHandlers();
  QuickView quick;
  runUntil([&] { return quick.view->IsShownOnScreen(); });
  std::chrono::duration<double> builtTotal{};
  for (auto _ : state) {
    std::chrono::duration<double> built{};
    if (!showAndPaint(quick, file, &built)) {
      state.SkipWithError("the view never painted the file");
      return;
    }
    builtTotal += built;
    state.PauseTiming();
    quick.view->showPath("/");
    runUntil([&] { return !quick.view->isPreparing(); });
    state.ResumeTiming();
  }
  state.counters["builtMs"] =
      benchmark::Counter(builtTotal.count() * 1000, benchmark::Counter::kAvgIterations);
}

void BM_PhotoFitted(benchmark::State& state) { stepBench(state, "TSL_PICTURE_BENCH_PHOTO"); }
BENCHMARK(BM_PhotoFitted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MediaCard(benchmark::State& state) { stepBench(state, "TSL_PICTURE_BENCH_MEDIA"); }
BENCHMARK(BM_MediaCard)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 64x64 picture stepped onto in three ways: alone (from another picture), after a slow picture (a
// run-length bitmap of 11585² coded in 1 MB) the view left while its decoder was at work, and
// while a row's icon (the largest PNG within the bounds, in an icon file) is decoded for the
// listing. Goal: the last two within 10 % of the first.
struct SchedulingFiles {
  SchedulingFiles() {
    char name[] = "/tmp/tsl-picture-lanes-XXXXXX";
    if (::mkdtemp(name) == nullptr) return;
    dir = name;
    small = dir + "/small.png";
    other = dir + "/other.png";
    slow = dir + "/slow.bmp";
    icon = dir + "/large.ico";
    wxImage(64, 64).SaveFile(wxString::FromUTF8(small), wxBITMAP_TYPE_PNG);
    wxImage(48, 64).SaveFile(wxString::FromUTF8(other), wxBITMAP_TYPE_PNG);
    std::ofstream(slow, std::ios::binary) << tsl::test::runLengthBmp(11585, 11585);
    std::ofstream(icon, std::ios::binary)
        << tsl::test::iconOf({tsl::test::blackPng(11585, 11585, 11585)}, {0});
  }
  ~SchedulingFiles() {
    for (const std::string& file : {small, other, slow, icon}) std::remove(file.c_str());
    ::rmdir(dir.c_str());
  }
  std::string dir, small, other, slow, icon;
};

const SchedulingFiles& schedulingFiles() {
  static const SchedulingFiles files;
  return files;
}

void runFor(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  runUntil([&] { return std::chrono::steady_clock::now() >= until; });
}

enum class Before { OtherPicture, SlowPicture, RowIcon };

void smallPictureBench(benchmark::State& state, Before before) {
  tsl::registerImageHandlers();
  const SchedulingFiles& files = schedulingFiles();
  QuickView quick;
  runUntil([&] { return quick.view->IsShownOnScreen(); });
  if (!showAndPaint(quick, files.small)) {
    state.SkipWithError("the view never painted the picture");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::future<tsl::PictureResult> icon;
    // Every step starts from another picture's view.
    if (!showAndPaint(quick, files.other)) {
      state.SkipWithError("the view never painted the other picture");
      return;
    }
    if (before == Before::SlowPicture) quick.view->showPath(wxString::FromUTF8(files.slow));
    if (before == Before::RowIcon) {
      icon = std::async(std::launch::async, [&] {
        tsl::PictureRequest request;
        request.source = tsl::PictureSource::file(wxString::FromUTF8(files.icon));
        request.lane = tsl::PictureLane::Background;
        request.type = wxBITMAP_TYPE_ICO;
        request.box = {16, 16};
        return tsl::PictureDecoder::instance().decode(request);
      });
    }
    // The same pause before every step: the slow picture is then well into its work, with the
    // lane's second decoder started and through its start, and the row's icon too.
    runFor(std::chrono::milliseconds(700));
    state.ResumeTiming();
    if (!showAndPaint(quick, files.small)) {
      state.SkipWithError("the view never painted the picture");
      return;
    }
    state.PauseTiming();
    if (icon.valid() && !icon.get().ok()) {
      state.SkipWithError("the row's icon did not decode");
      return;
    }
    state.ResumeTiming();
  }
}

void BM_SmallPictureAlone(benchmark::State& state) {
  smallPictureBench(state, Before::OtherPicture);
}
BENCHMARK(BM_SmallPictureAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_SmallPictureAfterASlowOne(benchmark::State& state) {
  smallPictureBench(state, Before::SlowPicture);
}
BENCHMARK(BM_SmallPictureAfterASlowOne)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

void BM_SmallPictureBesideARowsIcon(benchmark::State& state) {
  smallPictureBench(state, Before::RowIcon);
}
BENCHMARK(BM_SmallPictureBesideARowsIcon)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0)
    return showOnce(argv[0], argv[2], tsl::FontScope::Panels);
  if (argc == 3 && std::strcmp(argv[1], "--view") == 0)
    return showOnce(argv[0], argv[2], tsl::FontScope::Viewers);
  if (argc == 2 && std::strcmp(argv[1], "--empty") == 0) return emptyOnce(argv[0]);
  return bench::runGuiBenchmarks(argc, argv, "picture_preview_bench");
}
