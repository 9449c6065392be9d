// The real program opens its dialogs and windows without a toolkit warning: a widget given a
// size before it has one (a label or a button allocated no height) prints "Negative content
// height" and is drawn wrongly for a moment. Each window is opened a few times, as the warnings
// came in some runs only.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

// Last: it brings Xlib, whose macros (None, Bool, Status, ...) would clash with the headers
// above.
#include "app/program_on_folders.h"

namespace toolkit_warnings_test {
namespace {

namespace fs = std::filesystem;

// The toolkit's warnings and criticals in the program's output, one a line.
std::string toolkitWarnings(const std::string& log) {
  std::string found;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find("-WARNING **") != std::string::npos ||
        line.find("-CRITICAL **") != std::string::npos)
      found += line + "\n";
    start = end + 1;
  }
  return found;
}

int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(ToolkitWarnings, NoneAsTheSearchDiffAndSpecialFileWindowsOpen) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path left = files.makeDir("left");
  const fs::path right = files.makeDir("right");
  std::ofstream(left / "a.txt") << "one\n";
  std::ofstream(right / "b.txt") << "two\n";
  ASSERT_EQ(::mkfifo((left / "b-pipe").c_str(), 0600), 0);
  tsl::test::ProgramOnFolders app(logs, left, right);
  ASSERT_TRUE(app.start()) << app.program->log();

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    for (KeySym key : {XK_f, XK_s}) {
      const Window dialog = app.opens(app.main, {{XK_Control_L, XK_Shift_L, key}});
      ASSERT_NE(dialog, 0u) << app.program->log();
      ASSERT_TRUE(app.closes(dialog, {{XK_Escape}}));
    }
    // The cursor on the pipe: F3 says what it is instead of reading it.
    const Window viewer = app.opens(app.main, {{XK_End}, {XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log();
    ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
    // Two names that differ: the two folders are compared.
    const Window diff = app.opens(app.main, {{XK_Shift_L, XK_F12}});
    ASSERT_NE(diff, 0u) << app.program->log();
    ASSERT_TRUE(tsl::test::pollFor([&] { return app.title(diff) == "Compare Directories"; }));
    // Esc while the comparison runs only stops it: the report is awaited first.
    ASSERT_TRUE(tsl::test::pollFor([&] {
      return occurrences(app.program->log(), "diff window: report painted") > round;
    })) << app.program->log();
    ASSERT_TRUE(app.closes(diff, {{XK_Escape}}));
  }
  ASSERT_TRUE(app.endsCleanly());
  EXPECT_EQ(toolkitWarnings(app.program->log()), "");
}

// The two search dialogs one after the other from a fresh start, in either order: the second
// one opened is laid out while the first one's size is still remembered.
TEST(ToolkitWarnings, NoneAsTheTwoSearchDialogsOpenOneAfterTheOther) {
  for (const auto& order : {std::pair{XK_f, XK_s}, std::pair{XK_s, XK_f}}) {
    SCOPED_TRACE(order.first == XK_f ? "find first" : "search first");
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path left = files.makeDir("left");
    const fs::path right = files.makeDir("right");
    std::ofstream(left / "a.txt") << "one\n";
    tsl::test::ProgramOnFolders app(logs, left, right);
    ASSERT_TRUE(app.start()) << app.program->log();
    for (KeySym key : {order.first, order.second}) {
      const Window dialog = app.opens(app.main, {{XK_Control_L, XK_Shift_L, key}});
      ASSERT_NE(dialog, 0u) << app.program->log();
      ASSERT_TRUE(app.closes(dialog, {{XK_Escape}}));
    }
    ASSERT_TRUE(app.endsCleanly());
    EXPECT_EQ(toolkitWarnings(app.program->log()), "");
  }
}

}  // namespace
}  // namespace toolkit_warnings_test
