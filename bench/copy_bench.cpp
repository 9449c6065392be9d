// Copying with the program's copy primitives next to cp: one 1 GiB file, and 10,000 small
// files copied one by one (100 directories of 100 files).
//
//   copy_bench [benchmark flags]          Google Benchmark runs, each primitive next to cp
//   copy_bench --make-fixture             makes the fixture and exits
//   copy_bench --copy-file SRC DST        one copyFileContents (for bench/compare-copy.sh)
//   copy_bench --copy-tree SRC DST        a directory tree copied item by item, as the copy
//                                         job does it (for bench/compare-copy.sh)
//
// TSL_COPY_BENCH_DIR names the folder for the fixture and the copies (made when missing or
// incomplete, and kept); without it a fresh one is made under /tmp and removed at the end.
#include "platform/copy_file.h"
#include "platform/delete.h"
#include "fixture_dir.h"

#include "bench_tools.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using bench::runProgram;

constexpr std::int64_t kBigSize = std::int64_t{1} << 30;
constexpr int kDirectories = 100;
constexpr int kFilesPerDirectory = 100;
constexpr const char* kCompleteMarker = ".complete";

// A 1 GiB file of varied bytes (no holes, nothing a file system could compress away) and
// 100 directories of 100 files between 0 and 16 KiB.
void makeFixture(const std::string& dir) {
  std::filesystem::create_directories(dir);
  if (bench::pathExists(dir + "/" + kCompleteMarker)) return;
  std::vector<char> block = bench::variedBlock();
  bench::writeBigFile(dir + "/big.bin", kBigSize, block);
  bench::writeSmallCopyFiles(dir, kDirectories, kFilesPerDirectory, block);
  sync();
  bench::markComplete(dir, kCompleteMarker);
}

struct Fixture : FixtureDir {
  Fixture() : FixtureDir("TSL_COPY_BENCH_DIR", "/tmp/tsl-copy-bench-XXXXXX") { makeFixture(dir); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

bool copyFile(const std::string& source, const std::string& destination) {
  tsl::CopySink sink{[](std::int64_t) {}, {}};
  const tsl::FsResult r = tsl::copyFileContents(source, destination, sink);
  if (!r.ok) std::fprintf(stderr, "%s: %s\n", source.c_str(), r.error.c_str());
  return r.ok;
}

// The copy job's order for a tree: the directory, its entries, then the directory's times.
bool copyTree(const std::string& source, const std::string& destination) {
  if (!tsl::createDirectoryLike(source, destination).ok) return false;
  DIR* dir = opendir(source.c_str());
  if (!dir) return false;
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.emplace_back(name, e->d_type == DT_DIR);
  }
  closedir(dir);
  bool ok = true;
  for (const auto& [name, isDirectory] : entries) {
    const std::string from = source + "/" + name;
    const std::string to = destination + "/" + name;
    ok = (isDirectory ? copyTree(from, to) : copyFile(from, to)) && ok;
  }
  tsl::applyDirectoryTimes(source, destination);
  return ok;
}

// Also writes out what earlier copies left dirty, so that no copy waits for another's pages.
void removeCopy(const std::string& path) {
  tsl::deleteTree(path);
  sync();
}

void BM_CopyBigFile(benchmark::State& state) {
  const std::string source = fixture().dir + "/big.bin";
  const std::string destination = fixture().dir + "/big-copy.bin";
  for (auto _ : state) {
    state.PauseTiming();
    removeCopy(destination);
    state.ResumeTiming();
    if (!copyFile(source, destination)) state.SkipWithError("copy failed");
  }
  removeCopy(destination);
  state.SetBytesProcessed(state.iterations() * kBigSize);
}
BENCHMARK(BM_CopyBigFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CopyBigFileWithCp(benchmark::State& state) {
  const std::string source = fixture().dir + "/big.bin";
  const std::string destination = fixture().dir + "/big-cp.bin";
  for (auto _ : state) {
    state.PauseTiming();
    removeCopy(destination);
    state.ResumeTiming();
    if (runProgram({"cp", source, destination}) != 0) state.SkipWithError("cp failed");
  }
  removeCopy(destination);
  state.SetBytesProcessed(state.iterations() * kBigSize);
}
BENCHMARK(BM_CopyBigFileWithCp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CopySmallFiles(benchmark::State& state) {
  const std::string source = fixture().dir + "/small";
  const std::string destination = fixture().dir + "/small-copy";
  for (auto _ : state) {
    state.PauseTiming();
    removeCopy(destination);
    state.ResumeTiming();
    if (!copyTree(source, destination)) state.SkipWithError("copy failed");
  }
  removeCopy(destination);
  state.SetItemsProcessed(state.iterations() * kDirectories * kFilesPerDirectory);
}
BENCHMARK(BM_CopySmallFiles)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_CopySmallFilesWithCp(benchmark::State& state) {
  const std::string source = fixture().dir + "/small";
  const std::string destination = fixture().dir + "/small-cp";
  for (auto _ : state) {
    state.PauseTiming();
    removeCopy(destination);
    state.ResumeTiming();
    if (runProgram({"cp", "-r", source, destination}) != 0) state.SkipWithError("cp failed");
  }
  removeCopy(destination);
  state.SetItemsProcessed(state.iterations() * kDirectories * kFilesPerDirectory);
}
BENCHMARK(BM_CopySmallFilesWithCp)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--make-fixture") == 0) {
    const char* given = std::getenv("TSL_COPY_BENCH_DIR");
    if (!given || !*given) {
      std::fprintf(stderr, "set TSL_COPY_BENCH_DIR to the folder for the fixture\n");
      return 2;
    }
    makeFixture(given);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--copy-file") == 0)
    return copyFile(argv[2], argv[3]) ? 0 : 1;
  if (argc == 4 && std::strcmp(argv[1], "--copy-tree") == 0)
    return copyTree(argv[2], argv[3]) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fixture();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
