// Find Files against the tools users know, as whole commands for bench/compare-find-files.sh:
//   find_files_bench --names GLOB DIR       the hits of a case-sensitive name search
//   find_files_bench --results GLOB DIR     the same kept as the results panel keeps them
//   find_files_bench --contents TEXT DIR    the files that hold TEXT (case-sensitive)
//   find_files_bench --icontents TEXT DIR   the files that hold TEXT, case ignored
// each printing one full path per line, as find -name and grep -rlF (-rliF) do. Every hit gets
// the facts and the sort key the search's worker gives it for the results panel. Without these
// arguments it runs the in-process figures (Google Benchmark) of the content scan and of the
// GUI thread's share of a name search: taking 20,000 hits into the sorted results panel.
#include "core/preferences.h"
#include "core/text.h"
#include "model/entry_order.h"
#include "search/content_match.h"
#include "search/search_criteria.h"
#include "search/search_hit_order.h"
#include "search/search_job.h"
#include "search/search_results_model.h"
#include "search/search_walk.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tsl;

// The criteria of a name (or contents) search for pattern; none, with the reason told on
// standard error, when the pattern does not compile.
std::optional<SearchCriteria> criteriaFor(bool byName, bool matchCase, const char* pattern) {
  SearchForm form;
  SearchForm::Pattern& field = byName ? form.nameMatch : form.textInclude;
  field = {true, false, matchCase, fromFileName(pattern)};
  bool ok = false;
  wxString error;
  SearchCriteria criteria = compileSearchCriteria(form, ok, error);
  if (!ok) {
    std::fprintf(stderr, "%s\n", toUtf8(error).c_str());
    return std::nullopt;
  }
  return criteria;
}

constexpr SearchLimits kUnlimited{.maxHits = 1 << 30};

int runSearch(bool byName, bool matchCase, const char* pattern, const char* root) {
  const std::optional<SearchCriteria> criteria = criteriaFor(byName, matchCase, pattern);
  if (!criteria) return 2;
  SearchWalk walk(*criteria, kUnlimited, CancelToken());
  std::string out;
  walk.run(fromFileName(root),
           [&](SearchHit hit) {
             makeSortKey(hit);
             out += toFileName(hit.fullPath);
             out += '\n';
             if (out.size() > (1 << 16)) {
               std::fwrite(out.data(), 1, out.size(), stdout);
               out.clear();
             }
           },
           {});
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// The name search as the program keeps its hits: records without full paths, gathered in
// blocks as the search's job hands them over, and taken into sorted results, whose full paths
// are printed. Beside --names it shows what keeping 20,000 hits costs.
int keepResults(const char* pattern, const char* root) {
  const std::optional<SearchCriteria> criteria = criteriaFor(true, true, pattern);
  if (!criteria) return 2;
  SearchWalk walk(*criteria, kUnlimited, CancelToken());
  std::vector<HitBlock> blocks;
  HitBlock block(SearchJob::kChunkHits);
  walk.collectInto(&block, [&] {
    if (block.full()) blocks.push_back(std::exchange(block, HitBlock(SearchJob::kChunkHits)));
  });
  walk.run(fromFileName(root), {}, {});
  blocks.push_back(std::move(block));
  SearchResultsModel results(fromFileName(root));
  results.setSort(kSortByName, true);
  results.appendBlocks(std::move(blocks));
  std::string out;
  for (std::size_t row = 1; row < results.rowCount(); ++row) {
    out += toFileName(results.fullPath(row));
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// The searches of bench/compare-find-files.sh's fixtures in process, without what starting a
// process costs: names ("*.txt" over the 200,000-entry tree) and contents (pthread_mutex_t,
// case ignored, in the copy of /usr/include). Each hit gets its sort key, as on the worker.
void searchFixture(benchmark::State& state, bool byName) {
  const char* dir = std::getenv("TSL_FIND_FILES_BENCH_DIR");
  const std::string root = std::string(dir ? dir : "") + (byName ? "/tree" : "/include");
  if (!dir || ::access(root.c_str(), R_OK) != 0) {
    state.SkipWithError(
        "no fixture: run bench/compare-find-files.sh, or set TSL_FIND_FILES_BENCH_DIR");
    return;
  }
  SearchForm form;
  if (byName)
    form.nameMatch = {true, false, true, "*.txt"};
  else
    form.textInclude = {true, false, false, "pthread_mutex_t"};
  bool ok = false;
  wxString error;
  const SearchCriteria criteria = compileSearchCriteria(form, ok, error);
  std::int64_t hits = 0;
  for (auto _ : state) {
    SearchWalk walk(criteria, kUnlimited, CancelToken());
    walk.leaveOutFullPaths();  // as the search's job does
    walk.run(fromFileName(root),
             [&](SearchHit hit) {
               makeSortKey(hit);
               ++hits;
             },
             {});
  }
  state.counters["hits"] = benchmark::Counter(
      static_cast<double>(hits) / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
}
void BM_NameSearchTree(benchmark::State& state) { searchFixture(state, true); }
BENCHMARK(BM_NameSearchTree)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
void BM_ContentSearchInclude(benchmark::State& state) { searchFixture(state, false); }
BENCHMARK(BM_ContentSearchInclude)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Scanning text held in memory for a needle that is not in it: the whole text is read.
void BM_PlainScan(benchmark::State& state) {
  std::string text(64 << 20, 'x');
  for (std::size_t i = 0; i < text.size(); i += 61) text[i] = '\n';
  const bool matchCase = state.range(0) != 0;
  const ContentPattern pattern({true, false, matchCase, "pthread_mutex_t"});
  for (auto _ : state)
    benchmark::DoNotOptimize(pattern.find(text.data(), static_cast<std::int64_t>(text.size()), {}));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PlainScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RegexScan(benchmark::State& state) {
  std::string text(16 << 20, 'x');
  for (std::size_t i = 0; i < text.size(); i += 61) text[i] = '\n';
  const ContentPattern pattern({true, true, true, "pthread_[a-z]+_t"});
  for (auto _ : state)
    benchmark::DoNotOptimize(pattern.find(text.data(), static_cast<std::int64_t>(text.size()), {}));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RegexScan)->Unit(benchmark::kMillisecond);

// 20,000 hits as a name search of 200,000 entries finds them (bench/compare-find-files.sh's
// tree), in walk order, cut into the batches the panel takes every 40 ms.
std::vector<std::vector<SearchHit>> hitBatches(std::size_t perBatch, bool keyed) {
  std::vector<std::vector<SearchHit>> batches(1);
  for (int d = 0; d < 400; ++d) {
    for (int f = 0; f < 499; ++f) {
      if ((f + d) % 10 != 9) continue;
      FileEntry entry;
      entry.name = d >= 20 ? wxString::Format("d%03d/s%03d/f%04d.txt", d % 20, d, f)
                           : wxString::Format("d%03d/f%04d.txt", d, f);
      entry.extension = "txt";
      entry.size = static_cast<std::uint64_t>(f);
      const wxString path = "/tree/" + entry.name;
      SearchHit hit(std::move(entry), path);
      if (keyed) makeSortKey(hit);
      if (batches.back().size() == perBatch) batches.emplace_back();
      batches.back().push_back(std::move(hit));
    }
  }
  return batches;
}

// The same hits as the search's job hands them over: records in blocks, a batch to a block.
std::vector<HitBlock> hitBlocks(std::size_t perBatch) {
  std::vector<HitBlock> blocks;
  HitKeyScratch scratch;
  for (auto& batch : hitBatches(perBatch, false)) {
    HitBlock& block = blocks.emplace_back(batch.size());
    for (const SearchHit& hit : batch)
      block.addFacts(hit.entry, toFileName(hit.entry.name), false, scratch);
  }
  return blocks;
}

// What the panel's GUI thread does with every batch: the results take it, and the view asks
// for its sort again. state.range(0) is the batch size; the keys come made, as from the worker.
void BM_ResultsTakeHits(benchmark::State& state) {
  sortMode = SortMode::UpperFirst;
  for (auto _ : state) {
    state.PauseTiming();
    auto blocks = hitBlocks(static_cast<std::size_t>(state.range(0)));
    SearchResultsModel model("/tree");
    state.ResumeTiming();
    for (auto& block : blocks) {
      std::vector<HitBlock> batch;
      batch.push_back(std::move(block));
      model.appendBlocks(std::move(batch));
      model.setSort(kSortByName, true);
    }
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_ResultsTakeHits)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same hits in batches of 2,000 as the search's job sends them, sorted by name on its
// worker, with the folders walked in the order a directory lists them (not by name), so that
// each batch falls all over the rows. The batches come in groups of state.range(0), as they
// gather while the panel's timer runs; merging them among the rows is the GUI thread's part.
// state.range(1) 0 leaves the batches unsorted, as the worker sent them before it sorted them.
void BM_ResultsMergeSortedBatches(benchmark::State& state) {
  sortMode = SortMode::UpperFirst;
  const auto gather = static_cast<std::size_t>(state.range(0));
  std::vector<SearchHit> hits;
  for (auto& batch : hitBatches(2000, false))
    for (SearchHit& hit : batch) hits.push_back(std::move(hit));
  // Whole folders, their order mixed up as a directory's listing order is.
  std::vector<std::vector<SearchHit*>> folders;
  for (SearchHit& hit : hits) {
    const wxString folder = hit.entry.name.BeforeLast('/');
    if (folders.empty() || folders.back().front()->entry.name.BeforeLast('/') != folder)
      folders.emplace_back();
    folders.back().push_back(&hit);
  }
  std::mt19937 mix(7);
  std::shuffle(folders.begin(), folders.end(), mix);
  const HitSortSpec byName{kSortByName, true, 0};
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<HitBatch> batches;
    HitKeyScratch scratch;
    std::size_t inBatch = 0;
    for (const auto& folder : folders)
      for (const SearchHit* hit : folder) {
        if (batches.empty() || inBatch == 2000) {
          batches.emplace_back();
          inBatch = 0;
        }
        auto& blocks = batches.back().blocks;
        if (blocks.empty() || blocks.back().full()) blocks.emplace_back(SearchJob::kChunkHits);
        blocks.back().addFacts(hit->entry, toFileName(hit->entry.name), false, scratch);
        ++inBatch;
      }
    if (state.range(1) != 0)
      for (HitBatch& batch : batches) sortHitBatch(batch, byName);
    SearchResultsModel model("/tree");
    model.setSort(kSortByName, true);
    // Where the hits went, which the panel asks for to move the marks with their rows.
    RowInsertions inserted;
    state.ResumeTiming();
    for (std::size_t i = 0; i < batches.size(); i += gather) {
      std::vector<HitBatch> shown;
      for (std::size_t j = i; j < std::min(i + gather, batches.size()); ++j)
        shown.push_back(std::move(batches[j]));
      model.appendHitBatches(std::move(shown), &inserted);
      benchmark::DoNotOptimize(inserted.data());
    }
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_ResultsMergeSortedBatches)
    ->Args({1, 1})
    ->Args({5, 1})
    ->Args({1, 0})
    ->Args({5, 0})
    ->Unit(benchmark::kMillisecond);

// The same work as the results did it before their hits had keys: every row sorted again with
// each batch, names folded at every comparison.
void BM_ResultsTakeHitsSortingAll(benchmark::State& state) {
  sortMode = SortMode::UpperFirst;
  for (auto _ : state) {
    state.PauseTiming();
    auto batches = hitBatches(static_cast<std::size_t>(state.range(0)), false);
    std::vector<SearchHit> rows;
    state.ResumeTiming();
    const EntryOrder order(kSortByName, true, 0);
    for (auto& batch : batches) {
      for (SearchHit& hit : batch) rows.push_back(std::move(hit));
      std::stable_sort(rows.begin(), rows.end(), [&](const SearchHit& a, const SearchHit& b) {
        return order(a.entry, b.entry);
      });
    }
    benchmark::DoNotOptimize(rows.size());
  }
}
BENCHMARK(BM_ResultsTakeHitsSortingAll)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--names") == 0)
    return runSearch(true, true, argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--results") == 0) return keepResults(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--contents") == 0)
    return runSearch(false, true, argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--icontents") == 0)
    return runSearch(false, false, argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
