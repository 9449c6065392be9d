// Deleting 10,000 files (100 directories of 100 small files) with the delete job next to
// rm -rf.
//
//   delete_bench [benchmark flags]   Google Benchmark runs: the delete job, then rm -rf
//   delete_bench --make-tree DIR     makes the tree at DIR and exits
//   delete_bench --delete DIR        deletes DIR permanently with the delete job and exits
//                                    (for bench/compare-delete.sh)
//
// TSL_DELETE_BENCH_DIR names the folder the Google Benchmark runs work in (default: a fresh
// one under /var/tmp, removed at the end).
#include "core/text.h"
#include "jobs/delete_job.h"

#include "bench_tools.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <wx/init.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kDirectories = 100;
constexpr int kFilesPerDirectory = 100;

void makeTree(const std::string& root) {
  bench::writeSmallTree(root, kDirectories, kFilesPerDirectory);
}

// Deletes root with the delete job, as the delete command runs it (no window: nothing is
// delivered), and waits for it to finish.
bool deleteWithJob(const std::string& root) {
  std::vector<tsl::DeleteJob::Target> targets{
      tsl::DeleteJob::Target{tsl::fromFileName(root), true, 0, nullptr}};
  auto job = tsl::DeleteJob::start(nullptr, {std::move(targets), false, nullptr, nullptr}, {});
  while (!job->control()->finished.load())
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  return ::access(root.c_str(), F_OK) != 0;
}

int runRmRf(const std::string& root) {
  const char* argv[] = {"rm", "-rf", "--", root.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "rm", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string benchDir() {
  static const std::string dir = [] {
    if (const char* given = std::getenv("TSL_DELETE_BENCH_DIR")) return std::string(given);
    char pattern[] = "/var/tmp/tsl-delete-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    return std::string(made);
  }();
  return dir;
}

void BM_DeleteJob(benchmark::State& state) {
  const std::string root = benchDir() + "/job";
  for (auto _ : state) {
    state.PauseTiming();
    makeTree(root);
    ::sync();
    state.ResumeTiming();
    if (!deleteWithJob(root)) state.SkipWithError("the tree is still there");
  }
  state.SetItemsProcessed(state.iterations() * kDirectories * (kFilesPerDirectory + 1));
}
BENCHMARK(BM_DeleteJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RmRf(benchmark::State& state) {
  const std::string root = benchDir() + "/rm";
  for (auto _ : state) {
    state.PauseTiming();
    makeTree(root);
    ::sync();
    state.ResumeTiming();
    if (runRmRf(root) != 0) state.SkipWithError("rm -rf failed");
  }
  state.SetItemsProcessed(state.iterations() * kDirectories * (kFilesPerDirectory + 1));
}
BENCHMARK(BM_RmRf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  wxInitializer toolkit;
  if (argc == 3 && std::strcmp(argv[1], "--make-tree") == 0) {
    makeTree(argv[2]);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--delete") == 0) return deleteWithJob(argv[2]) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!std::getenv("TSL_DELETE_BENCH_DIR")) std::filesystem::remove_all(benchDir());
  return 0;
}
