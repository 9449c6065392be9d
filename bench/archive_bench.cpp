// Opening and indexing archives of 100,000 entries, the cost a panel pays to enter them: a
// ZIP (read through its central directory, nothing cached) and a gzip-compressed tar (read
// whole, members kept in the member store).
//
//   archive_bench [benchmark flags]   Google Benchmark runs over archives it makes
//   archive_bench --make-fixture      makes the two archives and exits
//   archive_bench --list FILE         opens FILE and writes one line per member, as
//                                     bsdtar -tvf would (for bench/compare-bsdtar.sh)
//   archive_bench --list-items FILE   the same through one list of every member (itemsUnder),
//                                     as the comparison of a whole archive would make it
//
// TSL_ARCHIVE_BENCH_DIR names the folder for the archives (made when missing, and kept);
// without it a fresh one is made under /tmp and removed at the end.
#include "archive/archive_model.h"
#include "archive/member_store.h"
#include "core/cancel_token.h"
#include "core/text.h"
#include "fixture_dir.h"
#include "platform/time_zone.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <dlfcn.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kDirectories = 1000;
constexpr int kFilesPerDirectory = 99;  // with the directories: 100,001 entries

// Writes the archive with the archive library: a top directory holding 1,000 directories of
// 99 files each, of 0 to 1,499 bytes of text.
bool writeArchive(const std::string& path, bool zip) {
  archive* out = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(out);
    // Listing never touches member data, so stored members list like deflated ones; and
    // deflating 100,000 tiny members one stream each takes minutes.
    archive_write_set_format_option(out, "zip", "compression", "store");
  } else {
    archive_write_set_format_pax_restricted(out);
    archive_write_add_filter_gzip(out);
  }
  archive_write_set_bytes_per_block(out, 1 << 20);
  archive_write_set_bytes_in_last_block(out, 1);
  if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), archive_error_string(out));
    archive_write_free(out);
    return false;
  }
  std::string text;
  for (int i = 0; i < 1500; ++i) text += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "tree/");
  archive_entry_set_filetype(entry, AE_IFDIR);
  archive_entry_set_perm(entry, 0755);
  archive_write_header(out, entry);
  for (int d = 0; d < kDirectories; ++d) {
    archive_entry_clear(entry);
    archive_entry_set_pathname(entry, fmt::format("tree/dir-{:04}/", d).c_str());
    archive_entry_set_filetype(entry, AE_IFDIR);
    archive_entry_set_perm(entry, 0755);
    archive_entry_set_mtime(entry, 1700000000 + d, 0);
    archive_write_header(out, entry);
    for (int f = 0; f < kFilesPerDirectory; ++f) {
      const size_t size = static_cast<size_t>((d * 131 + f * 17) % 1500);
      archive_entry_clear(entry);
      archive_entry_set_pathname(entry, fmt::format("tree/dir-{:04}/file-{:03}.txt", d, f).c_str());
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      archive_entry_set_size(entry, static_cast<la_int64_t>(size));
      archive_entry_set_mtime(entry, 1700000000 + f, 0);
      archive_write_header(out, entry);
      archive_write_data(out, text.data(), size);
    }
  }
  archive_entry_free(entry);
  const bool ok = archive_write_close(out) == ARCHIVE_OK;
  archive_write_free(out);
  return ok;
}

struct Fixture : FixtureDir {
  Fixture() : FixtureDir("TSL_ARCHIVE_BENCH_DIR", "/tmp/tsl-archive-bench-XXXXXX") {
    for (const bool zip : {true, false}) {
      const std::string path = zip ? zipPath() : tarGzPath();
      if (!std::filesystem::exists(path) && !writeArchive(path + ".part", zip)) std::exit(2);
      if (!std::filesystem::exists(path)) std::filesystem::rename(path + ".part", path);
    }
  }
  std::string zipPath() const { return dir + "/bench-100k.zip"; }
  std::string tarGzPath() const { return dir + "/bench-100k.tar.gz"; }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// What a panel's archive open asks for: progress and row batches, the rows moved along.
bool openLikeAPanel(tsl::ArchiveFileSystemModel& model, const std::string& path, size_t& rows) {
  return model.open(
      tsl::ArchiveLocation(tsl::fromFileName(path)), tsl::CancelToken(), [](int) {},
      [&rows](tsl::ArchiveFileSystemModel::DeltaRows batch) { rows += batch.size(); },
      tsl::ArchiveFileSystemModel::OpenScope::Browse);
}

void runOpen(benchmark::State& state, const std::string& path) {
  size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    tsl::ArchiveFileSystemModel model;
    if (!openLikeAPanel(model, path, rows)) state.SkipWithError("the archive did not open");
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}

void BM_OpenZip100k(benchmark::State& state) { runOpen(state, fixture().zipPath()); }
void BM_OpenTarGz100k(benchmark::State& state) { runOpen(state, fixture().tarGzPath()); }
BENCHMARK(BM_OpenZip100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenTarGz100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// With TSL_BENCH_MEMORY set, --list writes to stderr where the process's memory stands after
// the open and after the listing: the kernel's resident figures and, when the program runs
// on jemalloc, what the allocator holds. Diagnostics only; the timed runs leave it unset.
void reportMemory(const char* when) {
  if (std::getenv("TSL_BENCH_MEMORY") == nullptr) return;
  std::string line = fmt::format("[{}]", when);
  std::ifstream status("/proc/self/status");
  for (std::string field; std::getline(status, field);)
    if (field.rfind("VmHWM", 0) == 0 || field.rfind("VmRSS", 0) == 0 ||
        field.rfind("RssAnon", 0) == 0 || field.rfind("RssFile", 0) == 0)
      line += " " + field.substr(0, field.find(':')) + "=" +
              field.substr(field.find_first_not_of(" \t", field.find(':') + 1));
  using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);
  if (auto* mallctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"))) {
    std::uint64_t epoch = 1;
    size_t epochSize = sizeof epoch;
    mallctl("epoch", &epoch, &epochSize, &epoch, epochSize);
    for (const char* name : {"stats.allocated", "stats.active", "stats.metadata", "stats.resident",
                             "stats.mapped", "stats.retained"}) {
      size_t value = 0;
      size_t size = sizeof value;
      if (mallctl(name, &value, &size, nullptr, 0) == 0)
        line += fmt::format(" {}={:.2f}MB", name + 6, static_cast<double>(value) / 1048576.0);
    }
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// One full open of the file and one line per member, so that the process can be timed
// next to bsdtar -tvf over the same file. The process holds what a panel holds when a user
// enters the archive: the batches of rows grow a staged model while the archive is read, as
// the panel shows it, and the finished model replaces it.
int listArchive(const char* path, bool asOneList) {
  tsl::ArchiveFileSystemModel model;
  std::unique_ptr<tsl::ArchiveFileSystemModel> staged;
  const tsl::ArchiveLocation location(tsl::fromFileName(path));
  const bool opened = model.open(
      location, tsl::CancelToken(), [](int) {},
      [&](tsl::ArchiveFileSystemModel::DeltaRows batch) {
        if (!staged) {
          staged = std::make_unique<tsl::ArchiveFileSystemModel>();
          staged->setLocation(location);
        }
        staged->applyDelta(batch);
      },
      tsl::ArchiveFileSystemModel::OpenScope::Browse);
  if (!opened) {
    std::fprintf(stderr, "%s: cannot be opened\n", path);
    return 1;
  }
  model.load(wxString());
  staged.reset();
  reportMemory("opened");
  std::string out;
  const auto print = [&out](const tsl::ArchiveItem& item) {
    out += fmt::format("{} {:>10} {}\n", item.isDirectory ? 'd' : '-', item.size, item.path);
    // As a stream's buffer: the lines are the bench's, not the listing's, memory.
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  };
  if (asOneList) {
    for (const tsl::ArchiveItem& item : model.itemsUnder("")) print(item);
  } else {
    model.forEachItemUnder("", print);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  reportMemory("listed");
  // A panel keeps the model while it shows the archive; tearing 100,000 rows down is not
  // part of opening, so the timed process ends without it.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does at start: the library converts names under a UTF-8 locale.
  std::setlocale(LC_ALL, "C.UTF-8");
  tsl::pinLocalTimeZone();
  if (argc >= 2 && std::string(argv[1]) == "--make-fixture") {
    fixture();
    std::printf("%s\n%s\n", fixture().zipPath().c_str(), fixture().tarGzPath().c_str());
    return 0;
  }
  if (argc >= 3 && std::string(argv[1]) == "--list") return listArchive(argv[2], false);
  if (argc >= 3 && std::string(argv[1]) == "--list-items") return listArchive(argv[2], true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
