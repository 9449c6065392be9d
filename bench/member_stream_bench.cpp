// Streaming one 1 GiB member out of an archive, the way a copy or a search reads a member:
// through extractMember handing every chunk on without keeping it.
// The same member is written to /dev/null by bsdtar -xOf, started from here with an argument
// vector, as the yardstick. Three archives: a zstd-compressed tar (decompression bound), a
// ZIP that stores the member (bound by the reading path itself) and a ZIP that deflates it.
//
//   member_stream_bench [benchmark flags]    Google Benchmark runs over archives it makes
//   member_stream_bench --make-fixture       makes the archives and prints their paths
//   member_stream_bench --extract FILE NAME  streams member NAME of FILE through the program's
//                                            path and prints its byte count (for hyperfine)
//
// TSL_MEMBER_BENCH_DIR names the folder for the archives (made when missing, and kept);
// without it a fresh one is made under /tmp and removed at the end.
#include "archive/archive_model.h"
#include "archive/spill_extract.h"
#include "core/text.h"
#include "fixture_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::int64_t kMemberSize = std::int64_t{1} << 30;
constexpr const char* kMember = "data/big.bin";
constexpr size_t kWriteChunk = 1 << 20;

// Text-like bytes from a fixed word list in an order no compressor can predict, so the member
// compresses about as well as ordinary data and decompressing it costs what it usually does.
class WordStream {
 public:
  void fill(std::string& out, size_t length) {
    static const char* const kWords[] = {
        "archive ", "member ", "stream ", "bytes ", "panel ",  "viewer ", "window ", "search ",
        "copy ",    "tree ",   "file ",   "index ", "buffer ", "chunk ",  "disc ",   "zip\n"};
    out.clear();
    while (out.size() < length) {
      state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
      out += kWords[state_ >> 60];
    }
    out.resize(length);
  }

 private:
  std::uint64_t state_ = 42;
};

void addSmall(archive* out, archive_entry* entry, const char* name, const std::string& text) {
  archive_entry_clear(entry);
  archive_entry_set_pathname(entry, name);
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(text.size()));
  archive_write_header(out, entry);
  archive_write_data(out, text.data(), text.size());
}

enum class Kind { TarZst, ZipStored, ZipDeflate };

bool writeArchive(const std::string& path, Kind kind) {
  archive* out = archive_write_new();
  if (kind != Kind::TarZst) {
    archive_write_set_format_zip(out);
    archive_write_set_format_option(out, "zip", "compression",
                                    kind == Kind::ZipStored ? "store" : "deflate");
  } else {
    archive_write_set_format_pax_restricted(out);
    archive_write_add_filter_zstd(out);
  }
  if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), archive_error_string(out));
    archive_write_free(out);
    return false;
  }
  archive_entry* entry = archive_entry_new();
  addSmall(out, entry, "data/before.txt", "a member the walk passes first\n");
  archive_entry_clear(entry);
  archive_entry_set_pathname(entry, kMember);
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, kMemberSize);
  archive_write_header(out, entry);
  WordStream words;
  std::string chunk;
  bool ok = true;
  for (std::int64_t written = 0; written < kMemberSize && ok;
       written += static_cast<std::int64_t>(chunk.size())) {
    words.fill(chunk, kWriteChunk);
    ok = archive_write_data(out, chunk.data(), chunk.size()) ==
         static_cast<la_ssize_t>(chunk.size());
  }
  addSmall(out, entry, "data/after.txt", "and one after it\n");
  archive_entry_free(entry);
  ok = archive_write_close(out) == ARCHIVE_OK && ok;
  archive_write_free(out);
  return ok;
}

struct Fixture : FixtureDir {
  Fixture() : FixtureDir("TSL_MEMBER_BENCH_DIR", "/tmp/tsl-member-bench-XXXXXX") {
    for (const Kind kind : {Kind::TarZst, Kind::ZipStored, Kind::ZipDeflate}) {
      const std::string path = kind == Kind::TarZst      ? tarZstPath()
                               : kind == Kind::ZipStored ? zipPath()
                                                         : zipDeflatePath();
      if (std::filesystem::exists(path)) continue;
      if (!writeArchive(path + ".part", kind)) std::exit(2);
      std::filesystem::rename(path + ".part", path);
    }
  }
  std::string tarZstPath() const { return dir + "/member-1g.tar.zst"; }
  std::string zipPath() const { return dir + "/member-1g.zip"; }
  std::string zipDeflatePath() const { return dir + "/member-1g-deflate.zip"; }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// The member through the program's one-member path, every chunk handed on and dropped.
std::int64_t streamMember(const std::string& path, const char* member) {
  const tsl::SpillPolicy policy{0, 0, wxString(), true};
  std::uint64_t checksum = 0;
  const tsl::Extraction e = tsl::extractMember(tsl::ArchiveLocation(tsl::fromFileName(path)),
                                               wxString::FromUTF8(member), policy,
                                               [&checksum](const char* data, size_t length) {
                                                 // Touches the chunk as a consumer would, once per cache line.
                                                 for (size_t i = 0; i < length; i += 64)
                                                   checksum += static_cast<unsigned char>(data[i]);
                                               },
                                               {}, {});
  benchmark::DoNotOptimize(checksum);
  return e.ok ? e.received : -1;
}

// bsdtar -xOf path member, its output thrown away; false when it fails.
bool runBsdtar(const std::string& path, const char* member) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"bsdtar", "-xOf", path, member};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "bsdtar", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void runOurs(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    if (streamMember(path, kMember) != kMemberSize)
      state.SkipWithError("the member did not stream whole");
  }
  state.SetBytesProcessed(state.iterations() * kMemberSize);
}

void runTheirs(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    if (!runBsdtar(path, kMember)) state.SkipWithError("bsdtar failed");
  }
  state.SetBytesProcessed(state.iterations() * kMemberSize);
}

void BM_StreamTarZst(benchmark::State& state) { runOurs(state, fixture().tarZstPath()); }
void BM_BsdtarTarZst(benchmark::State& state) { runTheirs(state, fixture().tarZstPath()); }
void BM_StreamZipStored(benchmark::State& state) { runOurs(state, fixture().zipPath()); }
void BM_BsdtarZipStored(benchmark::State& state) { runTheirs(state, fixture().zipPath()); }
void BM_StreamZipDeflate(benchmark::State& state) { runOurs(state, fixture().zipDeflatePath()); }
void BM_BsdtarZipDeflate(benchmark::State& state) { runTheirs(state, fixture().zipDeflatePath()); }
BENCHMARK(BM_StreamTarZst)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_BsdtarTarZst)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_StreamZipStored)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_BsdtarZipStored)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_StreamZipDeflate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_BsdtarZipDeflate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  // As the program does at start: the library converts names under a UTF-8 locale.
  std::setlocale(LC_ALL, "C.UTF-8");
  if (argc >= 2 && std::string(argv[1]) == "--make-fixture") {
    std::printf("%s\n%s\n%s\n", fixture().tarZstPath().c_str(), fixture().zipPath().c_str(),
                fixture().zipDeflatePath().c_str());
    return 0;
  }
  if (argc >= 4 && std::string(argv[1]) == "--extract") {
    const std::int64_t received = streamMember(argv[2], argv[3]);
    if (received < 0) {
      std::fprintf(stderr, "%s: %s cannot be read\n", argv[2], argv[3]);
      return 1;
    }
    std::printf("%lld\n", static_cast<long long>(received));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
