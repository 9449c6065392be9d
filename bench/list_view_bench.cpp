// The detailed list over a listing of 100,000 entries: one full repaint of the window (into a
// memory bitmap of the window's size, and through the window system), scrolling a page, a jump
// to either end by the keyboard until the window stops repainting, and marking every entry with
// the "*" mask as the select command does (the status line's count and bytes included), and a
// new list's making and first paint beside one that paints already.
// A full repaint must stay within a frame (about 16 ms), a jump within 40 ms of the GUI thread's
// time and marking all within about 50 ms.
//
// It needs an X display (run it under xvfb-run); without one it says so and skips.
#include "core/file_entry.h"
#include "model/file_system_model.h"
#include "model/name_mask.h"
#include "views/file_list_view.h"

#include "gui_bench_main.h"
#include "memory_listing.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int kEntries = 100000;

// A report folder: names with spaces and seven extensions, every fiftieth entry a folder.
std::vector<tsl::FileEntry> reportEntries() {
  static const char* const kExtensions[] = {"txt", "jpg", "dat", "log", "gz", "md", "png"};
  std::vector<tsl::FileEntry> made;
  made.reserve(kEntries);
  for (int i = 1; i < kEntries; ++i) {
    tsl::FileEntry e;
    const char* extension = kExtensions[i % 7];
    e.isDirectory = i % 50 == 0;
    e.name = wxString::FromUTF8(e.isDirectory
                                    ? fmt::format("folder {:06}", i)
                                    : fmt::format("report-{:06}-final draft.{}", i, extension));
    if (!e.isDirectory) e.extension = extension;
    e.permissions = e.isDirectory ? "drwxr-xr-x" : "-rw-r--r--";
    e.size = static_cast<std::uint64_t>(i) * 7919 % 50000000;
    e.modified = 1700000000000LL + static_cast<std::int64_t>(i) * 60000;
    made.push_back(e);
  }
  return made;
}

struct Fixture {
  Fixture() {
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 900));
    view = new tsl::FileListView(frame, tsl::FontScope::Panels);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    view->setModel(&model);
    view->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
      ++paints;
      lastPaint = std::chrono::steady_clock::now();
      event.Skip();
    });
    wxTheApp->ProcessPendingEvents();
  }
  bench::MemoryListing model{reportEntries()};
  int paints = 0;
  std::chrono::steady_clock::time_point lastPaint;
  wxFrame* frame = nullptr;
  tsl::FileListView* view = nullptr;
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

void BM_FullRepaintIntoBitmap(benchmark::State& state) {
  Fixture& f = fixture();
  f.view->setCursorIndex(kEntries / 2);
  const wxSize size = f.view->GetClientSize();
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  for (auto _ : state) {
    f.view->paintContents(dc, size);
    benchmark::DoNotOptimize(dc.GetPixel(1, 1, nullptr));
  }
  state.counters["rows"] = f.view->visibleRows() + 1;
}
BENCHMARK(BM_FullRepaintIntoBitmap)->Unit(benchmark::kMillisecond);

// Through the toolkit: invalidate the window and run the event loop until it painted, so the
// figure includes the buffered paint context and the copy to the screen.
void BM_FullRepaintOfTheWindow(benchmark::State& state) {
  Fixture& f = fixture();
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const auto runUntil = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.DispatchTimeout(1);
      wxTheApp->ProcessPendingEvents();
    }
    return true;
  };
  if (!runUntil([&] { return f.view->IsShownOnScreen() && f.paints > 0; })) {
    state.SkipWithError("the window never painted");
    return;
  }
  for (auto _ : state) {
    const int before = f.paints;
    f.view->Refresh();
    f.view->Update();
    if (!runUntil([&] { return f.paints > before; })) {
      state.SkipWithError("the window stopped painting");
      return;
    }
  }
}
BENCHMARK(BM_FullRepaintOfTheWindow)->Unit(benchmark::kMillisecond);

// Page Down over and over: the cursor moves and the new page is painted.
void pageDownAndRepaint(benchmark::State& state, Fixture& f) {
  const wxSize size = f.view->GetClientSize();
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  int row = 0;
  for (auto _ : state) {
    row = (row + f.view->visibleRows()) % kEntries;
    f.view->setCursorIndex(row);
    f.view->paintContents(dc, size);
  }
}

void BM_PageDownAndRepaint(benchmark::State& state) { pageDownAndRepaint(state, fixture()); }
BENCHMARK(BM_PageDownAndRepaint)->Unit(benchmark::kMillisecond);

// A list made as a new tab or a second panel makes it, with the fonts the others paint in, and
// painted once: the cost of showing it before its first rows are up.
void BM_NewListAndItsFirstPaint(benchmark::State& state) {
  Fixture& f = fixture();
  const wxSize size = f.view->GetClientSize();
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  f.view->paintContents(dc, size);  // the fonts are in use already, as in a running program
  for (auto _ : state) {
    auto* view = new tsl::FileListView(f.frame, tsl::FontScope::Panels);
    view->SetSize(size);
    view->setModel(&f.model);
    view->paintContents(dc, size);
    benchmark::DoNotOptimize(dc.GetPixel(1, 1, nullptr));
    state.PauseTiming();
    view->setModel(nullptr);
    delete view;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NewListAndItsFirstPaint)->Unit(benchmark::kMillisecond);

// Hits of a name search over a tree: relative paths, and sizes and times that hardly repeat, so
// that each page shows texts the list has not drawn before. The cursor moves a page and the new
// page is painted, as the hits of a running search are.
std::vector<tsl::FileEntry> searchHits() {
  std::vector<tsl::FileEntry> made;
  made.reserve(kEntries);
  for (int i = 1; i < kEntries; ++i) {
    tsl::FileEntry e;
    e.name = wxString::FromUTF8(
        fmt::format("d{:03}/s{:03}/f{:04}.txt", i % 20, i % 400, static_cast<int>(i * 7L % 499)));
    e.extension = "txt";
    e.permissions = "-rw-r--r--";
    e.size = static_cast<std::uint64_t>(i) * 104729 % 900000000;
    e.modified = 1600000000000LL + static_cast<std::int64_t>(i) * 7919000;
    made.push_back(e);
  }
  return made;
}

void BM_PageDownThroughSearchHits(benchmark::State& state) {
  Fixture& f = fixture();
  static bench::MemoryListing hits{searchHits()};
  f.view->setModel(&hits);
  pageDownAndRepaint(state, f);
  f.view->setModel(&f.model);
}
BENCHMARK(BM_PageDownThroughSearchHits)->Unit(benchmark::kMillisecond);

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// End and Home in turn, typed on the keyboard: the GUI thread's time from the key press until
// the window has not repainted for three seconds. That quiet time is longer than the toolkit
// keeps a scroll indicator up before fading it, so repaints the scroll bar causes count too.
// The argument 1 puts the toolkit's overlay scroll bars back over the rows, for comparison.
void BM_EndOrHomeUntilTheRepaintSettles(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Fixture& f = fixture();
  auto* scrolled = GTK_SCROLLED_WINDOW(f.view->GetHandle());
  gtk_scrolled_window_set_overlay_scrolling(scrolled, state.range(0) != 0);
  struct Restore {
    GtkScrolledWindow* window;
    ~Restore() { gtk_scrolled_window_set_overlay_scrolling(window, FALSE); }
  } restore{scrolled};
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const auto quietFor = [&](Clock::duration quiet) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (f.paints == 0 || Clock::now() - f.lastPaint < quiet) {
      if (Clock::now() > deadline) return false;
      loop.DispatchTimeout(100);
      wxTheApp->ProcessPendingEvents();
      wxTheApp->ProcessIdle();
    }
    return true;
  };
  f.frame->Raise();
  f.view->SetFocus();
  wxUIActionSimulator sim;
  // Without a window manager the keys go to the window under the pointer.
  sim.MouseMove(f.view->GetScreenRect().GetPosition() + wxPoint(40, 60));
  f.view->setCursorIndex(0);
  if (!quietFor(std::chrono::seconds(3))) {
    state.SkipWithError("the window never settled");
    return;
  }
  const int last = f.view->count() - 1;
  bool toEnd = true;
  int paints = 0;
  for (auto _ : state) {
    const int before = f.paints;
    const int target = toEnd ? last : 0;
    const double start = threadSeconds();
    sim.Char(toEnd ? WXK_END : WXK_HOME);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (f.view->cursorIndex() != target || f.paints == before) {
      if (Clock::now() > deadline) {
        state.SkipWithError("the key press did not move the cursor");
        return;
      }
      loop.DispatchTimeout(5);
      wxTheApp->ProcessPendingEvents();
    }
    if (!quietFor(std::chrono::seconds(3))) {
      state.SkipWithError("the window kept repainting");
      return;
    }
    state.SetIterationTime(threadSeconds() - start);
    paints += f.paints - before;
    toEnd = !toEnd;
  }
  state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EndOrHomeUntilTheRepaintSettles)
    ->ArgName("overlay")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

void BM_MarkAll(benchmark::State& state) {
  Fixture& f = fixture();
  bool ok = false;
  const tsl::NameMatcher all = tsl::makeMaskMatcher("*", ok);
  if (!ok) {
    state.SkipWithError("the mask * did not compile");
    return;
  }
  for (auto _ : state) {
    f.view->markMatching(all, true);
    state.PauseTiming();
    if (f.view->selectionSummary().empty()) state.SkipWithError("nothing was marked");
    f.view->markMatching(all, false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MarkAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runGuiBenchmarks(argc, argv, "list_view_bench"); }
