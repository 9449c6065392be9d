// The directory tree over a directory with 50,000 subdirectories: what the worker spends
// listing it, and what the GUI thread spends merging what arrives (one whole batch, and the
// same nodes arriving as 200 ms batches of 5,000), which is all the window waits for.
#include "jobs/tree_build_job.h"
#include "views/tree_model.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kDirectories = 50000;

const std::string& fixture() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string& root = *new std::string([] {
    std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    base += "/tsl-tree-bench-" + std::to_string(::getpid());
    ::mkdir(base.c_str(), 0700);
    for (int i = 0; i < kDirectories; ++i) ::mkdir((base + "/d" + std::to_string(i)).c_str(), 0700);
    std::atexit([] {
      for (int i = 0; i < kDirectories; ++i)
        ::rmdir((fixture() + "/d" + std::to_string(i)).c_str());
      ::rmdir(fixture().c_str());
    });
    return base;
  }());
  return root;
}

std::vector<tsl::TreeItem> itemsOf(const std::string& root) {
  std::vector<tsl::TreeItem> items;
  items.push_back({wxString::FromUTF8(root), wxString::FromUTF8(root), -1, 0, false});
  for (tsl::Subdirectory& s : tsl::listSubdirectories(wxString::FromUTF8(root), 0, {}))
    items.push_back({std::move(s.name), std::move(s.path), 0, 1, false});
  return items;
}

void BM_ListSubdirectories(benchmark::State& state) {
  const wxString root = wxString::FromUTF8(fixture());
  for (auto _ : state) benchmark::DoNotOptimize(tsl::listSubdirectories(root, 0, {}));
  state.SetItemsProcessed(state.iterations() * kDirectories);
}
BENCHMARK(BM_ListSubdirectories)->Unit(benchmark::kMillisecond);

void BM_MergeWholeBatch(benchmark::State& state) {
  const std::vector<tsl::TreeItem> items = itemsOf(fixture());
  for (auto _ : state) {
    tsl::TreeModel model;
    model.startBuild(wxString::FromUTF8(fixture()), "root", false);
    model.mergeBatch(items);
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(state.iterations() * kDirectories);
}
BENCHMARK(BM_MergeWholeBatch)->Unit(benchmark::kMillisecond);

// One batch of 5,000 arriving into a tree that already holds 45,000: the longest pause a
// batch causes while the user keeps moving.
void BM_MergeLastBatchOf5000(benchmark::State& state) {
  const std::vector<tsl::TreeItem> items = itemsOf(fixture());
  const std::vector<tsl::TreeItem> head(items.begin(), items.end() - 5000);
  const std::vector<tsl::TreeItem> tail(items.end() - 5000, items.end());
  for (auto _ : state) {
    state.PauseTiming();
    tsl::TreeModel model;
    model.startBuild(wxString::FromUTF8(fixture()), "root", false);
    model.mergeBatch(head);
    model.moveTreeCursor(20000, false, false);
    state.ResumeTiming();
    model.mergeBatch(tail);
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_MergeLastBatchOf5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
