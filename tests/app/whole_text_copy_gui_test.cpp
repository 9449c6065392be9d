// Ctrl+A, Ctrl+C in the viewer copies the whole text, wherever it comes from: a member streamed
// out of a zip, a 7z or a file compressed on its own, one held whole out of a compressed tar,
// and a text on disk large enough to be shown a window at a time. The clipboard is read back
// here and compared with what the archivers and iconv make of the same files. A text over the
// limit copies nothing, and the viewer's title says why.
#include "app/gui_thread_meter.h"
#include "app/pasted_by_xclip.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tsl::test::pollFor;

int runShell(const fs::path& folder, const std::string& command) {
  const std::string line = "cd '" + folder.string() + "' && { " + command + "; } >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Numbered lines with characters of two, three and four bytes in UTF-8, to at least size bytes.
std::string pageText(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i) + " caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x84 end\n";
  return text;
}

// The clipboard through GTK itself: the program takes the clipboard over from this process
// while the toolkit's own reading would wait for an answer, which it does not expect.
void setClipboard(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(),
                         static_cast<gint>(text.size()));
}
std::string clipboardText() {
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  std::string got = text != nullptr ? text : "<none>";
  g_free(text);
  return got;
}

// A paste by xclip from the clipboard into a file, left running; 0 when it did not start. Bounded
// by timeout, or bare, for the test to stop and kill xclip itself.
pid_t startPaste(const fs::path& into, bool bounded) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, into.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<const char*> args = {"timeout", "60", "xclip", "-o", "-selection", "clipboard"};
  if (!bounded) args.erase(args.begin(), args.begin() + 2);
  args.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr,
                                  const_cast<char* const*>(args.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? 0 : pid;
}

struct CopyCase {
  // The entry in the folder, from the top, and whether the text is the one member inside it.
  std::string entry;
  bool member;
  // The file the tools made of it; empty when nothing may be copied.
  std::string expected;
  // What the title says when nothing is copied.
  std::string notice;
};

TEST(WholeTextCopy, CtrlACtrlCCopiesTheWholeTextOrNothingAndSaysWhy) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("texts");
  const fs::path made = files.makeDir("made");

  // 134,468 bytes, as the text of the report.
  std::string page = pageText(134468);
  page.resize(134468);
  page.back() = '\n';
  std::ofstream(made / "page.txt", std::ios::binary) << page;
  ASSERT_EQ(runShell(made,
                     "iconv -f UTF-8 -t UTF-16 page.txt > wide.txt && "
                     "zip -q ../texts/a.zip page.txt && "
                     "7z a -bd ../texts/b.7z wide.txt && "
                     "xz -c page.txt > ../texts/c.txt.xz && "
                     "tar -czf ../texts/d.tar.gz page.txt && "
                     "unzip -p ../texts/a.zip page.txt > a.expected && "
                     "7z e -so ../texts/b.7z wide.txt | iconv -f UTF-16 -t UTF-8 > b.expected && "
                     "xz -dc ../texts/c.txt.xz > c.expected && "
                     "tar -xzOf ../texts/d.tar.gz page.txt > d.expected"),
            0);
  // 17 MiB on disk: shown a window at a time.
  {
    const std::string lines = pageText(1 << 20);
    std::ofstream out(folder / "e-large.txt", std::ios::binary);
    for (int i = 0; i < 17; ++i) out << lines;
  }
  ASSERT_EQ(runShell(made, "cp ../texts/e-large.txt e.expected"), 0);
  // 65 MiB, nearly all of it a hole after a few lines: over the limit.
  {
    const int fd = ::open((folder / "f-huge.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string head = pageText(4096);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::ftruncate(fd, off_t{65} << 20), 0);
    ::close(fd);
  }
  const std::vector<CopyCase> cases = {
      {"a.zip", true, "a.expected", ""},
      {"b.7z", true, "b.expected", ""},
      {"c.txt.xz", true, "c.expected", ""},
      {"d.tar.gz", true, "d.expected", ""},
      {"e-large.txt", false, "e.expected", ""},
      {"f-huge.log", false, "", "Nothing was copied: the text is larger than 64 MiB"},
  };

  const fs::path other = files.makeDir("other");
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const CopyCase& c = cases[index];
    SCOPED_TRACE(c.entry);
    // Each entry alone in a folder, under a program of its own.
    const fs::path alone = files.makeDir("case-" + std::to_string(index));
    fs::rename(folder / c.entry, alone / c.entry);
    const std::string before = "before " + c.entry;
    setClipboard(before);

    tsl::test::ProgramOnFolders app(logs, alone, other);
    ASSERT_TRUE(app.start()) << app.program->log();
    // The cursor from ".." down to the entry, and into the archive onto its one member.
    ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}}));
    if (c.member) {
      const std::size_t entering = app.logSize();
      ASSERT_TRUE(app.keys(app.main, {{XK_Return}}));
      ASSERT_TRUE(pollFor([&] {
        return app.program->log().find("archive opened: " + c.entry, entering) != std::string::npos;
      })) << app.program->log().substr(entering);
      ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}}));
    }

    const std::size_t from = app.logSize();
    const Window viewer = app.opens(app.main, {{XK_F3}});
    ASSERT_NE(viewer, 0u) << app.program->log().substr(from);
    ASSERT_TRUE(pollFor(
        [&] {
          const std::string log = app.program->log().substr(from);
          return log.find("large text view shows bytes") != std::string::npos ||
                 log.find("source pane shows lines") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << app.program->log().substr(from);
    ASSERT_TRUE(tsl::test::GuiThreadMeter(*app.program).untilIdle().has_value());
    const tsl::test::GuiThreadMeter copying(*app.program);
    ASSERT_TRUE(app.keys(viewer, {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}}));

    if (!c.expected.empty()) {
      const std::string expected = fileBytes(made / c.expected);
      ASSERT_GT(expected.size(), 100000u);
      // The copy first, on its own, then the paste.
      EXPECT_TRUE(pollFor([&] { return app.title(viewer).find("Copying") == std::string::npos; },
                          std::chrono::seconds(60)));
      EXPECT_TRUE(tsl::test::guiThreadWithin(copying, c.entry + ", copied", 4.0));
      const tsl::test::GuiThreadMeter pasting(*app.program);
      std::string got;
      EXPECT_TRUE(pollFor(
          [&] {
            got = clipboardText();
            return got == expected;
          },
          std::chrono::seconds(60)))
          << "the clipboard holds " << got.size() << " bytes, of which the first "
          << got.substr(0, 60) << "; expected " << expected.size();
      // The copy runs on a worker, and handing the text out is one copy of it (the sanitized
      // build is slow; the bound is generous).
      EXPECT_TRUE(tsl::test::guiThreadWithin(pasting, c.entry + ", pasted", 4.0));
    } else {
      EXPECT_TRUE(pollFor([&] { return app.title(viewer).find(c.notice) != std::string::npos; },
                          std::chrono::seconds(60)))
          << app.title(viewer);
      EXPECT_EQ(clipboardText(), before);
    }

    ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
    EXPECT_TRUE(app.endsCleanly());
  }
}

// A text shown a window at a time, 17 MiB of lines ending in LF, CR LF and CR, in F3 and in the
// quick view: Ctrl+A Ctrl+C copy it exactly, and another program pastes it from the clipboard
// and the primary selection alike, served from the bytes the program read on a worker.
TEST(WholeTextCopy, ALargeTextPastesWholeFromTheClipboardAndThePrimarySelection) {
  if (!tsl::test::xclipInstalled())
    GTEST_SKIP() << "xclip reads the clipboard back; scripts/install-deps --tests installs it";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("texts");
  std::string text;
  {
    const std::string lines = pageText(1 << 20) + "classic\rmac\rwindows\r\n";
    while (text.size() < (std::size_t{17} << 20)) text += lines;
    std::ofstream(folder / "large.txt", std::ios::binary) << text;
  }
  tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();

  const auto copiesWhole = [&](Window view, const std::string& where) {
    ASSERT_TRUE(tsl::test::GuiThreadMeter(*app.program).untilIdle().has_value());
    const tsl::test::GuiThreadMeter copying(*app.program);
    ASSERT_TRUE(app.keys(view, {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}}));
    EXPECT_TRUE(pollFor([&] { return app.title(view).find("Copying") == std::string::npos; },
                        std::chrono::seconds(60)));
    EXPECT_TRUE(tsl::test::guiThreadWithin(copying, where + ", Ctrl+A Ctrl+C", 2.0));
    tsl::test::expectPastedFromBothSelections(*app.program, text, where, 2.0);
  };

  ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}}));
  const std::size_t from = app.logSize();
  const Window viewer = app.opens(app.main, {{XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log().substr(from);
  ASSERT_TRUE(pollFor(
      [&] {
        return app.program->log().find("large text view shows bytes", from) != std::string::npos;
      },
      std::chrono::seconds(60)))
      << app.program->log().substr(from);
  copiesWhole(viewer, "F3");
  ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));

  // The other panel becomes the quick view of the text under the cursor; the keyboard goes there.
  const std::size_t quick = app.logSize();
  ASSERT_TRUE(app.keys(app.main, {{XK_Tab}, {XK_Alt_L, XK_r}, {XK_Tab}}));
  ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}}));
  ASSERT_TRUE(pollFor(
      [&] {
        return app.program->log().find("large text view shows bytes", quick) != std::string::npos;
      },
      std::chrono::seconds(60)))
      << app.program->log().substr(quick);
  ASSERT_TRUE(app.keys(app.main, {{XK_Tab}}));
  copiesWhole(app.main, "quick view");
  EXPECT_TRUE(app.endsCleanly());
}

// F3 on a 20 MB text, Ctrl+A, Ctrl+C: a paste whose requestor is stopped and killed while the
// text is on its way holds up no later paste (the X server gives the next requestor the dead
// one's window), and twenty pastes at once all arrive whole.
TEST(WholeTextCopy, PastesOfALargeTextArriveWholeAfterOneKilledAndTwentyAtOnce) {
  if (!tsl::test::xclipInstalled())
    GTEST_SKIP() << "xclip reads the clipboard back; scripts/install-deps --tests installs it";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("texts");
  const fs::path pastes = files.makeDir("pastes");
  std::string text;
  {
    const std::string lines = pageText(1 << 20);
    while (text.size() < 20'000'000) text += lines;
    std::ofstream(folder / "large.txt", std::ios::binary) << text;
  }
  tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();
  ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {XK_Down}}));
  const std::size_t from = app.logSize();
  const Window viewer = app.opens(app.main, {{XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log().substr(from);
  ASSERT_TRUE(pollFor(
      [&] {
        return app.program->log().find("large text view shows bytes", from) != std::string::npos;
      },
      std::chrono::seconds(60)))
      << app.program->log().substr(from);
  ASSERT_TRUE(tsl::test::GuiThreadMeter(*app.program).untilIdle().has_value());
  ASSERT_TRUE(app.keys(viewer, {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}}));
  ASSERT_TRUE(pollFor([&] { return app.title(viewer).find("Copying") == std::string::npos; },
                      std::chrono::seconds(60)));

  // Stopped as soon as the text is on its way to it; should it have read it all by then, again.
  bool killedMidway = false;
  for (int attempt = 0; attempt < 5 && !killedMidway; ++attempt) {
    const std::size_t asked = app.logSize();
    const pid_t dying = startPaste(pastes / "dying", false);
    ASSERT_NE(dying, 0);
    const bool started = pollFor([&] {
      return app.program->log().find("sent in pieces to window", asked) != std::string::npos;
    });
    ::kill(dying, SIGSTOP);
    killedMidway =
        started && app.program->log().find("sent whole to window", asked) == std::string::npos;
    ::kill(dying, SIGKILL);
    ::waitpid(dying, nullptr, 0);
    EXPECT_TRUE(started) << app.program->log().substr(asked);
    // Its window gone, the program lets the paste go.
    if (killedMidway) {
      EXPECT_TRUE(pollFor([&] {
        return app.program->log().find("a paste given up", asked) != std::string::npos;
      })) << app.program->log().substr(asked);
    }
  }
  ASSERT_TRUE(killedMidway) << "every paste was whole before its requestor could be stopped";
  std::string got = tsl::test::pastedByXclip("clipboard");
  EXPECT_TRUE(got == text) << "after a requestor killed, a paste gave " << got.size()
                           << " bytes of " << text.size();

  const tsl::test::GuiThreadMeter pasting(*app.program);
  std::vector<pid_t> pids;
  for (int i = 0; i < 20; ++i) {
    pids.push_back(startPaste(pastes / std::to_string(i), true));
    ASSERT_NE(pids.back(), 0);
  }
  for (const pid_t pid : pids) ::waitpid(pid, nullptr, 0);
  for (int i = 0; i < 20; ++i) {
    got = fileBytes(pastes / std::to_string(i));
    EXPECT_TRUE(got == text) << "paste " << i << " of 20 at once gave " << got.size()
                             << " bytes of " << text.size();
  }
  // The pieces are written off the GUI thread: the pastes cost it only their requests.
  EXPECT_TRUE(tsl::test::guiThreadWithin(pasting, "twenty pastes at once", 2.0));
  ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

// A text over the limit selected with Ctrl+A copies nothing, and the primary selection no longer
// serves the text selected before in a viewer since closed: a middle click pastes nothing rather
// than another text than the one selected.
TEST(WholeTextCopy, ATextTooLargeToCopyLeavesNoEarlierTextInThePrimarySelection) {
  if (!tsl::test::xclipInstalled())
    GTEST_SKIP() << "xclip reads the selections back; scripts/install-deps --tests installs it";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("texts");
  const std::string small = pageText(4000);
  std::ofstream(folder / "a-small.txt", std::ios::binary) << small;
  {
    const int fd = ::open((folder / "b-huge.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, small.data(), small.size()), static_cast<ssize_t>(small.size()));
    ASSERT_EQ(::ftruncate(fd, off_t{65} << 20), 0);
    ::close(fd);
  }
  tsl::test::ProgramOnFolders app(logs, folder, files.makeDir("other"));
  ASSERT_TRUE(app.start()) << app.program->log();
  const auto viewAndCopy = [&](KeySym down) {
    EXPECT_TRUE(app.keys(app.main, {{down}}));
    const std::size_t from = app.logSize();
    const Window viewer = app.opens(app.main, {{XK_F3}});
    EXPECT_NE(viewer, 0u) << app.program->log().substr(from);
    EXPECT_TRUE(pollFor([&] {
      const std::string log = app.program->log().substr(from);
      return log.find("large text view shows bytes") != std::string::npos ||
             log.find("source pane shows lines") != std::string::npos;
    })) << app.program->log().substr(from);
    EXPECT_TRUE(tsl::test::GuiThreadMeter(*app.program).untilIdle().has_value());
    EXPECT_TRUE(app.keys(viewer, {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}}));
    return viewer;
  };

  const Window first = viewAndCopy(XK_Down);
  EXPECT_TRUE(pollFor([&] { return tsl::test::pastedByXclip("primary") == small; }));
  EXPECT_TRUE(tsl::test::pastedByXclip("clipboard") == small);
  ASSERT_TRUE(app.closes(first, {{XK_Escape}}));

  const Window huge = viewAndCopy(XK_Down);
  EXPECT_TRUE(pollFor([&] {
    return app.title(huge).find("Nothing was copied: the text is larger than 64 MiB") !=
           std::string::npos;
  })) << app.title(huge);
  EXPECT_EQ(tsl::test::pastedByXclip("primary").size(), 0u)
      << "the primary selection still serves the closed viewer's text";
  EXPECT_TRUE(tsl::test::pastedByXclip("clipboard") == small) << "the clipboard was changed";
  ASSERT_TRUE(app.closes(huge, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
