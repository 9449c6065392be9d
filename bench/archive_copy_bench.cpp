// Copying every member out of a tar.zst with the archive copy job, next to `bsdtar -xf` on the
// same archive: 20,000 files (200 directories of 100 files between 0 and 16 KiB) and one
// 256 MiB file, each extracted into an empty directory. The 20,000 files also out of a tar.gz
// and a tar.xz, and a 1 GiB file out of a tar.gz and a tar.xz, next to GNU `tar -xf`; the
// small files' rows count the growth of the process's peak resident memory during the copy. The 256 MiB file also as a tar.gz, a
// tar.xz and as a gzip of its own, whose stream the job checks as it reads (CRC-32 and length).
// Last, a 4 KiB file copied alone from the start of a tar.gz, a tar.xz and a tar.zst that hold
// the 256 MiB file after it: the copy reads on to the stream's check at its end. The tar.zst
// rows also with a checksum, which bsdtar leaves out: the job holds what it writes until then.
//
//   archive_copy_bench [benchmark flags]
//
// TSL_ARCHIVE_COPY_BENCH_DIR names the folder for the fixture and the extractions (made when
// missing or incomplete, and kept); without it a fresh one is made under /var/tmp and removed
// at the end.
#include "archive/archive_location.h"
#include "core/operation_log.h"
#include "core/text.h"
#include "jobs/archive_copy_job.h"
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

#include <algorithm>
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

using bench::runProgram;

constexpr int kDirectories = 200;
constexpr int kFilesPerDirectory = 100;
constexpr std::int64_t kBigSize = std::int64_t{256} << 20;
constexpr const char* kCompleteMarker = ".complete-gzip";
constexpr const char* kLeadMarker = ".complete-lead";
constexpr const char* kMoreMarker = ".complete-more";
constexpr std::int64_t kHugeSize = std::int64_t{1} << 30;
constexpr std::int64_t kLeadSize = 4096;

// The big file as a tar.xz, and the three archives that hold a small file before it.
void makeLeadFixture(const std::string& dir) {
  if (bench::pathExists(dir + "/" + kLeadMarker)) return;
  const std::string tree = dir + "/lead-tree";
  std::filesystem::remove_all(tree);
  std::filesystem::create_directories(tree);
  if (runProgram({"tar", "-xf", dir + "/big.tar.zst", "-C", tree}) != 0) {
    std::fprintf(stderr, "tar could not unpack big.tar.zst\n");
    std::exit(1);
  }
  std::vector<char> lead(static_cast<std::size_t>(kLeadSize), 'l');
  bench::writeFileOrExit(tree + "/lead.txt", lead.data(), lead.size());
  if (runProgram({"bsdtar", "--xz", "-cf", dir + "/big.tar.xz", "-C", tree, "big"}) != 0 ||
      runProgram({"bsdtar", "--xz", "-cf", dir + "/lead.tar.xz", "-C", tree, "lead.txt", "big"}) !=
          0 ||
      runProgram(
          {"bsdtar", "--gzip", "-cf", dir + "/lead.tar.gz", "-C", tree, "lead.txt", "big"}) != 0 ||
      runProgram(
          {"bsdtar", "--zstd", "-cf", dir + "/lead.tar.zst", "-C", tree, "lead.txt", "big"}) != 0) {
    std::fprintf(stderr, "bsdtar could not make the fixture\n");
    std::exit(1);
  }
  std::filesystem::remove_all(tree);
  bench::writeFileOrExit(dir + "/" + kLeadMarker, "", 0);
}

void makeFixture(const std::string& dir) {
  std::filesystem::create_directories(dir);
  if (bench::pathExists(dir + "/" + kCompleteMarker)) return;
  // Bytes that compress somewhat, as real files do.
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<char>("tessaline"[i % 9] + ((i >> 7) & 3));
  const std::string tree = dir + "/tree";
  std::filesystem::remove_all(tree);
  for (int d = 0; d < kDirectories; ++d) {
    const std::string sub = fmt::format("{}/small/d{:03}", tree, d);
    std::filesystem::create_directories(sub);
    for (int f = 0; f < kFilesPerDirectory; ++f) {
      const int n = d * kFilesPerDirectory + f;
      bench::writeFileOrExit(fmt::format("{}/f{:03}.txt", sub, f), block.data(),
                             static_cast<std::size_t>((n * 7919) % 16384));
    }
  }
  std::filesystem::create_directories(tree + "/big");
  const int fd =
      ::open((tree + "/big/big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (std::int64_t done = 0; fd >= 0 && done < kBigSize;
       done += static_cast<std::int64_t>(block.size())) {
    block[0] = static_cast<char>(done >> 20);
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
      std::perror("big.bin");
  }
  if (fd >= 0) ::close(fd);
  if (runProgram({"bsdtar", "--zstd", "-cf", dir + "/small.tar.zst", "-C", tree, "small"}) != 0 ||
      runProgram({"bsdtar", "--zstd", "-cf", dir + "/big.tar.zst", "-C", tree, "big"}) != 0 ||
      runProgram({"bsdtar", "--gzip", "-cf", dir + "/big.tar.gz", "-C", tree, "big"}) != 0 ||
      runProgram({"sh", "-c", "gzip -c '" + tree + "/big/big.bin' > '" + dir + "/big.bin.gz'"}) !=
          0) {
    std::fprintf(stderr, "bsdtar could not make the fixture\n");
    std::exit(1);
  }
  std::filesystem::remove_all(tree);
  bench::writeFileOrExit(dir + "/" + kCompleteMarker, "", 0);
}

// The big file and the small one before it as tar.zst with a checksum (zstd --check), which the
// archive library's own writer leaves out: a copy holds what it writes until the checksum.
constexpr const char* kCheckedMarker = ".complete-checked";
void makeCheckedFixture(const std::string& dir) {
  if (bench::pathExists(dir + "/" + kCheckedMarker)) return;
  for (const char* name : {"big", "lead"}) {
    const std::string from = fmt::format("{}/{}.tar.zst", dir, name);
    const std::string to = fmt::format("{}/{}-checked.tar.zst", dir, name);
    if (runProgram({"sh", "-c", "zstd -q -dc '" + from + "' | zstd -q --check -o '" + to + "'"}) !=
        0) {
      std::fprintf(stderr, "zstd could not make the fixture\n");
      std::exit(1);
    }
  }
  bench::writeFileOrExit(dir + "/" + kCheckedMarker, "", 0);
}

// The small files as a tar.gz and a tar.xz, and a 1 GiB file (the big one four times over) as a
// tar.gz and a tar.xz.
void makeMoreFixture(const std::string& dir) {
  if (bench::pathExists(dir + "/" + kMoreMarker)) return;
  const std::string tree = dir + "/more-tree";
  std::filesystem::remove_all(tree);
  std::filesystem::create_directories(tree + "/huge");
  const std::string quoted = "'" + dir + "/big.tar.zst'";
  if (runProgram({"tar", "-xf", dir + "/small.tar.zst", "-C", tree}) != 0 ||
      runProgram({"sh", "-c",
                  "zstd -q -dc " + quoted + " | tar -xOf - > '" + tree + "/huge/part' && " +
                      "cat '" + tree + "/huge/part' '" + tree + "/huge/part' '" + tree +
                      "/huge/part' '" + tree + "/huge/part' > '" + tree + "/huge/huge.bin' && " +
                      "rm '" + tree + "/huge/part'"}) != 0 ||
      runProgram({"bsdtar", "--gzip", "-cf", dir + "/small.tar.gz", "-C", tree, "small"}) != 0 ||
      runProgram({"bsdtar", "--xz", "-cf", dir + "/small.tar.xz", "-C", tree, "small"}) != 0 ||
      runProgram({"bsdtar", "--gzip", "-cf", dir + "/huge.tar.gz", "-C", tree, "huge"}) != 0 ||
      runProgram({"sh", "-c",
                  "tar -cf - -C '" + tree + "' huge | xz -T0 -c > '" + dir + "/huge.tar.xz'"}) !=
          0) {
    std::fprintf(stderr, "the tools could not make the fixture\n");
    std::exit(1);
  }
  std::filesystem::remove_all(tree);
  bench::writeFileOrExit(dir + "/" + kMoreMarker, "", 0);
}

struct Fixture : FixtureDir {
  Fixture() : FixtureDir("TSL_ARCHIVE_COPY_BENCH_DIR", "/var/tmp/tsl-archive-copy-bench-XXXXXX") {
    makeFixture(dir);
    makeLeadFixture(dir);
    makeCheckedFixture(dir);
    makeMoreFixture(dir);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Extracts every member with the job as the archive-copy command starts it (no owner window:
// nothing is posted) and waits for its work to end. True when nothing failed.
// itemsAsked: the marked folder and every member below it, as the panel counts them.
bool runArchiveCopy(const std::string& archive, const std::string& top, const std::string& out,
                    std::int64_t itemsAsked = 0) {
  auto log = std::make_shared<tsl::OperationLog>("Copying", "");
  tsl::ArchiveCopyJob::Request request;
  request.itemsAsked = itemsAsked;
  request.location = tsl::ArchiveLocation(tsl::fromFileName(archive));
  request.selected = {tsl::fromFileName(top)};
  request.destinationDir = tsl::fromFileName(out);
  request.ifExists = tsl::CopyJob::IfExists::OverwriteExisting;
  request.log = log;
  const auto job = tsl::ArchiveCopyJob::start(nullptr, std::move(request), {});
  return bench::jobFinishedCleanly(job, log);
}

void freshDirectory(const std::string& path) {
  tsl::deleteTree(path);
  std::filesystem::create_directories(path);
}

// A field of /proc/self/status in KiB.
std::int64_t statusKib(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  std::int64_t value = 0;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, field, length) == 0 && line[length] == ':')
      value = std::strtoll(line + length + 1, nullptr, 10);
  std::fclose(status);
  return value;
}

// The peak resident size starts again from the present one.
void resetPeakMemory() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::write(fd, "5", 1) != 1) std::perror("clear_refs");
  ::close(fd);
}

// The processor time of the whole process so far (every thread, user and system), in seconds.
double processSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const struct timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// peakGrowthMB: how far the peak resident size rose above the size before each copy, at most;
// processMsPerCopy: the processor time of every thread per copy, steadier than the real time on
// a busy machine.
void extractWithJob(benchmark::State& state, const char* archive, const char* top,
                    std::int64_t itemsAsked = 0) {
  const std::string out = fixture().dir + "/out-job";
  std::int64_t growth = 0;
  double processed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshDirectory(out);
    resetPeakMemory();
    const std::int64_t before = statusKib("VmRSS");
    const double started = processSeconds();
    state.ResumeTiming();
    if (!runArchiveCopy(fixture().dir + "/" + archive, top, out, itemsAsked))
      state.SkipWithError("extraction failed");
    state.PauseTiming();
    processed += processSeconds() - started;
    growth = std::max(growth, statusKib("VmHWM") - before);
    state.ResumeTiming();
  }
  state.counters["peakGrowthMB"] = static_cast<double>(growth) / 1024;
  state.counters["processMsPerCopy"] =
      state.iterations() > 0 ? processed * 1000 / static_cast<double>(state.iterations()) : 0;
  tsl::deleteTree(out);
}

void extractWithTar(benchmark::State& state, const char* archive) {
  const std::string out = fixture().dir + "/out-tar";
  for (auto _ : state) {
    state.PauseTiming();
    freshDirectory(out);
    state.ResumeTiming();
    if (runProgram({"tar", "-xf", fixture().dir + "/" + archive, "-C", out}) != 0)
      state.SkipWithError("tar failed");
  }
  tsl::deleteTree(out);
}

void extractWithBsdtar(benchmark::State& state, const char* archive) {
  const std::string out = fixture().dir + "/out-bsdtar";
  for (auto _ : state) {
    state.PauseTiming();
    freshDirectory(out);
    state.ResumeTiming();
    if (runProgram({"bsdtar", "-xf", fixture().dir + "/" + archive, "-C", out}) != 0)
      state.SkipWithError("bsdtar failed");
  }
  tsl::deleteTree(out);
}

void BM_ArchiveCopyJobSmallFiles(benchmark::State& state) {
  extractWithJob(state, "small.tar.zst", "small");
  state.SetItemsProcessed(state.iterations() * kDirectories * kFilesPerDirectory);
}
BENCHMARK(BM_ArchiveCopyJobSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_BsdtarSmallFiles(benchmark::State& state) {
  extractWithBsdtar(state, "small.tar.zst");
  state.SetItemsProcessed(state.iterations() * kDirectories * kFilesPerDirectory);
}
BENCHMARK(BM_BsdtarSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The 20,000 files and the 1 GiB file out of a tar.gz and a tar.xz, by the job and by tar.
struct TarRow {
  const char* name;
  const char* archive;
  const char* member;  // what the job extracts; tar's rows have none
  bool small;
};
constexpr TarRow kTarRows[] = {
    {"BM_ArchiveCopyJobSmallTarGz", "small.tar.gz", "small", true},
    {"BM_TarSmallTarGz", "small.tar.gz", nullptr, true},
    {"BM_ArchiveCopyJobSmallTarXz", "small.tar.xz", "small", true},
    {"BM_TarSmallTarXz", "small.tar.xz", nullptr, true},
    {"BM_ArchiveCopyJobHugeTarGz", "huge.tar.gz", "huge", false},
    {"BM_TarHugeTarGz", "huge.tar.gz", nullptr, false},
    {"BM_ArchiveCopyJobHugeTarXz", "huge.tar.xz", "huge", false},
    {"BM_TarHugeTarXz", "huge.tar.xz", nullptr, false},
};

[[maybe_unused]] const bool kTarRowsRegistered = [] {
  for (const TarRow& row : kTarRows)
    benchmark::RegisterBenchmark(
        row.name,
        [](benchmark::State& state, const TarRow& tar) {
          // The small files' folder, its 200 folders and their files; the huge one's folder and
          // file.
          if (tar.member != nullptr)
            extractWithJob(state, tar.archive, tar.member,
                           tar.small ? 1 + kDirectories * (1 + kFilesPerDirectory) : 2);
          else
            extractWithTar(state, tar.archive);
          if (tar.small)
            state.SetItemsProcessed(state.iterations() * kDirectories * kFilesPerDirectory);
          else
            state.SetBytesProcessed(state.iterations() * kHugeSize);
        },
        row)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(row.small ? 5 : 3)
        ->UseRealTime();
  return true;
}();

// The rows of the 256 MiB file, one case in each form it is packed in: extracted by the job,
// and out of the tar archives by bsdtar too.
struct BigFileRow {
  const char* name;
  const char* archive;
  // What the job extracts; bsdtar's row has none.
  const char* member;
};
constexpr BigFileRow kBigFileRows[] = {
    {"BM_ArchiveCopyJobBigFile", "big.tar.zst", "big"},
    {"BM_BsdtarBigFile", "big.tar.zst", nullptr},
    {"BM_ArchiveCopyJobBigTarGz", "big.tar.gz", "big"},
    {"BM_BsdtarBigTarGz", "big.tar.gz", nullptr},
    {"BM_ArchiveCopyJobBigTarXz", "big.tar.xz", "big"},
    {"BM_ArchiveCopyJobBigTarZstChecked", "big-checked.tar.zst", "big"},
    {"BM_BsdtarBigTarXz", "big.tar.xz", nullptr},
    {"BM_ArchiveCopyJobBigGz", "big.bin.gz", "big.bin"},
};

// The small file alone, from the start of each archive that holds the big one after it.
constexpr BigFileRow kLeadRows[] = {
    {"BM_ArchiveCopyJobLeadTarGz", "lead.tar.gz", "lead.txt"},
    {"BM_ArchiveCopyJobLeadTarXz", "lead.tar.xz", "lead.txt"},
    {"BM_ArchiveCopyJobLeadTarZst", "lead.tar.zst", "lead.txt"},
    {"BM_ArchiveCopyJobLeadTarZstChecked", "lead-checked.tar.zst", "lead.txt"},
};

void extractBigFile(benchmark::State& state, const BigFileRow& row) {
  if (row.member != nullptr)
    extractWithJob(state, row.archive, row.member);
  else
    extractWithBsdtar(state, row.archive);
  state.SetBytesProcessed(state.iterations() * kBigSize);
}

[[maybe_unused]] const bool kBigFileRowsRegistered = [] {
  for (const BigFileRow& row : kBigFileRows)
    benchmark::RegisterBenchmark(row.name, extractBigFile, row)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseRealTime();
  for (const BigFileRow& row : kLeadRows)
    benchmark::RegisterBenchmark(
        row.name,
        [](benchmark::State& state, const BigFileRow& lead) {
          extractWithJob(state, lead.archive, lead.member);
          state.SetBytesProcessed(state.iterations() * kLeadSize);
        },
        row)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseRealTime();
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
