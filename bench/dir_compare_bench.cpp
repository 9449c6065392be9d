// The folder comparison over two trees, as a command-line driver that hyperfine can run side
// by side with diff -rq (bench/compare-dir-diff.sh), and as a benchmark over the same trees.
// A pair that differs is reported as the diff window shows it, with its line diff, so the few
// edited files cost the line diff engine's time as well.
//
//   dir_compare_bench --compare A B    prints the report, one line each
//   TSL_DIRCMP_A=A TSL_DIRCMP_B=B dir_compare_bench   the Google Benchmark run
#include "compare/dir_compare.h"
#include "core/text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::size_t runComparison(const char* a, const char* b, bool print) {
  std::size_t count = 0;
  tsl::LineBatch batch([&](std::vector<std::string> lines) {
    count += lines.size();
    if (print)
      for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  });
  tsl::compareTrees(a, b, tsl::CancelToken(), batch);
  batch.flush(true);
  return count;
}

void BM_CompareTrees(benchmark::State& state) {
  const char* a = std::getenv("TSL_DIRCMP_A");
  const char* b = std::getenv("TSL_DIRCMP_B");
  if (!a || !b) {
    state.SkipWithError("set TSL_DIRCMP_A and TSL_DIRCMP_B to two folders");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(runComparison(a, b, false));
}
BENCHMARK(BM_CompareTrees)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) {
    runComparison(argv[2], argv[3], true);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
