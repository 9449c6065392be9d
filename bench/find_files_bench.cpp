// Find Files against the tools users know, as whole commands for bench/compare-find-files.sh:
//   find_files_bench --names GLOB DIR      the hits of a case-sensitive name search
//   find_files_bench --contents TEXT DIR   the files that hold TEXT (case-sensitive)
// each printing one full path per line, as find -name and grep -rlF do. Without these
// arguments it runs the in-process figures (Google Benchmark) of the content scan.
#include "core/text.h"
#include "search/content_match.h"
#include "search/search_criteria.h"
#include "search/search_walk.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace tsl;

int runSearch(bool byName, const char* pattern, const char* root) {
  SearchForm form;
  SearchForm::Pattern& field = byName ? form.nameMatch : form.textInclude;
  field = {true, false, true, fromFileName(pattern)};
  bool ok = false;
  wxString error;
  const SearchCriteria criteria = compileSearchCriteria(form, ok, error);
  if (!ok) {
    std::fprintf(stderr, "%s\n", toUtf8(error).c_str());
    return 2;
  }
  SearchWalk walk(criteria, SearchLimits{.maxHits = 1 << 30}, CancelToken());
  std::string out;
  walk.run(fromFileName(root),
           [&](SearchHit hit) {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 &&
      (std::strcmp(argv[1], "--names") == 0 || std::strcmp(argv[1], "--contents") == 0))
    return runSearch(std::strcmp(argv[1], "--names") == 0, argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
