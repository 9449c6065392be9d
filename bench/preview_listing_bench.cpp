// What the file view runs in the background before it can show an archive or a folder: the
// listing of a 100,000-entry ZIP (a panel's first 2,000 entries, and the viewer window's
// whole listing) and the totals of one folder level of 20,000 files.
//
//   preview_listing_bench [benchmark flags]   Google Benchmark runs over fixtures it makes
//   preview_listing_bench --make-fixture      makes the fixtures, prints their paths and exits
//   preview_listing_bench --list FILE         writes the viewer window's listing of FILE
//                                             (for bench/compare-preview-listing.sh, beside
//                                             bsdtar -tvf)
//   preview_listing_bench --totals FOLDER     writes the folder card's totals of FOLDER
//                                             (beside du -sb)
//
// TSL_PREVIEW_BENCH_DIR names the folder for the fixtures (made when missing, and kept);
// without it a fresh one is made under /tmp and removed at the end.
#include "archive/archive_manifest.h"
#include "core/text.h"
#include "fixture_dir.h"
#include "jobs/plan_walk.h"
#include "platform/time_zone.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kEntries = 100000;
constexpr int kFolderFiles = 20000;

// 1,000 directories of 100 stored files each, of 0 to 1,499 bytes.
bool writeZip(const std::string& path) {
  archive* out = archive_write_new();
  archive_write_set_format_zip(out);
  // A listing never reads member data; deflating 100,000 tiny members takes minutes.
  archive_write_set_format_option(out, "zip", "compression", "store");
  if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), archive_error_string(out));
    archive_write_free(out);
    return false;
  }
  const std::string text(1500, 't');
  archive_entry* entry = archive_entry_new();
  for (int i = 0; i < kEntries; ++i) {
    const size_t size = static_cast<size_t>((i * 131) % 1500);
    archive_entry_clear(entry);
    archive_entry_set_pathname(
        entry, fmt::format("tree/dir-{:04}/file-{:03}.txt", i / 100, i % 100).c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    archive_entry_set_mtime(entry, 1700000000 + i, 0);
    archive_write_header(out, entry);
    archive_write_data(out, text.data(), size);
  }
  archive_entry_free(entry);
  const bool ok = archive_write_close(out) == ARCHIVE_OK;
  archive_write_free(out);
  return ok;
}

// One folder level: files of 0 to 4,095 bytes and a few subfolders, which are counted only.
bool writeFolder(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string bytes(4096, 'f');
  for (int i = 0; i < kFolderFiles; ++i) {
    std::ofstream out(folder + fmt::format("/file-{:05}", i), std::ios::binary);
    out.write(bytes.data(), (i * 37) % 4096);
    if (!out) return false;
  }
  for (int i = 0; i < 10; ++i)
    std::filesystem::create_directories(folder + fmt::format("/sub-{}", i));
  return true;
}

struct Fixture : FixtureDir {
  Fixture() : FixtureDir("TSL_PREVIEW_BENCH_DIR", "/tmp/tsl-preview-bench-XXXXXX") {
    if (!std::filesystem::exists(zipPath())) {
      if (!writeZip(zipPath() + ".part")) std::exit(2);
      std::filesystem::rename(zipPath() + ".part", zipPath());
    }
    if (!std::filesystem::exists(folderPath())) {
      if (!writeFolder(folderPath() + ".part")) std::exit(2);
      std::filesystem::rename(folderPath() + ".part", folderPath());
    }
  }
  std::string zipPath() const { return dir + "/listing-100k.zip"; }
  std::string folderPath() const { return dir + "/folder-20k"; }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// As the listing job asks: growing partial tables go to the view while the archive is read.
tsl::Manifest listLikeTheView(const std::string& path, std::uint64_t limit) {
  const tsl::ManifestProgress progress = [](int, const tsl::Manifest* partial) {
    if (partial) benchmark::DoNotOptimize(tsl::Manifest(*partial));
  };
  return tsl::readManifest(tsl::ArchiveLocation(tsl::fromFileName(path)), {}, limit, progress);
}

void runListing(benchmark::State& state, std::uint64_t limit) {
  const std::string path = fixture().zipPath();
  std::uint64_t count = 0;
  for (auto _ : state) {
    const tsl::Manifest manifest = listLikeTheView(path, limit);
    if (!manifest.ok) state.SkipWithError("the archive was not listed");
    count = manifest.count;
    benchmark::DoNotOptimize(manifest.lines.data());
  }
  state.counters["entries"] = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

void BM_PanelListing100k(benchmark::State& state) { runListing(state, 2000); }
void BM_ViewerListing100k(benchmark::State& state) { runListing(state, 0); }
BENCHMARK(BM_PanelListing100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerListing100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderTotals20k(benchmark::State& state) {
  const wxString folder = tsl::fromFileName(fixture().folderPath());
  tsl::DirTotals totals;
  for (auto _ : state) {
    totals = tsl::scanDirectoryLevel(folder, nullptr, {}, [](const tsl::DirTotals&) {});
    benchmark::DoNotOptimize(totals.bytes);
  }
  state.counters["files"] = static_cast<double>(totals.files);
  state.SetItemsProcessed(state.iterations() * (totals.files + totals.directories));
}
BENCHMARK(BM_FolderTotals20k)->Unit(benchmark::kMillisecond)->UseRealTime();

int listArchive(const char* path) {
  const tsl::Manifest manifest = listLikeTheView(path, 0);
  if (!manifest.ok) {
    std::fprintf(stderr, "%s: cannot be listed\n", path);
    return 1;
  }
  std::string out;
  for (const wxString& line : manifest.lines) {
    out += line.utf8_string();
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  // The view keeps its lines while it shows them; tearing them down is not part of listing.
  std::_Exit(0);
}

int printTotals(const char* folder) {
  const tsl::DirTotals totals = tsl::scanDirectoryLevel(tsl::fromFileName(folder), nullptr, {}, {});
  std::printf("%lld\t%lld files, %lld directories\n", static_cast<long long>(totals.bytes),
              static_cast<long long>(totals.files), static_cast<long long>(totals.directories));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does at start: the library converts names under a UTF-8 locale.
  std::setlocale(LC_ALL, "C.UTF-8");
  tsl::pinLocalTimeZone();
  if (argc >= 2 && std::string(argv[1]) == "--make-fixture") {
    std::printf("%s\n%s\n", fixture().zipPath().c_str(), fixture().folderPath().c_str());
    return 0;
  }
  if (argc >= 3 && std::string(argv[1]) == "--list") return listArchive(argv[2]);
  if (argc >= 3 && std::string(argv[1]) == "--totals") return printTotals(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
