// Ctrl+S in the real program's editor on a file that has a second hard link in another folder.
// The editor asks first. Replacing the file keeps it whole: the program killed at any point of
// the save leaves the old text or the new one under its name, never a mix, and the other name
// keeps the old text. Writing in place gives every name the new text; Cancel changes nothing;
// once the file has one name again it is replaced without a question.
#include "app/gui_thread_meter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace linked_save_test {
namespace {

namespace fs = std::filesystem;
using tsl::test::pollFor;

constexpr const char* kName = "linked.txt";
constexpr const char* kEditorTitle = "Edit \u2014 linked.txt";

// Lines of text of about size bytes, each numbered, so that a mix of two versions shows.
std::string numberedText(std::size_t size) {
  std::string text;
  text.reserve(size + 128);
  for (int line = 0; text.size() < size; ++line) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer,
                  "%08d the quick brown fox jumps over the lazy dog, line after line\n", line);
    text += buffer;
  }
  return text;
}

struct LinkedFiles {
  explicit LinkedFiles(std::size_t size) : oldText(numberedText(size)) {
    folder = files.makeDir("edit");
    const fs::path elsewhere = files.makeDir("elsewhere");
    target = folder / kName;
    other = elsewhere / "other-name.txt";
    std::ofstream(target, std::ios::binary) << oldText;
    fs::create_hard_link(target, other);
  }
  // The temporary file of a save in the folder, if any.
  std::optional<fs::path> temporary() const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (entry.path().filename() != kName) return entry.path();
    return std::nullopt;
  }

  tsl::test::TempDir files;
  fs::path folder;
  fs::path target;
  fs::path other;
  std::string oldText;
};

// The program with both panels on the folder that holds only the linked file, the file open
// in the editor and one letter typed at its start.
class EditedFile : public tsl::test::ProgramOnFolders {
 public:
  EditedFile(const tsl::test::TempDir& logs, const fs::path& folder)
      : ProgramOnFolders(logs, folder, folder) {}

  ::testing::AssertionResult open() {
    // The main window gets the keyboard once, as a user's click would give it; every key
    // after goes wherever the program then puts the focus.
    if (!start())
      return ::testing::AssertionFailure() << "the program did not start\n" << program->log();
    if (!desktop.press({XK_Down}) || !desktop.press({XK_F4}))
      return ::testing::AssertionFailure() << "keys";
    editor = desktop.otherWindowOf(program->pid(), main);
    if (editor == 0 || !pollFor([&] { return title(editor) == kEditorTitle; }, kSlow))
      return ::testing::AssertionFailure() << "no editor\n" << program->log();
    // The editor takes the keyboard once the program has settled after showing it.
    if (!tsl::test::GuiThreadMeter(*program).untilIdle())
      return ::testing::AssertionFailure() << "the program did not settle";
    return typeAndSave("x");
  }

  // Types text at the caret and presses Ctrl+S; the question must come.
  ::testing::AssertionResult typeAndSave(const std::string& text) {
    const std::string modified = std::string(kEditorTitle) + " *";
    if (!desktop.type(text) || !pollFor([&] { return title(editor) == modified; }, kSlow))
      return ::testing::AssertionFailure()
             << "typing did not reach the editor: " << title(editor) << "\n"
             << program->log();
    if (!desktop.press({XK_Control_L, XK_s})) return ::testing::AssertionFailure() << "keys";
    return asked();
  }

  ::testing::AssertionResult asked() {
    question = desktop.newWindowOf(program->pid(), {main, editor});
    if (question == 0 || !program->waitForLog("editor: linked.txt has 2 names; asking"))
      return ::testing::AssertionFailure() << "no question\n" << program->log();
    return ::testing::AssertionSuccess();
  }

  static constexpr std::chrono::seconds kSlow{60};
  Window editor = 0;
  Window question = 0;
};

std::uint64_t inodeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

std::string describe(const std::string& bytes, const std::string& oldText,
                     const std::string& newText) {
  if (bytes == oldText) return "the old text";
  if (bytes == newText) return "the new text";
  return "neither text: " + std::to_string(bytes.size()) + " bytes";
}

struct KillPoint {
  const char* name;
  // Polled while the save runs; the program is killed the moment it holds.
  bool (*reached)(const LinkedFiles& files, std::size_t newSize, bool& sawTemporary);
  // What the name must then hold when the point was seen before the save ended.
  bool expectNew;
};

bool temporaryAppears(const LinkedFiles& files, std::size_t, bool& sawTemporary) {
  sawTemporary = sawTemporary || files.temporary().has_value();
  return sawTemporary;
}

bool temporaryHalfWritten(const LinkedFiles& files, std::size_t newSize, bool& sawTemporary) {
  const std::optional<fs::path> temporary = files.temporary();
  if (!temporary) return false;
  sawTemporary = true;
  std::error_code error;
  const auto size = fs::file_size(*temporary, error);
  return !error && size >= newSize / 2;
}

bool temporaryRenamed(const LinkedFiles& files, std::size_t, bool& sawTemporary) {
  if (files.temporary()) {
    sawTemporary = true;
    return false;
  }
  return sawTemporary;
}

class LinkedSaveKill : public ::testing::TestWithParam<KillPoint> {};

TEST_P(LinkedSaveKill, LeavesTheOldOrTheNewTextAndTheOtherNameTheOld) {
  const KillPoint& point = GetParam();
  tsl::test::TempDir logs;
  // Large enough that the save is written in several pieces.
  LinkedFiles files(16u << 20);
  const std::string newText = "x" + files.oldText;
  EditedFile app(logs, files.folder);
  ASSERT_TRUE(app.open());
  const std::uint64_t before = inodeOf(files.target);

  // R answers Replace; from then on the folder is watched as closely as the machine allows.
  ASSERT_TRUE(app.desktop.press({XK_r}));
  bool sawTemporary = false;
  bool reached = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int look = 1; !(reached = point.reached(files, newText.size(), sawTemporary)); ++look) {
    // The log is read now and then only: reading it takes longer than a look at the folder.
    if (look % 256 == 0 && (app.program->logHas("editor: saved linked.txt") ||
                            std::chrono::steady_clock::now() > deadline)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  app.program->signal(SIGKILL);
  app.program->wait(std::chrono::seconds(30));
  ASSERT_FALSE(app.program->running());

  const std::string onDisk = tsl::test::readFile(files.target.string());
  std::printf("[ measure  ] killed %s (%s): the name holds %s\n", point.name,
              reached ? "reached" : "the save ended first",
              describe(onDisk, files.oldText, newText).c_str());
  EXPECT_TRUE(onDisk == files.oldText || onDisk == newText)
      << describe(onDisk, files.oldText, newText);
  if (reached) {
    EXPECT_EQ(onDisk == newText, point.expectNew) << describe(onDisk, files.oldText, newText);
  }
  EXPECT_EQ(tsl::test::readFile(files.other.string()), files.oldText);
  if (onDisk == newText) {
    EXPECT_NE(inodeOf(files.target), before);
  }
  EXPECT_EQ(inodeOf(files.other), before);
}

INSTANTIATE_TEST_SUITE_P(
    Points, LinkedSaveKill,
    ::testing::Values(KillPoint{"as the temporary file appears", temporaryAppears, false},
                      KillPoint{"with half the text written", temporaryHalfWritten, false},
                      KillPoint{"once the new file has taken the name", temporaryRenamed, true}),
    [](const ::testing::TestParamInfo<KillPoint>& info) {
      return std::string(info.index == 0   ? "TemporaryAppears"
                         : info.index == 1 ? "HalfWritten"
                                           : "Renamed");
    });

TEST(LinkedSave, EachAnswerDoesWhatItSays) {
  tsl::test::TempDir logs;
  LinkedFiles files(4096);
  EditedFile app(logs, files.folder);
  ASSERT_TRUE(app.open());
  const std::uint64_t inode = inodeOf(files.target);
  // The question says whose it is, and speaks of the one other name in the singular.
  EXPECT_EQ(app.title(app.question), "Tessaline");
  EXPECT_TRUE(app.program->logHas(
      "linked.txt has 1 other name (hard link) that shares its contents.\n\nReplace saves it "
      "safely as a new file under this name; the other name keeps the old text."))
      << app.program->log();

  // Esc is Cancel: nothing is written and the text stays modified.
  ASSERT_TRUE(app.desktop.press({XK_Escape}));
  ASSERT_TRUE(app.desktop.gone(app.question));
  EXPECT_TRUE(app.program->waitForLog("editor: linked.txt has 2 names; the answer was 2"));
  ASSERT_TRUE(app.desktop.ping(app.editor));
  EXPECT_EQ(app.title(app.editor), std::string(kEditorTitle) + " *");
  EXPECT_EQ(tsl::test::readFile(files.target.string()), files.oldText);
  EXPECT_FALSE(files.temporary().has_value());

  // P writes in place: both names see the new text, still one file.
  ASSERT_TRUE(app.desktop.press({XK_Control_L, XK_s}));
  ASSERT_TRUE(app.asked());
  ASSERT_TRUE(app.desktop.press({XK_p}));
  ASSERT_TRUE(app.program->waitForLog("editor: saved linked.txt")) << app.program->log();
  EXPECT_TRUE(pollFor([&] { return app.title(app.editor) == kEditorTitle; }));
  EXPECT_EQ(tsl::test::readFile(files.target.string()), "x" + files.oldText);
  EXPECT_EQ(tsl::test::readFile(files.other.string()), "x" + files.oldText);
  EXPECT_EQ(inodeOf(files.target), inode);

  // R replaces: the other name keeps what it had, the file stands alone.
  ASSERT_TRUE(app.typeAndSave("y"));
  ASSERT_TRUE(app.desktop.press({XK_r}));
  ASSERT_TRUE(pollFor([&] { return app.title(app.editor) == kEditorTitle; }))
      << app.title(app.editor);
  EXPECT_EQ(tsl::test::readFile(files.target.string()), "xy" + files.oldText);
  EXPECT_EQ(tsl::test::readFile(files.other.string()), "x" + files.oldText);
  EXPECT_NE(inodeOf(files.target), inode);

  // Alone, it is replaced at once.
  const std::uint64_t alone = inodeOf(files.target);
  ASSERT_TRUE(app.desktop.type("z"));
  ASSERT_TRUE(pollFor([&] { return app.title(app.editor) == std::string(kEditorTitle) + " *"; }));
  ASSERT_TRUE(app.desktop.press({XK_Control_L, XK_s}));
  ASSERT_TRUE(pollFor([&] { return app.title(app.editor) == kEditorTitle; }))
      << app.title(app.editor);
  EXPECT_EQ(tsl::test::readFile(files.target.string()), "xyz" + files.oldText);
  EXPECT_NE(inodeOf(files.target), alone);
  EXPECT_EQ(app.desktop.windowsOf(app.program->pid()).size(), 2u);

  ASSERT_TRUE(app.desktop.press({XK_Escape}));
  EXPECT_TRUE(app.desktop.gone(app.editor));
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
}  // namespace linked_save_test
