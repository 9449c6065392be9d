// The line diff engine on two 16 MiB texts with 1 % of their lines changed, and on 16 MiB of
// line feeds (16,777,216 empty lines) with one line changed. Each run reports the process's
// peak resident size against the two inputs' size.
//
//   line_diff_bench --make-fixture DIR   writes DIR/a.txt, DIR/b.txt, DIR/feeds-a, DIR/feeds-b
//   line_diff_bench --diff A B           prints the unified diff of two files (for hyperfine)
//   TSL_DIFF_BENCH_DIR=DIR line_diff_bench   the benchmarks, on that fixture (made if missing)
#include "compare/line_diff.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr std::size_t kTextBytes = 16 * 1024 * 1024;

// Source-like lines of 20 to 100 bytes; every hundredth line of the second text differs
// (replaced, dropped or a line inserted before it).
void makeTexts(std::string& a, std::string& b) {
  std::mt19937_64 random(20261216);
  static constexpr char kWords[][10] = {
      "int",  "return", "value",  "index", "std::", "count", "if (", "const",
      "auto", "buffer", "size()", "};",    "{",     "line",  "next"};
  std::string line;
  std::uint64_t n = 0;
  while (a.size() < kTextBytes - 128) {
    line.assign(random() % 8, ' ');
    const std::size_t target = 20 + random() % 80;
    while (line.size() < target) {
      line += kWords[random() % std::size(kWords)];
      line += ' ';
    }
    line += std::to_string(n);
    line += '\n';
    a += line;
    if (++n % 100 != 0) {
      b += line;
      continue;
    }
    switch (random() % 3) {
      case 0:
        b += "changed " + line;
        break;
      case 1:
        break;
      default:
        b += "inserted\n" + line;
    }
  }
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path fixture() {
  const char* env = std::getenv("TSL_DIFF_BENCH_DIR");
  const std::filesystem::path dir = env != nullptr ? env : "/tmp/tsl-line-diff-bench";
  if (std::filesystem::exists(dir / "feeds-b")) return dir;
  std::filesystem::create_directories(dir);
  std::string a, b;
  makeTexts(a, b);
  writeFile(dir / "a.txt", a);
  writeFile(dir / "b.txt", b);
  std::string feeds(kTextBytes, '\n');
  writeFile(dir / "feeds-a", feeds);
  feeds[kTextBytes / 2] = 'x';
  writeFile(dir / "feeds-b", feeds);
  return dir;
}

double peakBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void runPair(benchmark::State& state, const char* nameA, const char* nameB) {
  const std::filesystem::path dir = fixture();
  const std::string a = (dir / nameA).string(), b = (dir / nameB).string();
  const double inputs =
      static_cast<double>(std::filesystem::file_size(a) + std::filesystem::file_size(b));
  std::size_t lines = 0;
  for (auto _ : state) {
    const auto out = tsl::diffFiles(a, b, "f");
    lines = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["output_lines"] = static_cast<double>(lines);
  state.counters["peak_MiB"] = peakBytes() / (1024.0 * 1024.0);
  state.counters["peak_per_input"] = peakBytes() / inputs;
}

// Run alone (--benchmark_filter) for a peak that is this case's own.
void BM_TwoTextsOnePercentChanged(benchmark::State& state) { runPair(state, "a.txt", "b.txt"); }
BENCHMARK(BM_TwoTextsOnePercentChanged)->Unit(benchmark::kMillisecond);

void BM_SixteenMiBOfLineFeeds(benchmark::State& state) { runPair(state, "feeds-a", "feeds-b"); }
BENCHMARK(BM_SixteenMiBOfLineFeeds)->Unit(benchmark::kMillisecond);

int printDiff(const char* a, const char* b) {
  std::string out;
  for (const std::string& line : tsl::diffFiles(std::string(a), std::string(b), "f")) {
    out += line;
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return out.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--diff") == 0) return printDiff(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--make-fixture") == 0) {
    ::setenv("TSL_DIFF_BENCH_DIR", argv[2], 1);
    fixture();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
