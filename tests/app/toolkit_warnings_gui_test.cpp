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

// Last: it brings Xlib, whose macros (None, Bool, Status, ...) would clash with the headers
// above.
#include "app/program_on_folders.h"

namespace toolkit_warnings_test {
namespace {

namespace fs = std::filesystem;

// The toolkit's warnings in the program's output, one a line.
std::string toolkitWarnings(const std::string& log) {
  std::string found;
  for (std::size_t at = log.find("-WARNING **"); at != std::string::npos;
       at = log.find("-WARNING **", at + 1)) {
    const std::size_t from = log.rfind('\n', at);
    const std::size_t start = from == std::string::npos ? 0 : from + 1;
    found += log.substr(start, log.find('\n', at) - start) + "\n";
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

}  // namespace
}  // namespace toolkit_warnings_test
