// Compare Directories over two listings held in memory as loaded models hold them: the
// comparison alone at growing sizes (its time must grow in step with the entries), and at
// 100,000 entries a side the whole of F12's work: the comparison and both detailed lists taking
// their marks. Every tenth name is on one side only, and of the names on both sides some differ
// in time, size, kind or letter case. The whole must stay well under a second.
//
// It needs an X display for the lists (run it under xvfb-run); without one it says so and skips.
#include "core/file_entry.h"
#include "model/file_system_model.h"
#include "panel/compare_marking.h"
#include "views/file_list_view.h"

#include "gui_bench_main.h"
#include "memory_listing.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// side 0 is the left listing, 1 the right one.
std::vector<tsl::FileEntry> comparedEntries(int entries, int side) {
  std::vector<tsl::FileEntry> made;
  made.reserve(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    tsl::FileEntry e;
    const int kind = i % 10;
    const char* stem = kind == 3 && side == 1 ? "Report" : "report";
    e.name = wxString::FromUTF8(kind == 0 && side == 1 ? fmt::format("right only {:07}.dat", i)
                                                       : fmt::format("{}-{:07}.dat", stem, i));
    e.extension = "dat";
    e.isDirectory = kind == 4 && side == 1;
    e.permissions = e.isDirectory ? "drwxr-xr-x" : "-rw-r--r--";
    e.size = static_cast<std::uint64_t>(i) * 7919 % 5000000 + (kind == 2 && side == 0 ? 1 : 0);
    e.modified =
        1700000000000LL + static_cast<std::int64_t>(i) * 1000 + (kind == 1 && side == 1 ? 1 : 0);
    made.push_back(e);
  }
  return made;
}

struct Pair {
  explicit Pair(int entries)
      : left(comparedEntries(entries, 0)), right(comparedEntries(entries, 1)) {}
  bench::MemoryListing left;
  bench::MemoryListing right;
};

Pair& pairOf(int entries) {
  static std::map<int, std::unique_ptr<Pair>> pairs;
  auto& pair = pairs[entries];
  if (!pair) pair = std::make_unique<Pair>(entries);
  return *pair;
}

// Of every ten names: one on each side only (2 marks), one newer on the right (1), one larger
// on the left (1), one in another case (2), one folder against a file (2).
std::size_t expectedMarks(int entries) { return static_cast<std::size_t>(entries) / 10 * 8; }

void BM_CompareListings(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  Pair& pair = pairOf(entries);
  for (auto _ : state) {
    tsl::CompareMarks marks = tsl::compareModels(pair.left, pair.right, false);
    if (marks.active.size() + marks.other.size() != expectedMarks(entries)) {
      state.SkipWithError("the marks are not the expected ones");
      break;
    }
    benchmark::DoNotOptimize(marks);
  }
  state.SetComplexityN(entries);
  state.SetItemsProcessed(state.iterations() * entries * 2);
}
BENCHMARK(BM_CompareListings)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

struct Lists {
  Lists() : pair(pairOf(100000)) {
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1400, 900));
    left = new tsl::FileListView(frame, tsl::FontScope::Panels);
    right = new tsl::FileListView(frame, tsl::FontScope::Panels);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(left, 1, wxEXPAND);
    sizer->Add(right, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    left->setModel(&pair.left);
    right->setModel(&pair.right);
    wxTheApp->ProcessPendingEvents();
  }
  Pair& pair;
  wxFrame* frame = nullptr;
  tsl::FileListView* left = nullptr;
  tsl::FileListView* right = nullptr;
};

// F12 on two folders of 100,000 entries: the comparison and both lists taking their marks
// (each list's marked count and bytes included).
void BM_CompareAndMark100k(benchmark::State& state) {
  static Lists lists;
  for (auto _ : state) {
    tsl::CompareMarks marks = tsl::compareModels(lists.pair.left, lists.pair.right, false);
    lists.left->markNames(marks.active);
    lists.right->markNames(marks.other);
    state.PauseTiming();
    if (lists.left->markedSet().items.size() != marks.active.size()) {
      state.SkipWithError("the left list did not take its marks");
    }
    lists.left->markNames({});
    lists.right->markNames({});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CompareAndMark100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runGuiBenchmarks(argc, argv, "compare_marking_bench");
}
