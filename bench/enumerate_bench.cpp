// Enumerating and stat'ing a directory of 100,000 entries, the cost a panel pays to list a
// huge folder.
//
//   enumerate_bench [benchmark flags]   Google Benchmark runs over a directory it makes
//   enumerate_bench --print DIR         one listing of DIR, byte for byte as
//                                       find DIR -mindepth 1 -maxdepth 1
//                                            -printf '%f %s %T@ %y %m %n\n'
//                                       writes it, in the directory's own order (for
//                                       bench/compare-find.sh)
//
// TSL_ENUM_BENCH_DIR names the directory to use (made when missing or incomplete, and kept);
// without it a fresh one is made under /tmp and removed at the end.
#include "platform/dir_reader.h"
#include "platform/file_status.h"
#include "fixture_dir.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr int kEntries = 100000;
constexpr const char* kCompleteMarker = ".complete";

// 97,000 files of assorted sizes, 2,000 directories and 1,000 symbolic links (to files and
// to directories), plus the marker that says the set is whole.
void makeFixture(const std::string& dir) {
  std::filesystem::create_directories(dir);
  if (access((dir + "/" + kCompleteMarker).c_str(), F_OK) == 0) return;
  for (int i = 0; i < kEntries - 1; ++i) {
    const std::string path = fmt::format("{}/entry-{:06}.dat", dir, i);
    if (i % 100 == 7) {
      mkdir(path.c_str(), 0755);
    } else if (i % 100 == 9) {
      const std::string target = fmt::format("entry-{:06}.dat", i % 200 == 9 ? i - 2 : i - 1);
      symlink(target.c_str(), path.c_str());
    } else {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) {
        if (ftruncate(fd, (i * 37) % 5000) != 0) std::perror(path.c_str());
        close(fd);
      }
    }
  }
  const int fd = open((dir + "/" + kCompleteMarker).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

struct Fixture : FixtureDir {
  Fixture() : FixtureDir("TSL_ENUM_BENCH_DIR", "/tmp/tsl-enumerate-bench-XXXXXX") {
    makeFixture(dir);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// What a listing reads of every entry: the name, kind, size, time, mode and link count,
// all from the reader's own per-entry stat.
void BM_DirReaderWithStatus(benchmark::State& state) {
  const std::string& dir = fixture().dir;
  std::int64_t count = 0;
  for (auto _ : state) {
    tsl::DirReaderPtr reader = tsl::openDirReader(dir);
    tsl::RawDirEntry e;
    std::uint64_t sum = 0;
    count = 0;
    while (reader->next(e)) {
      sum += e.size + static_cast<std::uint64_t>(e.mtime) + e.mode + e.linkCount + e.isLink;
      ++count;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["entries"] = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DirReaderWithStatus)->Unit(benchmark::kMillisecond);

// The path-based facts a listing row is filled from (link target, owner and group names),
// one query per name after the enumeration.
void BM_ReadFileFactsPerEntry(benchmark::State& state) {
  const std::string& dir = fixture().dir;
  std::int64_t count = 0;
  for (auto _ : state) {
    tsl::DirReaderPtr reader = tsl::openDirReader(dir);
    tsl::RawDirEntry e;
    std::uint64_t sum = 0;
    count = 0;
    while (reader->next(e)) {
      const tsl::FileFacts f = tsl::readFileFacts(dir + "/" + e.name);
      sum += f.size + f.owner.length();
      ++count;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadFileFactsPerEntry)->Unit(benchmark::kMillisecond);

char typeLetter(std::uint32_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return 'd';
    case S_IFLNK:
      return 'l';
    case S_IFIFO:
      return 'p';
    case S_IFSOCK:
      return 's';
    case S_IFCHR:
      return 'c';
    case S_IFBLK:
      return 'b';
    case S_IFREG:
      return 'f';
    default:
      return 'U';
  }
}

// find's %s is the lstat size for every entry; the listing reports none for a directory or a
// link to one, so those few (3% of the fixture) get an lstat of their own here, which a
// panel's listing does not pay.
std::uint64_t findSize(const std::string& dir, const tsl::RawDirEntry& e) {
  if (!e.isDirectory && !(e.isLink && e.size == 0)) return e.size;
  struct stat st {};
  if (::lstat((dir + "/" + e.name).c_str(), &st) != 0) return e.size;
  return static_cast<std::uint64_t>(st.st_size);
}

int printListing(const std::string& dir) {
  tsl::DirReaderPtr reader = tsl::openDirReader(dir);
  if (!reader->isOpen()) {
    fmt::print(stderr, "{}: {}\n", dir, tsl::dirOpenError(dir));
    return 1;
  }
  fmt::memory_buffer out;
  tsl::RawDirEntry e;
  while (reader->next(e)) {
    // find writes %T@ as the timespec's seconds (rounded down, also before 1970) and its
    // nanoseconds, which are never negative, followed by a tenth digit that is always 0.
    std::int64_t sec = e.mtime / 1000000000;
    std::int64_t nsec = e.mtime % 1000000000;
    if (nsec < 0) {
      sec -= 1;
      nsec += 1000000000;
    }
    fmt::format_to(std::back_inserter(out), "{} {} {}.{:09}0 {} {:o} {}\n", e.name,
                   findSize(dir, e), sec, nsec, typeLetter(e.mode), e.mode & 07777, e.linkCount);
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return reader->error() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--print") == 0) return printListing(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--make-fixture") == 0) {
    fixture();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
