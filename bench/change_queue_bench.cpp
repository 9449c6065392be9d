// Following a 100,000-entry directory: a burst of 10,000 changed entries applied to the shown
// model the way a panel applies its change queue (each queued name read again, then merged
// into the listing), against the whole-directory relist it would otherwise run (list, hash,
// hand the entries to the shown model, which sorts them). The burst must cost less.
//
// TSL_CHANGE_BENCH_DIR names the directory to use (made when missing or incomplete, and
// kept); without it a fresh one is made under /tmp and removed at the end.
#include "core/file_entry.h"
#include "core/text.h"
#include "model/local_dir_reader.h"
#include "model/local_file_system_model.h"
#include "fixture_dir.h"
#include "large_folder.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int kEntries = 100000;
struct Fixture : FixtureDir {
  Fixture() : FixtureDir("TSL_CHANGE_BENCH_DIR", "/tmp/tsl-change-bench-XXXXXX") {
    fillLargeFolder(dir, kEntries, false);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The shown listing, loaded once per benchmark and sorted by name.
tsl::LocalFileSystemModel& shownModel(const wxString& dir) {
  static tsl::LocalFileSystemModel model;
  static bool loaded = false;
  if (!loaded) {
    loaded = model.load(dir);
    model.setSort(0, true);
  }
  return model;
}

// A burst of changed names, spread over the directory as a build or a sync would touch them.
void BM_ApplyBurst(benchmark::State& state) {
  const wxString dir = tsl::fromFileName(fixture().dir);
  tsl::LocalFileSystemModel& model = shownModel(dir);
  const int burst = static_cast<int>(state.range(0));
  std::vector<wxString> names;
  for (int i = 0; i < burst; ++i)
    names.push_back(wxString::FromUTF8(largeFolderName(i * (kEntries / burst))));
  for (auto _ : state) {
    std::vector<wxString> removed;
    std::vector<tsl::FileEntry> updated;
    updated.reserve(names.size());
    for (const wxString& name : names) {
      tsl::FileEntry entry;
      if (tsl::loadEntry(dir, name, entry)) {
        updated.push_back(std::move(entry));
      } else {
        removed.push_back(name);
      }
    }
    model.applyChanges(removed, std::move(updated));
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_ApplyBurst)->Arg(512)->Arg(10000)->Unit(benchmark::kMillisecond);

// The whole-directory relist: listed and hashed on the worker, taken and sorted by the model.
void BM_FullRelist(benchmark::State& state) {
  const wxString dir = tsl::fromFileName(fixture().dir);
  tsl::LocalFileSystemModel& model = shownModel(dir);
  for (auto _ : state) {
    std::vector<tsl::FileEntry> entries;
    if (!tsl::listDirectory(dir, &entries, {})) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(tsl::listingHash(entries));
    model.replaceEntries(std::move(entries));
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_FullRelist)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
