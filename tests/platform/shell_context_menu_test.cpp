#include "platform/shell_context_menu.h"

#include "core/text.h"
#include "support/temp_dir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

TEST(ShellContextMenuTest, CommonTypeIsTheMostGeneralOfTheEntriesOrPlainText) {
  struct Case {
    std::vector<std::string> types;
    const char* common;
  };
  const Case cases[] = {
      {{"text/plain"}, "text/plain"},
      {{"text/x-c++src", "text/plain"}, "text/plain"},
      {{"text/x-c++src", "text/x-csrc"}, "text/x-csrc"},  // C++ is a kind of C source
      {{"text/markdown", "application/x-shellscript"}, "text/plain"},
      {{"inode/directory", "inode/directory"}, "inode/directory"},
      {{"image/png", "text/plain"}, ""},
      {{"inode/directory", "text/plain"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.types));
    EXPECT_EQ(commonContentType(c.types), c.common);
  }
}

TEST(ShellContextMenuTest, EntriesOutsideOneFolderOrWithoutANameGetNothing) {
  TempDir dir;
  const std::string a = dir.writeFile("a.txt", "a\n");
  std::filesystem::create_directories(dir / "sub");
  const std::string b = dir.writeFile("sub/b.txt", "b\n");
  const std::vector<std::vector<std::string>> refused = {
      {},
      {a, b},                  // two folders, as search results have
      {dir.path() + "/sub/"},  // no name
      {"a.txt"},               // no folder
      {dir / "missing.txt"},   // nothing to ask the type of
  };
  for (const auto& paths : refused) {
    SCOPED_TRACE(testing::PrintToString(paths));
    std::vector<wxString> names;
    for (const std::string& path : paths) names.push_back(fromFileName(path));
    EXPECT_EQ(ShellContextMenu::build(names), nullptr);
  }
}

// A program registered for plain text and pictures, the default for pictures, that records its
// arguments.
class OpenWithTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string data = std::getenv("XDG_DATA_HOME");
    programs_ = new TempDir;
    record_ = programs_->path() + "/record";
    const std::string script = programs_->writeFile(
        "recorder", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record_ + ".part'\n/bin/mv '" +
                        record_ + ".part' '" + record_ + "'\n");
    ::chmod(script.c_str(), 0755);
    std::filesystem::create_directories(data + "/applications");
    std::ofstream(data + "/applications/tsl-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Argument Recorder\nExec=" << script
        << " %F\nMimeType=text/plain;image/png;\n";
    // What update-desktop-database would write: GIO finds a folder's applications by type here.
    std::ofstream(data + "/applications/mimeinfo.cache")
        << "[MIME Cache]\ntext/plain=tsl-recorder.desktop;\nimage/png=tsl-recorder.desktop;\n";
    // The default for pictures only: the settings' own list belongs to another test's program.
    std::ofstream(data + "/applications/mimeapps.list")
        << "[Default Applications]\nimage/png=tsl-recorder.desktop\n";
    // GIO follows changed folders through a watch of its own, a moment later when it had
    // already read them in this process.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!registered() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  static bool registered() {
    auto isRecorder = [](GAppInfo* app) {
      const char* id = app ? g_app_info_get_id(app) : nullptr;
      return id && std::string(id) == "tsl-recorder.desktop";
    };
    GAppInfo* byDefault = g_app_info_get_default_for_type("image/png", FALSE);
    bool ok = isRecorder(byDefault);
    if (byDefault) g_object_unref(byDefault);
    GList* pictures = g_app_info_get_all_for_type("text/plain");
    bool listed = false;
    for (GList* it = pictures; it; it = it->next)
      listed = listed || isRecorder(G_APP_INFO(it->data));
    g_list_free_full(pictures, g_object_unref);
    return ok && listed;
  }
  static void TearDownTestSuite() {
    delete programs_;
    programs_ = nullptr;
  }

  // The recorded arguments once the program has run, or nothing after ten seconds.
  static std::vector<std::string> recorded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::access(record_.c_str(), F_OK) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> items;
    const std::string bytes = test::readFile(record_);
    for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
         start = end + 1)
      items.push_back(bytes.substr(start, end - start));
    return items;
  }

  static TempDir* programs_;
  static std::string record_;
};
TempDir* OpenWithTest::programs_ = nullptr;
std::string OpenWithTest::record_;

TEST_F(OpenWithTest, ApplicationsOfTheCommonTypeGetExactlyTheEntries) {
  TempDir dir;
  // A shell would split, expand or stop at these; GIO hands each over whole.
  const std::vector<std::string> files = {
      dir.writeFile("with space.txt", "one\n"),
      dir.writeFile("caf\xC3\xA9 $HOME; `id`.txt", "two\n"),
      dir.writeFile("raw \xFF byte.c", "int x;\n"),  // C source is text too
  };
  std::vector<wxString> paths;
  for (const std::string& file : files) paths.push_back(fromFileName(file));

  std::unique_ptr<ShellContextMenu> menu = ShellContextMenu::build(paths);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->contentType(), "text/plain");
  const ShellContextMenu::Application* recorder = nullptr;
  for (std::size_t index = 0; index < menu->applications().size(); ++index) {
    const ShellContextMenu::Application& app = menu->applications()[index];
    EXPECT_EQ(app.id, ShellContextMenu::kFirstCommand + int(index));
    if (app.appId == "tsl-recorder.desktop") recorder = &app;
  }
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->name, "Argument Recorder");

  // No id is the menu's before its items are in a menu, nor outside its range afterwards.
  EXPECT_FALSE(menu->ownsCommand(recorder->id));
  EXPECT_FALSE(menu->invoke(recorder->id));
  menu->itemsAppended(static_cast<unsigned>(menu->applications().size()));
  EXPECT_TRUE(menu->ownsCommand(recorder->id));
  const int past = ShellContextMenu::kFirstCommand + int(menu->applications().size());
  for (int id : {ShellContextMenu::kFirstCommand - 1, past, 30000}) {
    EXPECT_FALSE(menu->ownsCommand(id)) << id;
    EXPECT_FALSE(menu->invoke(id)) << id;
  }

  ASSERT_TRUE(menu->invoke(recorder->id));
  EXPECT_EQ(recorded(), files);
}

TEST_F(OpenWithTest, TheDefaultApplicationComesFirst) {
  TempDir dir;
  std::unique_ptr<ShellContextMenu> menu = ShellContextMenu::build(
      {fromFileName(dir.writeFile("a.png", "x")), fromFileName(dir.writeFile("b.png", "x"))});
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->contentType(), "image/png");
  ASSERT_FALSE(menu->applications().empty());
  EXPECT_EQ(menu->applications().front().appId, "tsl-recorder.desktop");
  EXPECT_TRUE(menu->applications().front().isDefault);
  for (std::size_t index = 1; index < menu->applications().size(); ++index) {
    EXPECT_FALSE(menu->applications()[index].isDefault);
    EXPECT_NE(menu->applications()[index].appId, "tsl-recorder.desktop") << "listed twice";
  }
}

TEST_F(OpenWithTest, EntriesWithNothingInCommonOfferOnlyWhatEveryTypeLists) {
  TempDir dir;
  const wxString note = fromFileName(dir.writeFile("note.txt", "x\n"));
  std::unique_ptr<ShellContextMenu> mixed =
      ShellContextMenu::build({note, fromFileName(dir.writeFile("picture.png", "x"))});
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->contentType(), "");
  ASSERT_EQ(mixed->applications().size(), 1u);
  EXPECT_EQ(mixed->applications().front().appId, "tsl-recorder.desktop");

  // Nothing here registers for both a folder and plain text.
  std::filesystem::create_directories(dir / "folder");
  EXPECT_EQ(ShellContextMenu::build({note, fromFileName(dir / "folder")}), nullptr);
}

}  // namespace
}  // namespace tsl
