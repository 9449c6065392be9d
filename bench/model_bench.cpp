// Loading a 100,000-entry directory into the local listing model (sorted by name, one mask
// filter applied), next to bare enumeration of the same directory; and re-sorting and
// re-filtering the loaded model, which must stay well below the cost of listing again.
//
// TSL_MODEL_BENCH_DIR names the directory to use (made when missing or incomplete, and
// kept); without it a fresh one is made under /tmp and removed at the end.
#include "core/text.h"
#include "model/filter.h"
#include "model/filter_compiler.h"
#include "model/local_dir_reader.h"
#include "model/local_file_system_model.h"
#include "platform/dir_reader.h"
#include "fixture_dir.h"
#include "large_folder.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kEntries = 100000;
struct Fixture : FixtureDir {
  Fixture() : FixtureDir("TSL_MODEL_BENCH_DIR", "/tmp/tsl-model-bench-XXXXXX") {
    fillLargeFolder(dir, kEntries, true);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// A filter with one rule that hides the names matching a glob.
std::shared_ptr<const tsl::CompiledFilter> hiding(const char* mask) {
  tsl::FilterCondition condition;
  condition.kind = tsl::FilterCondition::Name;
  condition.mask = mask;
  tsl::FilterRule rule;
  rule.name = "bench";
  rule.action = tsl::FilterRule::Ignore;
  rule.conditions.push_back(condition);
  tsl::ListingFilter filter;
  filter.rules.push_back(rule);
  bool ok = false;
  wxString message;
  auto compiled = tsl::compileFilter(filter, ok, message);
  if (!ok) std::abort();
  return compiled;
}

// The baseline: every entry's name and its own status, nothing kept.
void BM_Enumerate(benchmark::State& state) {
  const std::string& dir = fixture().dir;
  for (auto _ : state) {
    tsl::DirReaderPtr reader = tsl::openDirReader(dir);
    tsl::RawDirEntry e;
    std::uint64_t sum = 0;
    while (reader->next(e)) sum += e.size + static_cast<std::uint64_t>(e.mtime) + e.mode;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Enumerate)->Unit(benchmark::kMillisecond);

// The listing as the relist job produces it: entries with every fact, not yet sorted.
void BM_ListDirectory(benchmark::State& state) {
  const wxString dir = tsl::fromFileName(fixture().dir);
  for (auto _ : state) {
    std::vector<tsl::FileEntry> entries;
    if (!tsl::listDirectory(dir, &entries, {})) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ListDirectory)->Unit(benchmark::kMillisecond);

// What a panel pays to open the directory in a new model: list, sort by name, filter by a
// mask.
void BM_ModelLoadSortedAndFiltered(benchmark::State& state) {
  const wxString dir = tsl::fromFileName(fixture().dir);
  const auto filter = hiding("*.tmp");
  for (auto _ : state) {
    tsl::LocalFileSystemModel model;
    model.setLocalFilter(filter);
    if (!model.load(dir)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ModelLoadSortedAndFiltered)->Unit(benchmark::kMillisecond);

// What a panel runs on a worker to show the directory: the reader its model hands out, which
// lists and sorts into a model of its own (the filter is applied when the panel takes it).
void BM_ModelReader(benchmark::State& state) {
  const wxString dir = tsl::fromFileName(fixture().dir);
  const tsl::LocalFileSystemModel shown;
  const tsl::CancelToken cancel;
  for (auto _ : state) {
    tsl::LocationRead read = shown.reader(dir, false)(cancel);
    if (!read.model) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read.model.get());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ModelReader)->Unit(benchmark::kMillisecond);

// The same in the panel's existing model, which replaces the listing it shows.
void BM_ModelReloadSortedAndFiltered(benchmark::State& state) {
  const wxString dir = tsl::fromFileName(fixture().dir);
  tsl::LocalFileSystemModel model;
  model.setLocalFilter(hiding("*.tmp"));
  if (!model.load(dir)) state.SkipWithError("load failed");
  for (auto _ : state) {
    if (!model.load(dir)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ModelReloadSortedAndFiltered)->Unit(benchmark::kMillisecond);

// Clicking another column of the loaded, filtered model.
void BM_Resort(benchmark::State& state) {
  tsl::LocalFileSystemModel model;
  model.setLocalFilter(hiding("*.tmp"));
  if (!model.load(tsl::fromFileName(fixture().dir))) state.SkipWithError("load failed");
  const int key = static_cast<int>(state.range(0));
  bool ascending = true;
  for (auto _ : state) {
    ascending = !ascending;
    model.setSort(key, ascending);
    benchmark::DoNotOptimize(model.viewSignature());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Resort)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Switching the panel's filter on the loaded model.
void BM_Refilter(benchmark::State& state) {
  tsl::LocalFileSystemModel model;
  if (!model.load(tsl::fromFileName(fixture().dir))) state.SkipWithError("load failed");
  const auto first = hiding("*.tmp");
  const auto second = hiding("IMG_*");
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    model.setLocalFilter(flip ? first : second);
    benchmark::DoNotOptimize(model.viewSignature());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Refilter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
