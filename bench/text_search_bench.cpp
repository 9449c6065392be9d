// The text search of the file view over a large log, as its background job runs it: the file
// mapped, the bytes read under the fault guard, a word that only the last line holds. The
// benchmarks report the scan rate of a plain search (case matched and ignored) and of a regular
// expression; bench/compare-text-search.sh times the same searches as whole commands beside
// LC_ALL=C grep -c -F and grep -c -P.
//
//   text_search_bench --make-fixture DIR        writes DIR/large.log (1 GiB) once
//   text_search_bench --find FILE PATTERN [--regex] [--match-case]
//                                               prints the offset of the first match or -1
// TSL_TEXT_SEARCH_BENCH_DIR names the fixture folder of the benchmarks (default: made under
// /tmp and left there for the next run).
#include "core/job_control.h"
#include "platform/mapped_file.h"
#include "textview/text_search.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr std::int64_t kFixtureBytes = 1LL << 30;
constexpr const char* kLastLine = "2026-12-16 07:59:59 zebrafish request 0 served in 1 ms\n";

std::string logBlock() {
  std::string text;
  for (int i = 0; text.size() < (1 << 20); ++i)
    text +=
        fmt::format("2026-12-16 07:{:02}:{:02} GET /api/items/{} from 10.0.{}.{} served in {} ms\n",
                    i / 60 % 60, i % 60, i * 7919 % 100000, i % 256, i * 31 % 256, i * 7919 % 1000);
  return text;
}

bool makeFixture(const std::string& dir) {
  const std::string path = dir + "/large.log";
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && status.st_size >= kFixtureBytes) return true;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string block = logBlock();
  std::int64_t written = 0;
  bool ok = true;
  while (ok && written + static_cast<std::int64_t>(block.size()) < kFixtureBytes) {
    ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    written += static_cast<std::int64_t>(block.size());
  }
  const std::size_t last = std::strlen(kLastLine);
  ok = ok && ::write(fd, kLastLine, last) == static_cast<ssize_t>(last);
  ::close(fd);
  return ok;
}

tsl::TextSearchResult find(const tsl::MappedFile& file, const char* pattern, bool regex,
                           bool matchCase,
                           std::optional<tsl::TextEncoding> encoding = std::nullopt) {
  tsl::TextSearchRequest request;
  request.data = reinterpret_cast<const char*>(file.data());
  request.length = file.size();
  request.pattern = wxString::FromUTF8(pattern);
  request.regex = regex;
  request.matchCase = matchCase;
  request.start = 0;
  request.forward = true;
  request.wrap = true;
  request.mapped = true;
  request.encoding = encoding;
  tsl::JobControl control;
  return tsl::searchText(request, &control);
}

// The log again in UTF-16 (little-endian, with a mark), a quarter of the size: the text the
// view decodes, searched as it shows it.
bool makeWideFixture(const std::string& dir) {
  const std::string path = dir + "/large-utf16.log";
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && status.st_size >= kFixtureBytes / 4) return true;
  const auto widen = [](const std::string& text) {
    std::string wide;
    wide.reserve(text.size() * 2);
    for (const char c : text) {
      wide += c;
      wide += '\0';
    }
    return wide;
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string block = widen(logBlock());
  bool ok = ::write(fd, "\xFF\xFE", 2) == 2;
  std::int64_t written = 2;
  while (ok && written + static_cast<std::int64_t>(block.size()) < kFixtureBytes / 4) {
    ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    written += static_cast<std::int64_t>(block.size());
  }
  const std::string last = widen(kLastLine);
  ok = ok && ::write(fd, last.data(), last.size()) == static_cast<ssize_t>(last.size());
  ::close(fd);
  return ok;
}

std::string fixtureDir() {
  const char* given = std::getenv("TSL_TEXT_SEARCH_BENCH_DIR");
  std::string dir = given ? given : "/tmp/tsl-text-search-bench";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

const tsl::MappedFile& wideFixture() {
  static const tsl::MappedFile* file = [] {
    const std::string dir = fixtureDir();
    if (!makeWideFixture(dir)) std::abort();
    auto* mapped = new tsl::MappedFile;
    if (!mapped->openPath(dir + "/large-utf16.log")) std::abort();
    return mapped;
  }();
  return *file;
}

const tsl::MappedFile& fixture() {
  static const tsl::MappedFile* file = [] {
    const std::string dir = fixtureDir();
    if (!makeFixture(dir)) std::abort();
    auto* mapped = new tsl::MappedFile;
    if (!mapped->openPath(dir + "/large.log")) std::abort();
    return mapped;
  }();
  return *file;
}

void runSearch(benchmark::State& state, const char* pattern, bool regex, bool matchCase,
               std::optional<tsl::TextEncoding> encoding = std::nullopt) {
  const tsl::MappedFile& file = encoding == tsl::TextEncoding::Utf16LE ? wideFixture() : fixture();
  for (auto _ : state) {
    const tsl::TextSearchResult result = find(file, pattern, regex, matchCase, encoding);
    if (result.offset < file.size() - 100) state.SkipWithError("the last line was not found");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * file.size());
}

void BM_PlainMatchingCase(benchmark::State& state) { runSearch(state, "zebrafish", false, true); }
void BM_PlainIgnoringCase(benchmark::State& state) { runSearch(state, "zebrafish", false, false); }
void BM_RegularExpression(benchmark::State& state) {
  runSearch(state, "zebra\\w+ request", true, true);
}

// As the large-text view searches what it shows: UTF-16 decoded a block at a time, and a
// regular expression over UTF-8 whose stray bytes read as Windows-1252.
void BM_Utf16PlainMatchingCase(benchmark::State& state) {
  runSearch(state, "zebrafish", false, true, tsl::TextEncoding::Utf16LE);
}
void BM_Utf16RegularExpression(benchmark::State& state) {
  runSearch(state, "zebra\\w+ request", true, true, tsl::TextEncoding::Utf16LE);
}
void BM_RegularExpressionAsShown(benchmark::State& state) {
  runSearch(state, "zebra\\w+ request", true, true, tsl::TextEncoding::Utf8);
}

BENCHMARK(BM_PlainMatchingCase)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainIgnoringCase)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RegularExpression)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Utf16PlainMatchingCase)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Utf16RegularExpression)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RegularExpressionAsShown)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--make-fixture") == 0) return makeFixture(argv[2]) ? 0 : 1;
  if (argc >= 4 && std::strcmp(argv[1], "--find") == 0) {
    bool regex = false;
    bool matchCase = false;
    for (int i = 4; i < argc; ++i) {
      regex = regex || std::strcmp(argv[i], "--regex") == 0;
      matchCase = matchCase || std::strcmp(argv[i], "--match-case") == 0;
    }
    tsl::MappedFile file;
    if (!file.openPath(argv[2])) return 2;
    const tsl::TextSearchResult result = find(file, argv[3], regex, matchCase);
    std::printf("%lld\n", static_cast<long long>(result.offset));
    return result.offset >= 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
