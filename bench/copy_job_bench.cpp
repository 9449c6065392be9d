// The copy job against cp -a: one 1 GiB file, and 10,000 small files (100 directories of 100
// files between 0 and 16 KiB), each copied into an empty destination directory on the same file
// system as the fixture. Every copy starts after a sync, so neither side pays for the other's
// dirty pages; the page cache keeps the fixture (nothing is dropped). Besides the time, each
// run reports cpu_ms: the processor time of the copy (the job's threads, or cp's process).
//
//   copy_job_bench [benchmark flags]        Google Benchmark runs, the job next to cp -a
//   copy_job_bench --make-fixture           makes the fixture and exits
//   copy_job_bench --copy SRC DSTDIR        one copy job of SRC into DSTDIR (for
//                                           bench/compare-copy-job.sh); exit status 0 when it
//                                           copied everything
//
// TSL_COPY_JOB_BENCH_DIR names the folder for the fixture and the copies (made when missing or
// incomplete, and kept); without it a fresh one is made under /tmp and removed at the end.
#include "core/operation_log.h"
#include "core/text.h"
#include "jobs/copy_job.h"
#include "platform/delete.h"
#include "fixture_dir.h"

#include "bench_tools.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using bench::processorSeconds;
using bench::runProgram;

constexpr std::int64_t kBigSize = std::int64_t{1} << 30;
constexpr int kDirectories = 100;
constexpr int kFilesPerDirectory = 100;
constexpr const char* kCompleteMarker = ".complete";

void makeFixture(const std::string& dir) {
  std::filesystem::create_directories(dir);
  if (bench::pathExists(dir + "/" + kCompleteMarker)) return;
  std::vector<char> block = bench::variedBlock();
  std::filesystem::create_directories(dir + "/big");
  bench::writeBigFile(dir + "/big/big.bin", kBigSize, block);
  bench::writeSmallCopyFiles(dir, kDirectories, kFilesPerDirectory, block);
  ::sync();
  bench::markComplete(dir, kCompleteMarker);
}

struct Fixture : FixtureDir {
  Fixture() : FixtureDir("TSL_COPY_JOB_BENCH_DIR", "/tmp/tsl-copy-job-bench-XXXXXX") {
    makeFixture(dir);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Copies source into destinationDir with the copy job as the copy command starts it (no
// owner window: nothing is posted) and waits for its work to end. True when every planned
// item was copied.
bool runCopyJob(const std::string& source, const std::string& destinationDir) {
  auto log = std::make_shared<tsl::OperationLog>("Copying", "");
  tsl::CopyJob::Request request;
  tsl::CopyJob::Target target;
  target.path = tsl::fromFileName(source);
  struct stat st {};
  target.isDirectory = ::lstat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  request.targets.push_back(target);
  request.sourceDir = tsl::fromFileName(source.substr(0, source.rfind('/')));
  request.destinationDir = tsl::fromFileName(destinationDir);
  request.preserveHardLinks = true;
  request.log = log;
  const auto job = tsl::CopyJob::start(nullptr, std::move(request), {});
  return bench::jobFinishedCleanly(job, log);
}

void freshDirectory(const std::string& path) {
  tsl::deleteTree(path);
  std::filesystem::create_directories(path);
  ::sync();
}

template <typename Copy>
void timeCopies(benchmark::State& state, const std::string& out, bool children, Copy copy) {
  double processor = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshDirectory(out);
    const double before = processorSeconds(children);
    state.ResumeTiming();
    if (!copy()) state.SkipWithError("copy failed");
    state.PauseTiming();
    processor += processorSeconds(children) - before;
    state.ResumeTiming();
  }
  state.counters["cpu_ms"] =
      benchmark::Counter(processor * 1000, benchmark::Counter::kAvgIterations);
  tsl::deleteTree(out);
}

void copyWithJob(benchmark::State& state, const std::string& source, const std::string& out) {
  timeCopies(state, out, false, [&] { return runCopyJob(source, out); });
}

void copyWithCp(benchmark::State& state, const std::string& source, const std::string& out) {
  timeCopies(state, out, true, [&] { return runProgram({"cp", "-a", source, out + "/"}) == 0; });
}

void BM_CopyJobBigFile(benchmark::State& state) {
  copyWithJob(state, fixture().dir + "/big/big.bin", fixture().dir + "/out-job");
  state.SetBytesProcessed(state.iterations() * kBigSize);
}
BENCHMARK(BM_CopyJobBigFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CpABigFile(benchmark::State& state) {
  copyWithCp(state, fixture().dir + "/big/big.bin", fixture().dir + "/out-cp");
  state.SetBytesProcessed(state.iterations() * kBigSize);
}
BENCHMARK(BM_CpABigFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CopyJobSmallFiles(benchmark::State& state) {
  copyWithJob(state, fixture().dir + "/small", fixture().dir + "/out-job");
  state.SetItemsProcessed(state.iterations() * kDirectories * kFilesPerDirectory);
}
BENCHMARK(BM_CopyJobSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_CpASmallFiles(benchmark::State& state) {
  copyWithCp(state, fixture().dir + "/small", fixture().dir + "/out-cp");
  state.SetItemsProcessed(state.iterations() * kDirectories * kFilesPerDirectory);
}
BENCHMARK(BM_CpASmallFiles)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--make-fixture") == 0) {
    fixture();
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--copy") == 0) return runCopyJob(argv[2], argv[3]) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
