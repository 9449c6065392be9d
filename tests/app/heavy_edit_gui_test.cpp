// F4 in the real program on files the editor must not take on the GUI thread: a named pipe
// without a writer, devices, a file of one enormous line and a file the kernel makes up as it
// is read (it reports no size, and nothing saved into it is kept) are refused with a message at
// once, and the program answers keys all along; a file the editor can take opens and answers
// Ctrl+End and Esc. Each step's GUI-thread CPU stays within a bound that the freezes these
// files caused (tens of seconds) are far beyond. The whole text selected and copied leaves
// nothing behind at the program's end, and in 30 MB pastes exactly elsewhere while the window
// answers throughout.
#include "app/gui_thread_meter.h"
#include "app/real_program.h"
#include "support/selection_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"
#include "app/silent_clipboard_owner.h"

namespace heavy_edit_test {
namespace {

namespace fs = std::filesystem;
using tsl::test::Desktop;
using tsl::test::GuiThreadMeter;
using tsl::test::pollFor;
using tsl::test::Program;

// Generous for the sanitized build: a freeze of these files cost tens of CPU seconds.
constexpr double kStepCpuBound = 5.0;
// Opening the largest file the editor takes: the GUI thread only swaps in the document a worker
// filled and lays out one screen; reading, checking and filling 32 MiB is the worker's.
constexpr double kLoadCpuBound = 1.5;
// A jump to the end of that file: a key, a slice of styling and one screen's layout and paint.
// Styling all 32 MiB before the paint costs 0.8 s and more unloaded; a loaded machine's shared
// caches stretch an honest jump's CPU past 0.4 s.
constexpr double kJumpCpuBound = 0.6;
// The styling of all 32 MiB that the jump leaves to slices between events: each slice is also a
// turn of the program's idle handling, so together they cost several times one pass at once.
constexpr double kStyledCpuBound = 15.0;
// A key typed at the end of that file and taken back: the key, one line restyled and a paint.
// Moving the whole text to a larger buffer for the first typed character cost over a second.
constexpr double kTypingCpuBound = 0.5;
// A selection's change, a copy, or a paste of 30 MB by another program: a copy of its bytes at
// most. The control's own conversion of the whole selection to the toolkit's strings held the
// GUI thread for 2 s at Ctrl+A and 0.9 s at Ctrl+C.
constexpr double kStretchBoundMs = 400;
constexpr double kSelectionCpuBound = 1.0;

// The program with both panels on one folder, whose only entry is the file under test: one Down
// puts the cursor on it.
class EditProgram : public tsl::test::ProgramOnFolders {
 public:
  EditProgram(const tsl::test::TempDir& logs, const fs::path& folder)
      : ProgramOnFolders(logs, folder, folder) {}

  bool start() { return ProgramOnFolders::start() && keys(main, {{XK_Down}}); }

  // What F4 opened over the main window, given the keyboard as a window manager gives a new
  // window; 0 when nothing opened.
  Window pressF4() { return opens(main, {{XK_F4}}); }
};

struct Refused {
  const char* name;
  // Makes the entry in the folder.
  void (*make)(const fs::path& entry);
  // What the message says of it.
  const char* says;
};

void makeFifo(const fs::path& entry) { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); }
void linkToNull(const fs::path& entry) { fs::create_symlink("/dev/null", entry); }
void linkToZero(const fs::path& entry) { fs::create_symlink("/dev/zero", entry); }
// Size 0 and text: the editor would open it empty.
void linkToProcessStatus(const fs::path& entry) { fs::create_symlink("/proc/self/status", entry); }
// 32 MiB, the most the editor takes, of words and spaces and no line break.
void writeOneLine(const fs::path& entry) {
  std::ofstream out(entry, std::ios::binary);
  const std::string chunk = "alpha beta gamma delta count value return 0123456789 ";
  std::string block;
  while (block.size() < (1u << 20)) block += chunk;
  block.resize(1u << 20);
  for (int i = 0; i < 32; ++i) out << block;
}

class HeavyEditRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(HeavyEditRefusal, IsToldAtOnceAndTheProgramKeepsAnswering) {
  const Refused& row = GetParam();
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("edit");
  const fs::path entry = folder / row.name;
  row.make(entry);
  if (HasFatalFailure()) return;
  EditProgram app(logs, folder);
  ASSERT_TRUE(app.start()) << app.program->log();

  GuiThreadMeter meter(*app.program);
  const Window dialog = app.pressF4();
  ASSERT_NE(dialog, 0u) << "F4 showed nothing: the program hangs\n" << app.program->log();
  ASSERT_TRUE(app.program->waitForLog("editor: the file was not opened: ")) << app.program->log();
  EXPECT_TRUE(app.program->logHas(row.says)) << app.program->log();
  EXPECT_TRUE(tsl::test::guiThreadWithin(meter, std::string("F4 on ") + row.name, kStepCpuBound));
  // The message holds the keys; Enter answers it and no editor is left open.
  ASSERT_TRUE(app.closes(dialog, {{XK_Return}}));
  EXPECT_TRUE(app.desktop.onlyWindowLeft(app.program->pid(), app.main));
  ASSERT_TRUE(app.desktop.ping(app.main));
  if (fs::is_fifo(entry)) {
    // Nothing holds the pipe open for reading: a writer that will not wait finds no reader.
    const int fd = ::open(entry.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, ENXIO);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_TRUE(app.endsCleanly());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, HeavyEditRefusal,
    ::testing::Values(
        Refused{"pipe", makeFifo,
                "Cannot open pipe for editing: it is a named pipe, not a regular file."},
        Refused{"null", linkToNull,
                "Cannot open null for editing: it is a character device, not a regular "
                "file."},
        Refused{"zero", linkToZero,
                "Cannot open zero for editing: it is a character device, not a regular "
                "file."},
        Refused{"one-line.txt", writeOneLine, "one-line.txt has a line of over "},
        Refused{"status", linkToProcessStatus,
                "Cannot open status for editing: the system makes up its contents each time it "
                "is read"}),
    [](const ::testing::TestParamInfo<Refused>& info) {
      std::string name;
      for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// A line as long as the editor takes, of 30,000 characters, in a file of a thousand lines.
TEST(HeavyEdit, LongestLineTheEditorTakesOpensAndAnswersKeys) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("edit");
  {
    std::ofstream out(folder / "long.txt", std::ios::binary);
    for (int i = 0; i < 1000; ++i) out << "line " << i << "\n";
    for (int i = 0; i < 3000; ++i) out << "abcdefghi ";
    out << "\nlast line\n";
  }
  EditProgram app(logs, folder);
  ASSERT_TRUE(app.start()) << app.program->log();

  GuiThreadMeter opening(*app.program);
  const Window editor = app.pressF4();
  ASSERT_NE(editor, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.title(editor) == "Edit \u2014 long.txt"; }))
      << app.title(editor);
  EXPECT_TRUE(tsl::test::guiThreadWithin(opening, "F4 on a 30,000-character line", kStepCpuBound));

  // The editor takes the keys itself once it shows.
  GuiThreadMeter ending(*app.program);
  ASSERT_TRUE(app.keys(editor, {{XK_Control_L, XK_End}, {XK_Up}, {XK_End}}));
  EXPECT_TRUE(tsl::test::guiThreadWithin(ending, "Ctrl+End, Up and End", kStepCpuBound));
  EXPECT_TRUE(app.closes(editor, {{XK_Escape}})) << "Esc did not close the editor";
  EXPECT_TRUE(app.endsCleanly());
}

// Another program owns the clipboard and never answers (busy or hung): the editor asks whether
// the clipboard holds text for its Paste key, and asking must not wait for that answer.
TEST(HeavyEdit, AClipboardOwnerThatNeverAnswersHoldsNothing) {
  const tsl::test::SilentClipboardOwner owner;
  ASSERT_TRUE(owner.owns());

  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("edit");
  std::ofstream(folder / "note.txt") << "a note\n";
  EditProgram app(logs, folder);
  ASSERT_TRUE(app.start()) << app.program->log();

  GuiThreadMeter opening(*app.program);
  const Window editor = app.pressF4();
  ASSERT_NE(editor, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.title(editor) == "Edit \u2014 note.txt"; }))
      << app.title(editor);
  EXPECT_TRUE(tsl::test::guiThreadWithin(opening, "F4 while the clipboard's owner is silent",
                                         kStepCpuBound));
  // The editor has the keys.
  EXPECT_TRUE(app.closes(editor, {{XK_Escape}})) << "Esc did not close the editor";
  EXPECT_TRUE(app.endsCleanly());
}

// The largest file the editor takes, 32 MiB of source lines, is read away from the GUI thread:
// the window shows with it, answers Ctrl+End and closes with Esc, and the GUI thread's CPU for
// the opening stays far below what reading, checking and filling in the text costs.
TEST(HeavyEdit, LargestFileTheEditorTakesOpensOffTheGuiThread) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("edit");
  {
    std::ofstream out(folder / "big.c", std::ios::binary);
    std::string text;
    for (int i = 0; text.size() < (std::size_t{32} << 20) - 100; ++i)
      text += "  int value" + std::to_string(i) + " = compute(value, " + std::to_string(i % 97) +
              ");\n";
    text.resize((std::size_t{32} << 20) - 1);
    text += '\n';
    out << text;
  }
  EditProgram app(logs, folder);
  ASSERT_TRUE(app.start()) << app.program->log();

  GuiThreadMeter opening(*app.program);
  const Window editor = app.pressF4();
  ASSERT_NE(editor, 0u) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.title(editor) == "Edit \u2014 big.c"; }))
      << app.title(editor);
  EXPECT_TRUE(tsl::test::guiThreadWithin(opening, "F4 on 32 MiB of source lines", kLoadCpuBound));

  // Ctrl+End shows the last lines having styled little more than them: the lexer's pass over
  // everything before them, which the jump once made at once (a second and more of CPU in one
  // stretch), goes on in slices after the end is on the screen.
  const std::vector<std::uint32_t> top = app.desktop.pixels(editor);
  ASSERT_FALSE(top.empty());
  const pid_t pid = app.program->pid();
  const double beforeJump = tsl::test::guiThreadCpuSeconds(pid);
  GuiThreadMeter ending(*app.program);
  ASSERT_TRUE(app.hasKeyboard(editor));
  ASSERT_TRUE(app.desktop.press({XK_Control_L, XK_End}));
  // More than the caret's blink changes: the text and its line numbers scrolled.
  ASSERT_TRUE(pollFor([&] {
    const std::vector<std::uint32_t> now = app.desktop.pixels(editor);
    if (now.size() != top.size()) return false;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < now.size(); ++i) changed += now[i] != top[i];
    return changed > 4000;
  })) << "Ctrl+End did not scroll the editor";
  const double toEnd = tsl::test::guiThreadCpuSeconds(pid) - beforeJump;
  std::printf("[ measure  ] Ctrl+End in 32 MiB: GUI thread %.2f s CPU until the end showed\n",
              toEnd);
  EXPECT_LT(toEnd, kJumpCpuBound) << "the jump styled the whole text before it painted";
  EXPECT_TRUE(
      tsl::test::guiThreadWithin(ending, "Ctrl+End in 32 MiB, until styled", kStyledCpuBound));

  // Typing at the end and taking it back.
  GuiThreadMeter typing(*app.program);
  ASSERT_TRUE(app.type(editor, "x"));
  ASSERT_TRUE(pollFor([&] { return app.title(editor) == "Edit \u2014 big.c *"; }))
      << app.title(editor);
  ASSERT_TRUE(app.keys(editor, {{XK_Control_L, XK_z}}));
  ASSERT_TRUE(pollFor([&] { return app.title(editor) == "Edit \u2014 big.c"; }))
      << app.title(editor);
  EXPECT_TRUE(tsl::test::guiThreadWithin(typing, "typing and undoing at the end of 32 MiB",
                                         kTypingCpuBound));
  EXPECT_TRUE(app.closes(editor, {{XK_Escape}})) << "Esc did not close the editor";
  EXPECT_TRUE(app.endsCleanly());
}

// A fast user closes an edited file and answers the question before it has shown: the answer
// key goes to the question, never into the text, whatever window the server still gives the
// keys to when it comes.
TEST(EditorCloseQuestion, AnAnswerTypedRightAfterEscGoesToTheQuestion) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("edit");
  std::ofstream(folder / "note.txt", std::ios::binary) << "ab\n";
  EditProgram app(logs, folder);
  ASSERT_TRUE(app.start()) << app.program->log();
  const Window editor = app.pressF4();
  ASSERT_NE(editor, 0u) << app.program->log();
  ASSERT_TRUE(pollFor([&] { return app.title(editor) == "Edit \u2014 note.txt"; }))
      << app.title(editor);
  ASSERT_TRUE(app.type(editor, "x"));
  ASSERT_TRUE(pollFor([&] { return app.title(editor) == "Edit \u2014 note.txt *"; }))
      << app.title(editor);

  // Esc asks whether to save; D (Discard) follows at once, as one quick pair of keys.
  ASSERT_TRUE(app.hasKeyboard(editor));
  ASSERT_TRUE(app.desktop.press({XK_Escape}));
  ASSERT_TRUE(app.desktop.press({XK_d}));
  EXPECT_TRUE(app.desktop.gone(editor))
      << "the editor stayed open, titled " << app.title(editor) << "\n"
      << app.program->log();
  std::ifstream in(folder / "note.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ab\n");
  EXPECT_TRUE(app.endsCleanly());
}

// The selection of the whole text, which the editor's control offers as the primary selection,
// and the copy of it are memory the program frees by its end: a leak check at its exit finds
// nothing of them. The check runs whatever the test program's own setting for it.
TEST(EditorSelection, TheWholeTextSelectedAndCopiedLeavesNothingBehindAtTheEnd) {
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("edit");
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + " of the selected text\n";
  std::ofstream(folder / "note.txt", std::ios::binary) << text;
  // The program takes this process's environment as it starts; the later option wins.
  const char* before = std::getenv("ASAN_OPTIONS");
  const bool hadOptions = before != nullptr;
  const std::string kept = hadOptions ? before : "";
  ::setenv("ASAN_OPTIONS", (kept.empty() ? "" : kept + ":").append("detect_leaks=1").c_str(), 1);
  EditProgram app(logs, folder);
  const bool started = app.start();
  if (hadOptions)
    ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
  else
    ::unsetenv("ASAN_OPTIONS");
  ASSERT_TRUE(started) << app.program->log();
  const Window editor = app.pressF4();
  ASSERT_NE(editor, 0u) << app.program->log();
  ASSERT_TRUE(pollFor([&] { return app.title(editor) == "Edit \u2014 note.txt"; }))
      << app.title(editor);
  ASSERT_TRUE(app.keys(editor, {{XK_Control_L, XK_a}, {XK_Control_L, XK_c}}));
  EXPECT_TRUE(pollFor([&] { return tsl::test::pastedByXclip("clipboard") == text; }));
  EXPECT_TRUE(app.closes(editor, {{XK_Escape}})) << "Esc did not close the editor";
  EXPECT_TRUE(app.endsCleanly());
}

// Ctrl+A, then Ctrl+C, in 30 MB of text: neither holds the window still, and another program
// pastes the text exactly as the file holds it, from the clipboard and from the primary
// selection alike. Selections made with Shift and the moving keys are offered as the primary
// selection too, the whole rest of the text from Ctrl+Shift+End as much as a few lines.
TEST(EditorSelection, AWholeLargeTextSelectedAndCopiedPastesExactlyWhileTheWindowAnswers) {
  if (!tsl::test::xclipInstalled())
    GTEST_SKIP() << "xclip reads the selections back; scripts/install-deps --tests installs it";
  tsl::test::TempDir logs;
  tsl::test::TempDir files;
  const fs::path folder = files.makeDir("edit");
  // Characters of two, three and four bytes, and every seventh line ended by CR LF: the bytes
  // the clipboard holds are the file's, line ends included.
  std::string text;
  for (int i = 0; text.size() < (std::size_t{30} << 20); ++i)
    text += "line " + std::to_string(i) + " caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x84 end" +
            (i % 7 == 6 ? "\r\n" : "\n");
  std::ofstream(folder / "large.txt", std::ios::binary) << text;
  EditProgram app(logs, folder);
  ASSERT_TRUE(app.start()) << app.program->log();
  const Window editor = app.pressF4();
  ASSERT_NE(editor, 0u) << app.program->log();
  ASSERT_TRUE(pollFor([&] { return app.title(editor) == "Edit \u2014 large.txt"; },
                      std::chrono::seconds(120)))
      << app.title(editor);
  ASSERT_TRUE(GuiThreadMeter(*app.program).untilIdle().has_value());

  // Each step's longest stretch away from the event loop; the control's own select-all and copy
  // held it for seconds.
  const auto answers = [&](const GuiThreadMeter& meter, const std::string& step) {
    const std::optional<tsl::test::GuiThreadLoad> load = meter.untilIdle();
    ASSERT_TRUE(load.has_value()) << step << ": the GUI thread never settled";
    std::printf("[ measure  ] %s: GUI thread %.2f s of CPU, longest busy stretch %.0f ms\n",
                step.c_str(), load->cpuSeconds, load->longestBusyMs);
    EXPECT_LE(load->longestBusyMs, kStretchBoundMs) << step;
    EXPECT_LE(load->cpuSeconds, kSelectionCpuBound) << step;
  };
  const auto keysAnswered = [&](tsl::test::KeyChords chords, const std::string& step) {
    const GuiThreadMeter meter(*app.program);
    ASSERT_TRUE(app.keys(editor, chords)) << step;
    answers(meter, step);
  };
  // Not EXPECT_EQ: megabytes would fill the output.
  const auto pastes = [&](const char* which, const std::string& expected, const std::string& step) {
    const GuiThreadMeter meter(*app.program);
    std::string got;
    EXPECT_TRUE(pollFor([&] { return (got = tsl::test::pastedByXclip(which)) == expected; },
                        std::chrono::seconds(60)))
        << step << ": the " << which << " holds " << got.size() << " bytes of " << expected.size()
        << ", from " << got.substr(0, 40) << " to "
        << got.substr(got.size() - std::min<std::size_t>(got.size(), 40));
    answers(meter, step + ", pasted from the " + which);
  };

  keysAnswered({{XK_Control_L, XK_a}}, "Ctrl+A in 30 MB");
  pastes("primary", text, "Ctrl+A");
  keysAnswered({{XK_Control_L, XK_c}}, "Ctrl+C of 30 MB");
  pastes("clipboard", text, "Ctrl+C");

  // Shift+click on the screen's text extends the whole selection, its anchor at the end, back
  // to there.
  keysAnswered({{XK_Control_L, XK_Home}, {XK_Control_L, XK_a}}, "Ctrl+Home and Ctrl+A");
  {
    const GuiThreadMeter meter(*app.program);
    const auto [width, height] = app.desktop.size(editor);
    ASSERT_TRUE(
        app.desktop.clickHolding(XK_Shift_L, app.desktop.onScreen(editor, width / 3, height / 4)));
    ASSERT_TRUE(app.desktop.ping(editor));
    answers(meter, "Shift+click");
    std::string got;
    EXPECT_TRUE(pollFor([&] {
      got = tsl::test::pastedByXclip("primary");
      return got.size() > (std::size_t{29} << 20) && got.size() < text.size() &&
             text.ends_with(got);
    })) << "Shift+click: the primary holds "
        << got.size() << " bytes from " << got.substr(0, 40);
  }

  const std::size_t third = text.find('\n', text.find('\n') + 1) + 1;
  const std::size_t thirdEnd = text.find('\n', third);
  keysAnswered(
      {{XK_Control_L, XK_Home}, {XK_Shift_L, XK_Down}, {XK_Shift_L, XK_Down}, {XK_Shift_L, XK_End}},
      "Shift+Down twice and Shift+End");
  pastes("primary", text.substr(0, thirdEnd), "three lines selected");
  keysAnswered({{XK_Control_L, XK_Shift_L, XK_End}}, "Ctrl+Shift+End");
  pastes("primary", text, "Ctrl+Shift+End");
  keysAnswered({{XK_Shift_L, XK_Left}}, "Shift+Left");
  // The caret steps over a CR LF whole.
  const std::size_t lastBreak = text.ends_with("\r\n") ? 2 : 1;
  pastes("primary", text.substr(0, text.size() - lastBreak), "Shift+Left");
  // The copy is the text as it was copied.
  pastes("clipboard", text, "the selection changed");
  EXPECT_EQ(app.title(editor), "Edit \u2014 large.txt");

  // Deleted, the whole text is let go as the primary selection rather than copied first.
  ASSERT_TRUE(app.keys(editor, {{XK_Control_L, XK_a}, {XK_F8}}));
  ASSERT_TRUE(pollFor([&] { return app.title(editor) == "Edit \u2014 large.txt *"; },
                      std::chrono::seconds(120)))
      << app.title(editor);
  EXPECT_TRUE(pollFor([&] { return tsl::test::pastedByXclip("primary").empty(); }));
  // Esc asks whether to save; D discards.
  ASSERT_TRUE(app.hasKeyboard(editor));
  ASSERT_TRUE(app.desktop.press({XK_Escape}));
  ASSERT_TRUE(app.desktop.press({XK_d}));
  EXPECT_TRUE(app.desktop.gone(editor)) << "the editor stayed open, titled " << app.title(editor);
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
}  // namespace heavy_edit_test
