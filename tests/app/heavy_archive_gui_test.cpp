// A folder of 100,000 members inside a tar.gz, entered and browsed in the real program with keys
// as a user sends them: the folder shows, End reaches its last member, and the GUI thread pays
// for the rows it shows, not for every member of the folder.
#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;
using tsl::test::GuiThreadMeter;

constexpr int kMembers = 100000;

// One folder "members" of kMembers empty files named file-NNNNNN.txt, written in descending
// order so that the listing has to be sorted.
bool makeArchive(const fs::path& path) {
  const std::string script =
      "import sys, tarfile\n"
      "with tarfile.open(sys.argv[1], 'w:gz', compresslevel=1) as t:\n"
      "    d = tarfile.TarInfo('members'); d.type = tarfile.DIRTYPE; d.mode = 0o755\n"
      "    t.addfile(d)\n"
      "    for i in reversed(range(" +
      std::to_string(kMembers) +
      ")):\n"
      "        f = tarfile.TarInfo('members/file-%06d.txt' % i); f.mtime = 1700000000 + i\n"
      "        t.addfile(f)\n";
  const std::string command = "python3 -c \"" + script + "\" '" + path.string() + "'";
  return std::system(command.c_str()) == 0 && fs::exists(path);
}

TEST(HeavyArchiveProgram, AFolderOfAHundredThousandMembersShowsItsLastMemberAtEnd) {
  tsl::test::TempDir scratch;
  const fs::path left = fs::path(scratch.path()) / "left";
  const fs::path right = fs::path(scratch.path()) / "right";
  fs::create_directories(left);
  fs::create_directories(right);
  if (std::system("python3 -c 'import tarfile' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 is needed to write the archive";
  ASSERT_TRUE(makeArchive(left / "flat.tar.gz"));

  tsl::test::ProgramOnFolders app(scratch, left, right, {{"layout", "2LR"}});
  ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                           << app.program->log();

  // The cursor starts on "..": Down reaches the archive, Enter opens it.
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Return}}));
  ASSERT_TRUE(
      app.program->waitForLog("archive opened: flat.tar.gz: 2 rows", std::chrono::seconds(120)))
      << app.program->log();
  ASSERT_TRUE(GuiThreadMeter(*app.program).untilIdle()) << app.program->log();

  GuiThreadMeter meter(*app.program);
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Return}}));
  ASSERT_TRUE(app.program->waitForLog("entered " + (left / "flat.tar.gz").string() +
                                          "/members: " + std::to_string(kMembers + 1) + " rows",
                                      std::chrono::seconds(60)))
      << app.program->log();
  ASSERT_TRUE(app.keys(app.main, {{XK_End}}));
  // Generous: the sanitized build takes about 0.15 s here; a folder that makes and sorts an entry
  // for each of its members takes over a second of it.
  EXPECT_TRUE(tsl::test::guiThreadWithin(meter, "entering 100,000 members and End", 0.6));

  // The cursor is on the last member: the viewer opened on it names it.
  const Window viewer = app.opens(app.main, {{XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log();
  EXPECT_TRUE(tsl::test::pollFor(
      [&] { return app.title(viewer).find("file-099999.txt") != std::string::npos; },
      std::chrono::seconds(60)))
      << app.title(viewer);
  ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
  ASSERT_TRUE(app.desktop.ping(app.main));
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
