/*
 * Checks which files count as programs, how the terminal setting is split into a command, and how
 * terminals and registered programs are started. The tests that start something use a recorder
 * script: it writes its working directory and arguments to a file, and waitForRecord polls for
 * that file and splits it. Environment variables and the desktop's registration are shared by the
 * process, so two fixtures manage them. Names full of quotes, spaces and shell characters show
 * that no argument is split or expanded on the way.
 */
#include "platform/launch.h"

#include "core/text.h"
#include "support/temp_dir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

// A program that records its working directory and its arguments, NUL-separated, in out.
std::string writeRecorder(const TempDir& dir, const std::string& name, const std::string& out) {
  // The script writes to a ".part" file and renames it, so the record appears under its final name
  // complete. It calls /bin/mv by full path because one test points PATH at a folder without it.
  // The output path stands in single quotes and so must not contain one.
  const std::string path =
      dir.writeFile(name, "#!/bin/sh\nprintf '%s\\0' \"$(pwd -P)\" \"$@\" > '" + out +
                              ".part'\n/bin/mv '" + out + ".part' '" + out + "'\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// The recorded items once the program has run, or nothing after ten seconds.
std::vector<std::string> waitForRecord(const std::string& out) {
  // A steady clock keeps the ten seconds true even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::access(out.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> items;
  const std::string bytes = test::readFile(out);
  // Each item ends with a NUL, so "/d", NUL, "--cd", NUL gives two items, and an empty argument
  // still gives an empty item.
  for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
       start = end + 1)
    items.push_back(bytes.substr(start, end - start));
  return items;
}

void writeFileAt(const std::string& path, const std::string& contents) {
  // The stream is a temporary, so the file is closed, with its contents written out, before the
  // function returns.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// Names a shell would take apart or expand.
const std::string kHostileName = "it's a \"quoted\" $HOME; rm -rf x `id` \xff";

// A program needs both the execute permission and contents the system can run: a "#!" line or a
// real binary, here a copy of /bin/true. Executable plain text, an empty file and a file starting
// with "MZ" do not qualify.
TEST(LaunchTest, ProgramFilesAreRecognisedByTheirContentAndPermission) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string contents;
    mode_t mode;
    bool program;
  };
  const std::string elf = test::readFile("/bin/true");
  const Case cases[] = {
      {"script", "#!/bin/sh\n", 0755, true},
      {"binary", elf, 0755, true},
      {"script-not-executable", "#!/bin/sh\n", 0644, false},
      {"text-executable", "echo hi\n", 0755, false},
      {"setup.EXE", "MZ\x90", 0755, false},
      {"empty", "", 0755, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.writeFile(c.name, c.contents);
    ::chmod(path.c_str(), c.mode);
    EXPECT_EQ(isExecutablePath(fromFileName(path)), c.program);
  }
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0755), 0);
  EXPECT_FALSE(isExecutablePath(fromFileName(fifo)));  // and does not block on it
  // A folder usually has execute bits too, so permission alone would let it through.
  EXPECT_FALSE(isExecutablePath(fromFileName(dir.path())));
  EXPECT_FALSE(isExecutablePath(fromFileName(dir / "missing")));
  EXPECT_FALSE(isExecutablePath(""));
}

// The directory put in for {} is not split again: "--dir={}/x" becomes the single argument
// "--dir=/tmp/a b/x". "$HOME" stays as written, and a backslash just protects the next character.
// A name ending in ".app", in any case and with or without a slash, is a bundle with no argument
// list. Otherwise the program is also the first argument, and a blank template gives an empty
// program.
TEST(LaunchTest, TerminalTemplatesSplitLikeAShellWithoutExpanding) {
  const wxString dir = fromFileName("/tmp/a b");
  struct Case {
    const char* commandTemplate;
    bool bundle;
    const char* program;
    std::vector<const char*> arguments;
  };
  const Case cases[] = {
      {"  ", false, "", {}},
      {"/Applications/Terminal.app", true, "/Applications/Terminal.app", {}},
      {" iTerm.APP/ ", true, "iTerm.APP/", {}},
      {"xterm", false, "xterm", {"xterm"}},
      {"'/opt/my term/run' -a {} --dir={}/x",
       false,
       "/opt/my term/run",
       {"/opt/my term/run", "-a", "/tmp/a b", "--dir=/tmp/a b/x"}},
      {"kitty \"$HOME\" \\;", false, "kitty", {"kitty", "$HOME", ";"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandTemplate);
    const TerminalCommand command = parseTerminalCommand(c.commandTemplate, dir);
    EXPECT_EQ(command.bundle, c.bundle);
    EXPECT_EQ(command.program, wxString(c.program));
    std::vector<wxString> expected(c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(command.arguments, expected);
  }
}

// A chosen program reads back from the setting as the one path it is, whatever it holds.
TEST(LaunchTest, ChosenProgramReadsBackWhole) {
  for (const char* path :
       {"/usr/bin/xterm", "/opt/my tools/run term", "/opt/it's", "/opt/say \"hi\"", "/opt/a\\b",
        "/opt/tab\there", "/opt/$HOME;x", "/opt/ lead and trail "}) {
    SCOPED_TRACE(path);
    // More words follow the quoted path, so this also shows that the path ends where it should.
    // "/opt/it's" rules out simply wrapping the path in single quotes.
    const TerminalCommand command =
        parseTerminalCommand(terminalProgramWord(fromFileName(path)) + " --cd {}", "/d");
    EXPECT_EQ(command.program, fromFileName(path));
    EXPECT_EQ(command.arguments, (std::vector<wxString>{fromFileName(path), "--cd", "/d"}));
  }
}

// PATH and TERMINAL are shared by the whole process, and the tests overwrite them. SetUp copies
// their values and then removes TERMINAL, so that the user's own choice of terminal cannot decide
// a result.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the pointer from getenv may no longer be good after setenv.
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    if (const char* t = std::getenv("TERMINAL")) savedTerminal_ = t;
    ::unsetenv("TERMINAL");
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    if (savedTerminal_) ::setenv("TERMINAL", savedTerminal_->c_str(), 1);
  }

  TempDir dir;
  // The terminal setting handed to openTerminalIn.
  wxString setting;

 private:
  std::string savedPath_;
  // Empty when the variable was not set at all, which differs from being set to an empty text.
  std::optional<std::string> savedTerminal_;
};

TEST_F(TerminalTest, StartsTheConfiguredTerminalInTheDirectoryWithArgumentsIntact) {
  const std::string out = dir / "record";
  const std::string program = writeRecorder(dir, "fake term", out);
  const std::string target = dir.makeDir(kHostileName);
  // The program's name has a space and needs its quotes. In the last word {} is replaced inside
  // the quotes, with the text on both sides kept.
  setting = fromFileName("'" + program + "' --cd {} 'x{}y'");
  // An empty text means the program was started. The record may appear later, hence the wait.
  EXPECT_EQ(openTerminalIn(fromFileName(target), setting), wxString());
  const std::vector<std::string> record = waitForRecord(out);
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[0], target);  // the working directory
  EXPECT_EQ(record[1], "--cd");
  EXPECT_EQ(record[2], target);
  EXPECT_EQ(record[3], "x" + target + "y");
}

// PATH holds a single folder, empty at first, so the search finds just what the test adds. Each
// program added wins over the earlier ones, which gives the order from last to first choice:
// xterm, gnome-terminal, the one named by TERMINAL, x-terminal-emulator.
TEST_F(TerminalTest, SystemTerminalComesFromThePath) {
  const std::string bin = dir.makeDir("bin dir");
  ::setenv("PATH", bin.c_str(), 1);
  EXPECT_EQ(systemTerminal(), "x-terminal-emulator");  // nothing found: a clear failure later
  EXPECT_EQ(openTerminalIn(fromFileName(dir.path()), setting),
            "x-terminal-emulator could not be started.");

  const std::string out = dir / "record";
  writeRecorder(dir, "bin dir/xterm", out);
  // The answer is a template for the terminal setting, so the path is quoted to keep "bin dir" in
  // one word.
  EXPECT_EQ(systemTerminal(), fromFileName("'" + bin + "/xterm'"));
  writeRecorder(dir, "bin dir/gnome-terminal", out);
  // This terminal is told its directory through an option; the others get no argument for it.
  EXPECT_EQ(systemTerminal(), fromFileName("'" + bin + "/gnome-terminal' --working-directory={}"));
  writeRecorder(dir, "bin dir/mine", out);
  ::setenv("TERMINAL", "mine", 1);
  EXPECT_EQ(systemTerminal(), fromFileName("'" + bin + "/mine'"));
  writeRecorder(dir, "bin dir/x-terminal-emulator", out);
  EXPECT_EQ(systemTerminal(), fromFileName("'" + bin + "/x-terminal-emulator'"));

  // A blank setting runs the system's terminal, in the directory.
  setting = "   ";
  EXPECT_EQ(openTerminalIn(fromFileName(dir.path()), setting), wxString());
  const std::vector<std::string> record = waitForRecord(out);
  // One item means the working directory and no arguments.
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0], dir.path());
}

TEST_F(TerminalTest, RefusalsAreSentences) {
  // The refusals concern the directory, so they are the same whether or not xterm is installed.
  setting = "xterm";
  EXPECT_EQ(openTerminalIn(fromFileName(dir / "missing"), setting), "It is not a directory.");
  EXPECT_EQ(openTerminalIn("", setting), "It is not a directory.");
  EXPECT_EQ(openTerminalIn(fromFileName(dir.writeFile("file")), setting), "It is not a directory.");

  setting = "/Applications/Utilities/Terminal.app/";
  EXPECT_EQ(openTerminalIn(fromFileName(dir.path()), setting),
            wxString::FromUTF8("The terminal setting names /Applications/Utilities/Terminal.app/, "
                               "a macOS application, which cannot run here. Change it in "
                               "Preferences \u25B8 Options \u25B8 Terminal."));

  // The message shows the path without the quotes that the setting needs around it.
  setting = "'/no such/terminal' {}";
  EXPECT_EQ(openTerminalIn(fromFileName(dir.path()), setting),
            "/no such/terminal could not be started.");
}

// The desktop's registration lives in the test's private XDG folders: a program registered
// for plain text that records what it was asked to open.
class RegisteredProgramTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Both XDG variables must be set, because a
  // std::string cannot be built from a null pointer. The recorder's path goes into the Exec line
  // unquoted, so the temporary directory's path must contain no spaces.
  static void SetUpTestSuite() {
    const std::string data = std::getenv("XDG_DATA_HOME");
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    programs_ = new TempDir;
    const std::string recorder = writeRecorder(*programs_, "opener", programs_->path() + "/record");
    writeFileAt(data + "/applications/tsl-opener.desktop",
                "[Desktop Entry]\nType=Application\nName=Opener\nExec=" + recorder +
                    " %f\nMimeType=text/plain;\n");
    writeFileAt(config + "/mimeapps.list",
                "[Default Applications]\ntext/plain=tsl-opener.desktop\n");
    // GIO keeps what it read of these folders and learns of a change from a file monitor, a
    // moment after the write (seconds when the folder was missing when it first looked):
    // after an earlier test asked it, the new registration is not seen at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!desktopNamesOpener() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  static bool desktopNamesOpener() {
    // GIO hands over a reference, or null when nothing is registered. The id belongs to the
    // object, so it is compared before the reference is released.
    GAppInfo* app = g_app_info_get_default_for_type("text/plain", FALSE);
    const bool named = app && std::string_view(g_app_info_get_id(app)) == "tsl-opener.desktop";
    if (app) g_object_unref(app);
    return named;
  }
  // Checked again for each test, so a registration that missed the deadline fails here with its
  // reason and not as a puzzling result later.
  void SetUp() override { ASSERT_TRUE(desktopNamesOpener()) << "GIO never saw the registration"; }
  static void TearDownTestSuite() {
    delete programs_;
    programs_ = nullptr;
  }
  // Static because GoogleTest's per-suite functions are static, and because the tests share one
  // recorder.
  static TempDir* programs_;
};
TempDir* RegisteredProgramTest::programs_ = nullptr;

// What follows the last dot decides, so "notes.txt." has an empty extension and no handler, like
// "README" with no dot at all.
TEST_F(RegisteredProgramTest, ExtensionsAskTheDesktop) {
  EXPECT_TRUE(hasRegisteredHandler("notes.txt"));
  EXPECT_TRUE(hasRegisteredHandler("archive.tar.txt"));  // only the last extension counts
  EXPECT_FALSE(hasRegisteredHandler("notes.tslzzq"));
  EXPECT_FALSE(hasRegisteredHandler("notes.txt."));
  EXPECT_FALSE(hasRegisteredHandler("README"));
  EXPECT_FALSE(hasRegisteredHandler(""));
}

TEST_F(RegisteredProgramTest, OpensTheFileWithItsProgramAsOneArgument) {
  TempDir dir;
  const std::string file = dir.writeFile(kHostileName + ".txt", "plain text\n");
  EXPECT_TRUE(shellExecute(fromFileName(file), true));
  const std::vector<std::string> record = waitForRecord(programs_->path() + "/record");
  // The working directory and one argument. The first is not compared, since the test asks for no
  // particular directory.
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[1], file);
  EXPECT_FALSE(shellExecute("", true));
}

}  // namespace
}  // namespace tsl
