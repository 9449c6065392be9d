// The window a program file runs in, driven with real programs: small shell scripts the tests
// write into a folder of their own and run as a user would, with keys and clicks on the window.
#include "ops/run_output_window.h"

#include "core/format_size.h"
#include "core/text.h"

#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/temp_dir.h"
#include "support/text_window.h"
#include "support/ui_actions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stc/stc.h>
#include <wx/weakref.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tsl {
namespace {

using namespace std::chrono_literals;
using test::pressKey;

// A process that has ended: gone, or a zombie nobody has collected yet.
bool runProcessGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

class RunOutputWindowTest : public testing::Test {
 protected:
  void TearDown() override {
    if (window && window->running()) {
      window->stop();
      test::waitFor([&] { return !window || !window->running(); }, 15s);
    }
    // A window left on screen keeps the X focus from the next case's dialog: wait until it is
    // really gone, since the toolkit destroys a top-level window only when it next goes idle.
    if (window) window->Destroy();
    test::waitFor([&] { return !window; });
    test::pumpEvents();
  }

  // An executable shell script in the test's folder.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = dir.writeFile(name, "#!/bin/sh\n" + body);
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    return path;
  }

  void start(const std::string& program) {
    auto* made = new RunOutputWindow(nullptr);
    window = made;
    made->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
      if (event.IsShown()) ++shows;
      event.Skip();
    });
    made->run(fromFileName(program), fromFileName(dir.path()));
  }

  std::string shownText() const { return test::shownBytes(*window->outputView()); }
  bool showsText(const std::string& fragment) const {
    return window && shownText().find(fragment) != std::string::npos;
  }
  // The style of the text's first byte in the view.
  int styleOf(const std::string& fragment) const {
    const auto at = shownText().find(fragment);
    return at == std::string::npos ? -1 : window->outputView()->GetStyleAt(static_cast<int>(at));
  }
  // The window is up and holds the keyboard focus, so that keys reach it.
  bool focused() {
    return window && window->IsShown() && test::contentHasFocus(*window, window->outputView());
  }
  void touch(const std::string& name) { dir.writeFile(name, ""); }

  // The cases click in the window; the pointer goes back where it was for the next case.
  test::PointerBack pointerBack;
  test::TempDir dir;
  wxWeakRef<RunOutputWindow> window;
  int shows = 0;
};

// The script waits for the test between its lines, so that the order in which the lines
// arrive is fixed across both pipes.
TEST_F(RunOutputWindowTest, BothStreamsShowMixedAndApartAndSaveAsShown) {
  const std::string program = script("talk.sh",
                                     "echo out-1\n"
                                     "until [ -e go1 ]; do sleep 0.02; done\n"
                                     "echo err-1 >&2\n"
                                     "until [ -e go2 ]; do sleep 0.02; done\n"
                                     "echo out-2\n"
                                     "until [ -e go3 ]; do sleep 0.02; done\n"
                                     "printf 'err-2 \\303\\251 \\377 end\\n' >&2\n"
                                     "exit 4\n");
  start(program);
  EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("Run \u2014 talk.sh"));
  ASSERT_TRUE(test::waitFor([&] { return showsText("out-1\n"); }));
  EXPECT_TRUE(window->IsShown()) << "the first output reveals the window";
  EXPECT_FALSE(window->button(1)->IsThisEnabled()) << "no saving while it runs";
  touch("go1");
  ASSERT_TRUE(test::waitFor([&] { return showsText("err-1\n"); }));
  touch("go2");
  ASSERT_TRUE(test::waitFor([&] { return showsText("out-2\n"); }));
  touch("go3");
  ASSERT_TRUE(test::waitFor([&] { return !window->running(); }));

  const std::string status = "\nExited with status 4.\n";
  const std::string err2 = "err-2 \xC3\xA9 \xEF\xBF\xBD end\n";
  EXPECT_EQ(shownText(), "out-1\nerr-1\nout-2\n" + err2 + status);
  EXPECT_EQ(styleOf("out-2"), kRunStdoutStyle);
  EXPECT_EQ(styleOf("err-1"), kRunStderrStyle);
  EXPECT_EQ(styleOf("Exited"), kRunStatusStyle);
  EXPECT_FALSE(window->button(0)->IsThisEnabled());
  EXPECT_TRUE(window->button(1)->IsThisEnabled());
  EXPECT_EQ(window->defaultButton(), 2);

  ASSERT_TRUE(test::waitFor([&] { return focused(); }));
  test::clickOn(window->modeChoice(RunOutputWindow::kStdoutOnly));
  ASSERT_TRUE(test::waitFor([&] { return window->mode() == RunOutputWindow::kStdoutOnly; }));
  EXPECT_EQ(shownText(), "out-1\nout-2\n" + status);
  EXPECT_EQ(styleOf("out-2"), kRunStdoutStyle);

  test::clickOn(window->modeChoice(RunOutputWindow::kStderrOnly));
  ASSERT_TRUE(test::waitFor([&] { return window->mode() == RunOutputWindow::kStderrOnly; }));
  EXPECT_EQ(shownText(), "err-1\n" + err2 + status);
  EXPECT_EQ(styleOf("err-2"), kRunStderrStyle);

  // "Save…" proposes the program's name for the stream shown and writes it without the
  // status lines.
  const wxString proposed = test::saveThroughDialog([&] { test::clickOnly(window->button(1)); },
                                                    "Save output as", WXK_RETURN);
  EXPECT_EQ(proposed, fromFileName(dir / "talk.sh.stderr.txt"));
  ASSERT_TRUE(test::waitFor([&] { return std::ifstream(dir / "talk.sh.stderr.txt").good(); }));
  EXPECT_EQ(test::readFile(dir / "talk.sh.stderr.txt"), "err-1\n" + err2);

  test::clickOn(window->modeChoice(RunOutputWindow::kMixed));
  ASSERT_TRUE(test::waitFor([&] { return window->mode() == RunOutputWindow::kMixed; }));
  EXPECT_EQ(window->saveName(), "talk.sh.output.txt");
  EXPECT_EQ(window->outputText(), "out-1\nerr-1\nout-2\n" + err2);
}

// The window shows up only when there is something to see.
TEST_F(RunOutputWindowTest, ShowsOnlyWhenThereIsSomethingToSee) {
  struct Case {
    const char* what;
    std::string body;
    bool appears;
    std::string status;
  };
  const Case cases[] = {
      {"a silent success", "exit 0\n", false, ""},
      {"a silent failure", "exit 3\n", true, "\nExited with status 3.\n"},
      {"a program that cannot start", "", true, "the system refused to start it."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = fmt::format("case{}.sh", ++n);
    std::string program;
    if (c.body.empty()) {
      program = dir.writeFile(name, "#!/nowhere/no-such-shell\n");
      ::chmod(program.c_str(), 0755);
    } else {
      program = script(name, c.body);
    }
    shows = 0;
    start(program);
    if (!c.appears) {
      ASSERT_TRUE(test::waitFor([&] { return !window; }));
      EXPECT_EQ(shows, 0);
      continue;
    }
    ASSERT_TRUE(test::waitFor([&] { return window && window->IsShown(); }));
    ASSERT_TRUE(test::waitFor([&] { return !window->running(); }));
    EXPECT_NE(shownText().find(c.status), std::string::npos) << shownText();
    EXPECT_TRUE(window->button(1)->IsThisEnabled());
    window->Destroy();
    test::pumpEvents();
  }
}

// A name a shell would split, expand or end at reaches the program as its own path, and the
// program runs in the folder it was given.
TEST_F(RunOutputWindowTest, AnOddNameArrivesAsOneArgument) {
  const std::string name = "it's \"odd\" $HOME; rm x & `id` y.sh";
  const std::string program = script(name, "printf '[%s]\\n' \"$0\" \"$#\"; pwd\n");
  start(program);
  ASSERT_TRUE(test::waitFor([&] { return window && !window->running(); }));
  EXPECT_EQ(shownText(), "[" + program + "]\n[0]\n" + dir.path() + "\n\nFinished.\n");
  EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("Run \u2014 ") + fromFileName(name));
}

// Escape asks the program to end; one that ignores the request, with the child it started,
// is ended by force a little later, also while it waits for input that never comes. Escape
// after the end closes the window.
TEST_F(RunOutputWindowTest, StopEndsAProgramThatIgnoresTheRequestAndItsChild) {
  const std::string program = script("stubborn.sh",
                                     "trap '' TERM\n"
                                     "sh -c 'echo $$ > child.pid; while :; do sleep 1; done' &\n"
                                     "until [ -s child.pid ]; do sleep 0.02; done\n"
                                     "echo started\n"
                                     "read line\n"
                                     "echo got-input\n");
  start(program);
  ASSERT_TRUE(test::waitFor([&] { return showsText("started\n"); }));
  const pid_t leader = window->programId();
  const pid_t child = std::stoi(test::readFile(dir / "child.pid"));
  ASSERT_TRUE(test::waitFor([&] { return focused(); }));
  EXPECT_EQ(window->defaultButton(), 0) << "Enter would press Stop";

  pressKey(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return showsText("(stopping\xE2\x80\xA6)"); }));
  EXPECT_TRUE(window->IsShown());
  ASSERT_TRUE(test::waitFor([&] { return !window->running(); }, 15s));
  EXPECT_TRUE(test::waitFor([&] { return runProcessGone(child); }, 15s));
  EXPECT_TRUE(runProcessGone(leader));
  EXPECT_NE(shownText().find("\nStopped.\n"), std::string::npos) << shownText();
  EXPECT_EQ(shownText().find("got-input"), std::string::npos) << "its input stays silent";

  ASSERT_TRUE(test::waitFor([&] { return focused(); }));
  pressKey(WXK_ESCAPE);
  EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

// Closing the window while the program runs only hides it; it goes for good when the
// program ends.
TEST_F(RunOutputWindowTest, ClosingWhileItRunsHidesTheWindowUntilTheProgramEnds) {
  const std::string program = script("reader.sh",
                                     "echo waiting\n"
                                     "until [ -e quit ]; do sleep 0.02; done\n"
                                     "echo late\n");
  start(program);
  ASSERT_TRUE(test::waitFor([&] { return showsText("waiting\n"); }));
  ASSERT_TRUE(test::waitFor([&] { return focused(); }));
  pressKey(WXK_F10);
  ASSERT_TRUE(test::waitFor([&] { return !window->IsShown(); }));
  EXPECT_TRUE(window->running());
  touch("quit");
  EXPECT_TRUE(test::waitFor([&] { return !window; }, 15s));
}

// A flood of output: memory stays within the bound, the oldest output goes, the window says
// so, and keys are answered while the program still runs.
TEST_F(RunOutputWindowTest, AHundredMegabytesKeepMemoryBoundedAndTheWindowAnswering) {
  constexpr long long kTotal = 100'000'000;
  const std::string program =
      script("flood.sh", fmt::format("yes 'the same line of output, over and over again' | "
                                     "head -c {}\n"
                                     "until [ -e done ]; do sleep 0.02; done\n",
                                     kTotal));
  start(program);
  ASSERT_TRUE(test::waitFor([&] { return window && window->IsShown(); }));
  ASSERT_TRUE(test::waitFor([&] { return focused(); }));
  std::size_t mostHeld = 0;
  std::size_t mostShown = 0;
  const auto watch = [&] {
    mostHeld = std::max(mostHeld, window->bytesHeld());
    mostShown = std::max(mostShown, static_cast<std::size_t>(window->outputView()->GetLength()));
  };
  pressKey(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] {
    watch();
    return window->defaultButton() == 2;
  }));
  EXPECT_TRUE(window->running());
  ASSERT_TRUE(test::waitFor(
      [&] {
        watch();
        return window->bytesHeld() + window->bytesDropped() >= kTotal;
      },
      240s));
  touch("done");
  ASSERT_TRUE(test::waitFor([&] { return !window->running(); }, 30s));

  EXPECT_LE(mostHeld, kRunKeepHigh);
  EXPECT_LE(mostShown, kRunKeepHigh);
  // Trimming goes a chunk at a time (at most 64 KiB) until the low mark is reached.
  EXPECT_GE(window->bytesHeld(), kRunKeepLow - 64 * 1024);
  EXPECT_GT(window->bytesDropped(), kTotal - kRunKeepHigh);
  EXPECT_TRUE(window->GetTitle().EndsWith(wxString::FromUTF8(" \u2014 earlier output dropped")));
  const std::string dropped =
      toUtf8(formatByteSize(static_cast<std::int64_t>(window->bytesDropped())));
  EXPECT_NE(shownText().find(fmt::format(
                "\nFinished.\nThis window keeps the most recent {} of output; {} of earlier "
                "output was dropped.\n",
                toUtf8(formatSize(static_cast<std::int64_t>(kRunKeepHigh), true)), dropped)),
            std::string::npos);
  const std::string saved = window->outputText();
  EXPECT_EQ(saved.rfind(fmt::format("[earlier output dropped: {}]\n", dropped), 0), 0u);
  EXPECT_EQ(saved.size() - saved.find('\n') - 1 + window->bytesDropped(),
            static_cast<std::size_t>(kTotal))
      << "every byte is either kept or counted as dropped";
}

}  // namespace
}  // namespace tsl
