// Replace All of a one-character pattern over a 32 MiB source file: the engine alone, and the
// editor's control (the time the user waits after Shift+Enter in the replace dialog).
//
//   text_replace_bench --make-fixture DIR          writes DIR/source.c
//   text_replace_bench --replace-all FILE FIND REPLACEMENT [--regex]
//       replaces in FILE as sed -i does: read, replace, write beside it, rename (for hyperfine)
//   TSL_REPLACE_BENCH_DIR=DIR text_replace_bench   the benchmarks, under X (xvfb-run)
#include "textview/text_replace.h"

#include "gui_bench_main.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kSourceBytes = 32 * 1024 * 1024;

// C-like lines of 20 to 100 bytes, most of them ending in a semicolon.
std::string makeSource() {
  // The fixed seed gives the same text on each run. The standard fixes this generator's output,
  // and the plain % below avoids the distributions, whose results differ between libraries.
  std::mt19937_64 random(20261216);
  // Each entry has 12 bytes, terminator included, which "std::size_t" with its 11 characters fills
  // exactly. No word holds a semicolon, so a line has at most the one at its end.
  static constexpr char kWords[][12] = {"int",    "return", "value", "index", "std::size_t",
                                        "count",  "if (",   "const", "auto",  "buffer",
                                        "size()", "next",   "= 0",   "+= 1",  "line"};
  std::string text;
  text.reserve(kSourceBytes);
  std::string line;
  // The margin of 128 covers the longest line: at most 98 bytes before the last word, 12 for that
  // word and its space, 2 for the ending, so 112. The text thus stays within the reserved size and
  // is never reallocated.
  while (text.size() < kSourceBytes - 128) {
    line.assign(2 * (random() % 4), ' ');
    const std::size_t target = 20 + random() % 80;
    while (line.size() < target) {
      line += kWords[random() % std::size(kWords)];
      line += ' ';
    }
    line += random() % 4 == 0 ? "{\n" : ";\n";
    text += line;
  }
  return text;
}

std::string readAll(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0) return bytes;
  if (::fstat(fd, &info) == 0) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // A read may deliver less than asked, so each round continues at done; the resize after the
    // loop cuts the tail that was never filled.
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return bytes;
}

// Writes the pieces one after the other, as the editor's text would be after the replacement.
bool writeAll(const std::string& path, std::initializer_list<std::string_view> pieces) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (std::string_view piece : pieces) {
    while (ok && !piece.empty()) {
      const ssize_t n = ::write(fd, piece.data(), piece.size());
      // A short write is no failure: the rest of the piece goes out in the next round. The first
      // failed write also skips the remaining pieces.
      ok = n > 0;
      if (ok) piece.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // The close comes first in the condition so that the descriptor is released after a failed write
  // too, and an error it reports counts as a failure.
  return ::close(fd) == 0 && ok;
}

std::filesystem::path fixture() {
  const char* env = std::getenv("TSL_REPLACE_BENCH_DIR");
  const std::filesystem::path dir = env != nullptr ? env : "/tmp/tsl-text-replace-bench";
  // An existing file is reused whatever it holds, so a change to makeSource() shows only after the
  // old source.c is removed.
  if (std::filesystem::exists(dir / "source.c")) return dir;
  std::filesystem::create_directories(dir);
  writeAll((dir / "source.c").string(), {makeSource()});
  return dir;
}

int replaceInFile(const std::string& path, const char* find, const char* replacement, bool regex) {
  const std::string text = readAll(path);
  const tsl::TextReplaceQuery query{wxString::FromUTF8(find), wxString::FromUTF8(replacement),
                                    regex, true};
  const tsl::TextReplaceAll all =
      tsl::replaceAllMatches(text.data(), static_cast<std::int64_t>(text.size()), query);
  const std::string_view whole(text);
  const std::string temporary = path + ".replacing";
  // The result describes one span of the old text and what takes its place. With offset 1, length
  // 3 and the text ",b,", "a;b;c" is written as "a", ",b," and "c". The views copy nothing, so
  // text and all must outlive the call.
  const bool written =
      all.count == 0
          ? writeAll(temporary, {whole})
          : writeAll(temporary, {whole.substr(0, static_cast<std::size_t>(all.offset)), all.text,
                                 whole.substr(static_cast<std::size_t>(all.offset + all.length))});
  // The temporary file lies in the same folder because rename cannot cross file systems; readers
  // of the path see either the old file or the new one.
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) return 2;
  return 0;
}

void BM_EngineReplaceAllSemicolons(benchmark::State& state) {
  const std::string text = readAll((fixture() / "source.c").string());
  const tsl::TextReplaceQuery query{";", ",", state.range(0) != 0, true};
  std::int64_t count = 0;
  for (auto _ : state) {
    const tsl::TextReplaceAll all =
        tsl::replaceAllMatches(text.data(), static_cast<std::int64_t>(text.size()), query);
    count = all.count;
    benchmark::DoNotOptimize(all.text.data());
  }
  state.counters["replacements"] = static_cast<double>(count);
}
BENCHMARK(BM_EngineReplaceAllSemicolons)
    ->ArgName("regex")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The editor's path: the control's text, one undo step, the control's own bookkeeping.
void BM_ControlReplaceAllSemicolons(benchmark::State& state) {
  const std::string text = readAll((fixture() / "source.c").string());
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 600));
  auto* control = new wxStyledTextCtrl(frame, wxID_ANY);
  frame->Show();
  const tsl::TextReplaceQuery query{";", ",", state.range(0) != 0, true};
  int count = 0;
  for (auto _ : state) {
    // The previous round left no semicolons to replace, so the text is loaded afresh, outside the
    // measured time.
    state.PauseTiming();
    control->ClearAll();
    // Drops the undo steps of the previous round and of ClearAll, which would otherwise pile up
    // copies of the text with each iteration.
    control->EmptyUndoBuffer();
    control->AppendTextRaw(text.data(), static_cast<int>(text.size()));
    control->GotoPos(0);
    state.ResumeTiming();
    count = tsl::replaceAllIn(*control, query);
  }
  state.counters["replacements"] = count;
  frame->Destroy();
}
BENCHMARK(BM_ControlReplaceAllSemicolons)
    ->ArgName("regex")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both command modes return before the GUI benchmarks start. This one passes DIR through the
  // environment variable that fixture() reads.
  if (argc == 3 && std::strcmp(argv[1], "--make-fixture") == 0) {
    ::setenv("TSL_REPLACE_BENCH_DIR", argv[2], 1);
    fixture();
    return 0;
  }
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "--replace-all") == 0)
    return replaceInFile(argv[2], argv[3], argv[4],
                         argc == 6 && std::strcmp(argv[5], "--regex") == 0);
  return bench::runGuiBenchmarks(argc, argv, "text_replace_bench");
}
