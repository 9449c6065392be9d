// The line pager's time on the GUI thread for archive-sized listings: handing it the lines (as
// each growth of a listing does), a jump to the end with its paint, and a typed find, the first
// keystroke (which builds the lower-cased copies) apart from the next ones. Run under xvfb-run.
#include "textview/text_pager_view.h"

#include "gui_bench_main.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <vector>

namespace {

std::vector<wxString> listingLines(int count) {
  std::vector<wxString> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    lines.push_back(wxString::FromUTF8(
        fmt::format("-rw-r--r--  {:>10}  2024-05-{:02} 12:{:02}  src/module{}/part{}/file{}.cpp",
                    i * 37 % 99991, i % 28 + 1, i % 60, i % 97, i % 13, i)));
  return lines;
}

// A shown pager in a frame of an ordinary viewer's size.
struct ShownPager {
  ShownPager() {
    frame = new wxFrame(nullptr, wxID_ANY, "pager", wxPoint(0, 0), wxSize(1000, 700));
    pager = new tsl::TextPagerView(frame, tsl::FontScope::Viewers);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(pager, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    wxYield();
  }
  ~ShownPager() { frame->Destroy(); }

  wxFrame* frame;
  tsl::TextPagerView* pager;
};

void BM_AssignLines(benchmark::State& state) {
  ShownPager shown;
  const std::vector<wxString> lines = listingLines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<wxString> copy = lines;
    state.ResumeTiming();
    shown.pager->updateLines("reading", std::move(copy));
  }
}
BENCHMARK(BM_AssignLines)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_JumpToEndAndPaint(benchmark::State& state) {
  ShownPager shown;
  shown.pager->setLines("done", listingLines(static_cast<int>(state.range(0))));
  bool atEnd = false;
  for (auto _ : state) {
    // End and Home by their scroll-bar events, each followed by its paint.
    wxScrollWinEvent event(atEnd ? wxEVT_SCROLLWIN_TOP : wxEVT_SCROLLWIN_BOTTOM, 0, wxVERTICAL);
    event.SetEventObject(shown.pager);
    shown.pager->GetEventHandler()->ProcessEvent(event);
    shown.pager->Update();
    atEnd = !atEnd;
  }
}
BENCHMARK(BM_JumpToEndAndPaint)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// A listing line is short, but a pager may be handed a text without line breaks: one line of
// that many characters, painted after a step to the right.
void BM_PaintOneLongLine(benchmark::State& state) {
  ShownPager shown;
  shown.pager->setLines("done", {wxString(static_cast<std::size_t>(state.range(0)), 'x')});
  bool right = false;
  for (auto _ : state) {
    wxScrollWinEvent event(right ? wxEVT_SCROLLWIN_LINEUP : wxEVT_SCROLLWIN_LINEDOWN, 0,
                           wxHORIZONTAL);
    event.SetEventObject(shown.pager);
    shown.pager->GetEventHandler()->ProcessEvent(event);
    shown.pager->Update();
    right = !right;
  }
}
BENCHMARK(BM_PaintOneLongLine)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);

// The first character of a find over fresh lines: the copies are built, then searched to the
// last line, where the only match is.
void BM_FirstFindKeystroke(benchmark::State& state) {
  ShownPager shown;
  std::vector<wxString> lines = listingLines(static_cast<int>(state.range(0)));
  lines.back() = "ZZZ the last";
  for (auto _ : state) {
    state.PauseTiming();
    shown.pager->setLines("done", lines);
    state.ResumeTiming();
    shown.pager->typeFindChar('z');
  }
}
BENCHMARK(BM_FirstFindKeystroke)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Further keystrokes reuse the copies.
void BM_NextFindKeystroke(benchmark::State& state) {
  ShownPager shown;
  std::vector<wxString> lines = listingLines(static_cast<int>(state.range(0)));
  lines.back() = "ZZZ the last";
  shown.pager->setLines("done", lines);
  shown.pager->typeFindChar('z');
  for (auto _ : state) {
    shown.pager->typeFindChar('z');
    shown.pager->handleFindKey(WXK_BACK);
  }
}
BENCHMARK(BM_NextFindKeystroke)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runGuiBenchmarks(argc, argv, "text_pager_bench"); }
