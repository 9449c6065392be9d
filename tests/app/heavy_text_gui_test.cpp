// Large and sparse texts in the real program, opened with the keys a user presses: F3 shows the
// first screen, Ctrl+End the last line, Esc closes the viewer; the quick view of another panel
// follows the cursor onto them. For each step the program's GUI thread is measured from the key
// until it is idle again: its CPU time is bounded generously (the sanitized build is slow, and
// the bad cases cost tens of seconds); the benchmarks report the exact figures.
// What a view shows is read from the program's debug log, where the text views say which part
// of the file is on screen.
#include "app/gui_thread_meter.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::GuiThreadMeter;
using tsl::test::pollFor;

// The GUI thread's CPU from a key until idle, in the sanitized build; the faults cost 7 to 40 s.
constexpr double kTextCpuBound = 4.0;

bool writeAt(int fd, const std::string& bytes, std::int64_t at) {
  return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
         static_cast<ssize_t>(bytes.size());
}

std::string logLines(const char* word, int count) {
  std::string text;
  char line[128];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "2026-12-16 07:%02d:%02d %s request %d served in %d ms\n",
                  i / 60 % 60, i % 60, word, i, i * 7919 % 1000);
    text += line;
  }
  return text;
}

// A text of at most size bytes made of the lines line(i) gives, repeated; its last line is
// `last`.
void writeText(const fs::path& path, std::int64_t size, const std::function<std::string(int)>& line,
               const std::string& last) {
  std::string chunk;
  for (int i = 0; chunk.size() < (1u << 20); ++i) chunk += line(i);
  std::ofstream out(path, std::ios::binary);
  std::int64_t written = 0;
  while (written + static_cast<std::int64_t>(chunk.size() + last.size()) < size) {
    out << chunk;
    written += static_cast<std::int64_t>(chunk.size());
  }
  out << last;
}

// Lines at the start, a hole, and tail at the very end (nothing when tail is empty).
void writeSparse(const fs::path& path, std::int64_t size, const std::string& head,
                 const std::string& tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(writeAt(fd, head, 0));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  if (!tail.empty()) {
    ASSERT_TRUE(writeAt(fd, tail, size - static_cast<std::int64_t>(tail.size())));
  }
  ::close(fd);
}

// What a text view last said it shows, from the log after offset `from`.
struct LargeShown {
  std::int64_t top = -1, bottom = -1, size = -1;
  long long position = -1, thumb = -1, range = 1;
};
std::optional<LargeShown> lastLargeShown(const std::string& log, std::size_t from) {
  static const std::regex line(
      R"(large text view shows bytes (\d+)\.\.(\d+) of (\d+), scroll bar at (\d+)\+(\d+) of (\d+))");
  std::optional<LargeShown> found;
  const auto begin = log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size()));
  for (std::sregex_iterator it(begin, log.end(), line), end; it != end; ++it) {
    const std::smatch& m = *it;
    found = LargeShown{std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3]),
                       std::stoll(m[4]), std::stoll(m[5]), std::stoll(m[6])};
  }
  return found;
}
struct PaneShown {
  long long first = -1, last = -1, count = -1;
};
std::optional<PaneShown> lastPaneShown(const std::string& log, std::size_t from) {
  static const std::regex line(R"(source pane shows lines (\d+)\.\.(\d+) of (\d+))");
  std::optional<PaneShown> found;
  const auto begin = log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size()));
  for (std::sregex_iterator it(begin, log.end(), line), end; it != end; ++it) {
    const std::smatch& m = *it;
    found = PaneShown{std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3])};
  }
  return found;
}

using TextProgram = tsl::test::ProgramOnFolders;

struct Input {
  std::string name;
  std::int64_t size;
  // The large-text view shows it (else the source pane).
  bool large;
  // The offset of its last line, for the large-text view.
  std::int64_t lastLine;
  // One line far longer than the screen: the screen's foot lies inside the line, whose start
  // is the first byte.
  bool oneLine = false;
};

TEST(HeavyText, LargeAndSparseTextsShowTheirEndsAndLeaveTheGuiThreadFree) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("texts");
  const std::string lastLog = "2026-12-16 23:59:59 the very last line\n";
  std::vector<Input> inputs;

  // A C source of 32 MiB.
  writeText(
      folder / "a-source.c", std::int64_t{32} << 20,
      [](int i) {
        return "static int step_" + std::to_string(i) + "(struct state *s, int value) {\n" +
               "  if (value > s->limit) return compute(s, value, " + std::to_string(i * 7) +
               ");\n  return 0;\n}\n\n";
      },
      "/* end */\n");
  const auto sizeOf = [&](const char* name) {
    return static_cast<std::int64_t>(fs::file_size(folder / name));
  };
  inputs.push_back({"a-source.c", sizeOf("a-source.c"), true, sizeOf("a-source.c") - 10});
  // A log of 200,000 short lines, 2 MB: small enough to be read whole.
  {
    std::string text;
    for (int i = 0; i < 199999; ++i) text += "ev " + std::to_string(i % 1000000) + "\n";
    text += "last\n";
    std::ofstream(folder / "b-short.log", std::ios::binary) << text;
    inputs.push_back({"b-short.log", static_cast<std::int64_t>(text.size()), false, 0});
  }
  // A log of 24 MiB of full lines: the 705 MiB log's fault (all of its windows are text)
  // without its cost on disk.
  {
    const std::string lines = logLines("info", 4000);
    const std::int64_t size = std::int64_t{24} << 20;
    writeText(
        folder / "c-long.log", size, [&](int) { return lines; }, lastLog);
    inputs.push_back({"c-long.log", sizeOf("c-long.log"), true,
                      sizeOf("c-long.log") - static_cast<std::int64_t>(lastLog.size())});
  }
  // 4 GiB: 1,000 lines, a hole, one last line.
  {
    const std::int64_t size = std::int64_t{4} << 30;
    writeSparse(folder / "d-sparse.log", size, logLines("head", 1000), lastLog);
    inputs.push_back(
        {"d-sparse.log", size, true, size - static_cast<std::int64_t>(lastLog.size())});
  }
  // 10 GB that starts with a few lines of text and is a hole after them.
  {
    const std::int64_t size = 10'000'000'000;
    writeSparse(folder / "e-sparse.txt", size, "a short note\nand a hole after it\n", "");
    inputs.push_back({"e-sparse.txt", size, true, -1});
  }
  // A table of 1,000,000 rows, 38 MB: too large for the table view, shown as text.
  {
    std::ofstream out(folder / "f-rows.csv", std::ios::binary);
    out << "id,name,amount,date\n";
    std::string rows;
    char row[96];
    for (int i = 0; i < 1000000; ++i) {
      std::snprintf(row, sizeof row, "%d,name %d,%d.%02d,2026-12-%02d\n", i, i, i * 7 % 1000,
                    i % 100, i % 28 + 1);
      rows += row;
    }
    out << rows;
    const auto lastRow = static_cast<std::int64_t>(std::string_view(row).size());
    out.close();
    inputs.push_back({"f-rows.csv", sizeOf("f-rows.csv"), true, sizeOf("f-rows.csv") - lastRow});
  }
  // A comma bomb: one line of 50,000,000 commas.
  {
    std::ofstream out(folder / "g-commas.csv", std::ios::binary);
    const std::string commas(1000000, ',');
    for (int i = 0; i < 50; ++i) out << commas;
    out << '\n';
    out.close();
    inputs.push_back({"g-commas.csv", sizeOf("g-commas.csv"), true, -1, true});
  }

  TextProgram app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  for (std::size_t index = 0; index < inputs.size(); ++index) {
    const Input& input = inputs[index];
    SCOPED_TRACE(input.name);
    // The cursor from ".." down to the file.
    ASSERT_TRUE(app.keys(app.main, {{XK_Home}}));
    for (std::size_t down = 0; down <= index; ++down) ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));

    std::size_t from = app.logSize();
    GuiThreadMeter opening(*app.program);
    const Window viewer = app.opens(app.main, {{XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log().substr(from);
    if (input.large) {
      EXPECT_TRUE(pollFor(
          [&] {
            const auto shown = lastLargeShown(app.program->log(), from);
            return shown && shown->top == 0 && (shown->bottom > 0 || input.oneLine) &&
                   shown->size == input.size;
          },
          std::chrono::seconds(60)))
          << app.program->log().substr(from);
    } else {
      EXPECT_TRUE(pollFor(
          [&] {
            const auto shown = lastPaneShown(app.program->log(), from);
            return shown && shown->first == 1 && shown->last > 1 && shown->count > 100000;
          },
          std::chrono::seconds(60)))
          << app.program->log().substr(from);
    }
    EXPECT_TRUE(tsl::test::guiThreadWithin(opening, input.name + ", F3", kTextCpuBound));

    if (input.lastLine >= 0 || !input.large) {
      from = app.logSize();
      GuiThreadMeter ending(*app.program);
      ASSERT_TRUE(app.keys(viewer, {{XK_Control_L, XK_End}}));
      if (input.large) {
        EXPECT_TRUE(pollFor(
            [&] {
              const auto shown = lastLargeShown(app.program->log(), from);
              return shown && shown->top <= input.lastLine && shown->bottom == input.size &&
                     shown->position + shown->thumb >= shown->range - shown->range / 1000;
            },
            std::chrono::seconds(60)))
            << app.program->log().substr(from);
      } else {
        EXPECT_TRUE(pollFor(
            [&] {
              const auto shown = lastPaneShown(app.program->log(), from);
              return shown && shown->last >= shown->count - 1;
            },
            std::chrono::seconds(60)))
            << app.program->log().substr(from);
      }
      EXPECT_TRUE(tsl::test::guiThreadWithin(ending, input.name + ", Ctrl+End", kTextCpuBound));
    }

    // Not answered by the viewer: it may be gone before a question could reach it.
    ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
  }

  // The quick view in the other panel follows the cursor onto the source, the long log, the
  // table and the comma bomb.
  ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
  for (const std::size_t index : {std::size_t{0}, std::size_t{2}, std::size_t{5}, std::size_t{6}}) {
    const Input& input = inputs[index];
    SCOPED_TRACE("quick view of " + input.name);
    ASSERT_TRUE(app.keys(app.main, {{XK_Home}}));
    ASSERT_TRUE(GuiThreadMeter(*app.program).untilIdle().has_value());
    const std::size_t from = app.logSize();
    GuiThreadMeter following(*app.program);
    for (std::size_t down = 0; down <= index; ++down) ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
    EXPECT_TRUE(pollFor(
        [&] {
          const auto shown = lastLargeShown(app.program->log(), from);
          return shown && shown->top == 0 && shown->size == input.size;
        },
        std::chrono::seconds(60)))
        << app.program->log().substr(from);
    EXPECT_TRUE(
        tsl::test::guiThreadWithin(following, "quick view of " + input.name, kTextCpuBound));
    // The panel still answers its keys at once with the view beside it.
    GuiThreadMeter moving(*app.program);
    ASSERT_TRUE(app.keys(app.main, {{XK_Up}, {XK_Down}}));
    EXPECT_TRUE(tsl::test::guiThreadWithin(moving, "keys beside the quick view of " + input.name,
                                           kTextCpuBound));
  }

  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
