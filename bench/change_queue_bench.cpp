// Following a 100,000-entry directory: a burst of 10,000 changed entries applied to the shown
// model the way a panel applies its change queue (each queued name read again, then merged
// into the listing), against the whole-directory relist it would otherwise run (list, hash,
// hand the entries to the shown model, which sorts them). The burst must cost less.
//
// The GUI thread's share of a relist is measured on its own: taking over a listing the worker
// already sorted and hashed, against what the GUI thread did when it hashed the shown rows and
// sorted the listing itself, twice.
//
// TSL_CHANGE_BENCH_DIR names the directory to use (made when missing or incomplete, and
// kept); without it a fresh one is made under /tmp and removed at the end.
#include "core/file_entry.h"
#include "core/text.h"
#include "model/entry_order.h"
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

// A fresh listing as the relist worker hands it over: sorted as the shown model is, hashed.
struct WorkerListing {
  std::vector<tsl::FileEntry> entries;
  std::uint64_t hash = 0;
};

WorkerListing workerListing(const wxString& dir) {
  WorkerListing listing;
  tsl::listDirectory(dir, &listing.entries, {});
  tsl::sortEntries(listing.entries, tsl::kSortByName, true,
                   tsl::FileSystemModel::collationInForce());
  listing.hash = tsl::listingHash(listing.entries);
  return listing;
}

// The GUI thread's part of a relist now: the model takes the sorted listing as it comes.
void BM_RelistOnGuiThread(benchmark::State& state) {
  const wxString dir = tsl::fromFileName(fixture().dir);
  tsl::LocalFileSystemModel& model = shownModel(dir);
  const WorkerListing listing = workerListing(dir);
  const tsl::ListingSort sortedBy{tsl::kSortByName, true, tsl::FileSystemModel::collationInForce()};
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<tsl::FileEntry> entries = listing.entries;
    state.ResumeTiming();
    benchmark::DoNotOptimize(model.entriesHash() == listing.hash);
    model.adoptListing(std::move(entries), sortedBy, listing.hash);
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_RelistOnGuiThread)->Unit(benchmark::kMillisecond);

// The same part as it was: the shown rows hashed for the comparison, the listing sorted by the
// model as it took it and once more by the view.
void BM_RelistOnGuiThreadBefore(benchmark::State& state) {
  const wxString dir = tsl::fromFileName(fixture().dir);
  tsl::LocalFileSystemModel& model = shownModel(dir);
  WorkerListing listing;
  tsl::listDirectory(dir, &listing.entries, {});
  listing.hash = tsl::listingHash(listing.entries);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<tsl::FileEntry> entries = listing.entries;
    state.ResumeTiming();
    std::uint64_t sum = 0;
    for (size_t r = 0; r < model.rowCount(); ++r) sum += model.entry(r).contentHash();
    benchmark::DoNotOptimize(sum);
    model.replaceEntries(std::move(entries));
    model.setSort(tsl::kSortByName, true);
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_RelistOnGuiThreadBefore)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
