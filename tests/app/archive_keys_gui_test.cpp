// An archive driven from the keyboard of the main window as a user does it: Enter opens it,
// the locator and the history popup work inside it, Backspace leaves it.
#include "app/main_frame_fixture.h"
#include "archive/archive_model.h"
#include "core/history_list.h"
#include "model/local_file_system_model.h"
#include "ui/history_popup.h"
#include "ui/locator_popup.h"
#include "views/listing_view.h"

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace tsl {
namespace {

class ArchiveKeysTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    const fs::path base(toFileName(home()));
    fs::create_directories(base / "pack" / "docs" / "img");
    std::ofstream(base / "pack" / "docs" / "readme.txt") << "read me";
    std::ofstream(base / "pack" / "docs" / "img" / "a.png") << "png";
    std::ofstream(base / "pack" / "top.txt") << "top";
    const std::string command =
        "cd '" + (base / "pack").string() + "' && zip -qr ../data.zip docs top.txt >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  void cursorOn(Panel* panel, const wxString& name) {
    const int row = panel->rowOfName(name);
    ASSERT_GE(row, 0) << name;
    panel->listingView()->setCursorIndex(row);
  }
  static bool ready(Panel* panel) { return !panel->isLoading() && !panel->archives().isOpening(); }
};

TEST_F(ArchiveKeysTest, LocatorAndHistoryWorkInsideAnArchiveAndBackspaceLeavesIt) {
  open();
  Panel* panel = panels().panelAt(0);
  // Two places in the history, so that its popup opens.
  ASSERT_TRUE(test::showDirectory(*panel, home() + "/alpha"));
  ASSERT_TRUE(test::showDirectory(*panel, home()));

  cursorOn(panel, "data.zip");
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return ready(panel) && panel->archives().model() != nullptr; }));
  EXPECT_EQ(panel->chrome().headerText(), home() + "/data.zip");

  // The locator completes against the archive's own members: a path typed from the top leads
  // into a directory of it, the cursor on the member chosen.
  press('d');
  ASSERT_NE(frame->popups().locatorPopup(), nullptr);
  for (int key : {'o', 'c', 's', '/', 'i', 'm', 'g', '/', 'a'}) press(key);
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return frame->popups().locatorPopup() == nullptr; }));
  ASSERT_TRUE(test::waitFor([&] { return panel->queries().cursorContent().name == "a.png"; }));
  EXPECT_EQ(panel->chrome().headerText(), home() + "/data.zip/docs/img");
  EXPECT_EQ(panel->sourceKind(), SourceKind::Archive);

  // A shortcut while the locator is open is swallowed; Esc dismisses it and leaves the archive
  // as it was.
  press('r');
  ASSERT_NE(frame->popups().locatorPopup(), nullptr);
  press('C', wxMOD_CONTROL);
  EXPECT_NE(frame->popups().locatorPopup(), nullptr);
  press(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return frame->popups().locatorPopup() == nullptr; }));
  EXPECT_EQ(panel->chrome().headerText(), home() + "/data.zip/docs/img");

  // The history popup opens inside the archive and leads out of it to the chosen folder.
  press('P', wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_NE(frame->popups().historyPopup(), nullptr);
  press(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return frame->popups().historyPopup() == nullptr; }));
  EXPECT_EQ(panel->sourceKind(), SourceKind::Archive);

  // Backspace goes up level by level and out of the archive, the cursor on what was left.
  press(WXK_BACK);
  ASSERT_TRUE(
      test::waitFor([&] { return panel->chrome().headerText() == home() + "/data.zip/docs"; }));
  EXPECT_EQ(panel->queries().cursorContent().name, "img");
  press(WXK_BACK);
  press(WXK_BACK);
  ASSERT_TRUE(test::waitFor([&] { return ready(panel) && panel->modelPath() == home(); }));
  EXPECT_EQ(panel->sourceKind(), SourceKind::Local);
  EXPECT_EQ(panel->queries().cursorContent().name, "data.zip");

  // From inside the archive the history popup's choice leaves it for a folder: the panel does
  // not stand on the history's current entry there, so that entry is the one offered first.
  cursorOn(panel, "data.zip");
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return ready(panel) && panel->archives().model() != nullptr; }));
  press('P', wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_NE(frame->popups().historyPopup(), nullptr);
  press(WXK_RETURN);
  ASSERT_TRUE(
      test::waitFor([&] { return ready(panel) && panel->sourceKind() == SourceKind::Local; }));
  EXPECT_EQ(panel->modelPath(), home());
}

// Backspace out of a nested archive comes back to the enclosing archive as it was left: its
// folder, the cursor on the nested one, and its listing as read when it was entered, though the
// file has changed on disk since. Opened from search results, the archives are left back to
// the same results, the cursor on the hit.
TEST_F(ArchiveKeysTest, BackspaceOutOfANestedArchiveComesBackToTheOpenEnclosingOne) {
  const fs::path base(toFileName(home()));
  const auto zip = [&](const std::string& command) {
    ASSERT_EQ(
        std::system(
            ("cd '" + (base / "pack").string() + "' && " + command + " >/dev/null 2>&1").c_str()),
        0);
  };
  zip("zip -q docs/inner.zip top.txt && zip -qr ../outer.zip docs top.txt");
  open();
  Panel* panel = panels().panelAt(0);
  ASSERT_TRUE(test::showDirectory(*panel, home()));
  const auto enter = [&](const wxString& name) {
    cursorOn(panel, name);
    press(WXK_RETURN);
    ASSERT_TRUE(test::waitFor([&] { return ready(panel); }));
  };
  const auto back = [&](const std::function<bool()>& arrived) {
    press(WXK_BACK);
    ASSERT_TRUE(test::waitFor([&] { return ready(panel) && arrived(); }));
  };
  const auto insideInner = [&] {
    const ArchiveFileSystemModel* archive = panel->archives().model();
    return archive && archive->location().members == std::vector<wxString>{"docs/inner.zip"};
  };
  const auto atOuter = [&](const wxString& folder) {
    const ArchiveFileSystemModel* archive = panel->archives().model();
    return archive && archive->location().members.empty() && archive->currentDir() == folder;
  };
  // The outer archive read again would list other.txt and no docs.
  const auto rewriteOuter = [&] {
    fs::remove(base / "outer.zip");
    std::ofstream(base / "pack" / "other.txt") << "other";
    zip("zip -q ../outer.zip other.txt");
  };
  const auto outOfInner = [&] {
    back([&] { return atOuter("docs"); });
    EXPECT_EQ(panel->chrome().headerText(), home() + "/outer.zip/docs");
    EXPECT_EQ(panel->queries().cursorContent().name, "inner.zip");
    EXPECT_GE(panel->rowOfName("readme.txt"), 0) << "the outer archive was read again";
  };

  enter("outer.zip");
  enter("docs");
  enter("inner.zip");
  ASSERT_TRUE(insideInner());
  rewriteOuter();
  outOfInner();
  back([&] { return atOuter(""); });
  EXPECT_EQ(panel->queries().cursorContent().name, "docs");
  back([&] { return panel->sourceKind() == SourceKind::Local; });
  EXPECT_EQ(panel->modelPath(), home());
  EXPECT_EQ(panel->queries().cursorContent().name, "outer.zip");

  fs::remove(base / "outer.zip");
  zip("zip -qr ../outer.zip docs top.txt");
  std::unique_ptr<FileSystemModel> hits = makeLocalModel(home());
  ASSERT_TRUE(hits->load(home()));
  const FileSystemModel* results = hits.get();
  panel->installSource(SourceKind::SearchResults, std::move(hits));
  // Enter on a hit belongs to the search, which is not part of the program yet: the archive
  // is opened the way the search will open it.
  cursorOn(panel, "outer.zip");
  panel->openInternally(static_cast<std::size_t>(panel->rowOfName("outer.zip")));
  ASSERT_TRUE(test::waitFor([&] { return ready(panel) && atOuter(""); }));
  enter("docs");
  enter("inner.zip");
  ASSERT_TRUE(insideInner());
  rewriteOuter();
  outOfInner();
  back([&] { return atOuter(""); });
  back([&] { return panel->sourceKind() == SourceKind::SearchResults; });
  EXPECT_EQ(panel->model(), results) << "the results come back, not a new listing";
  EXPECT_EQ(panel->queries().cursorContent().name, "outer.zip");
}

}  // namespace
}  // namespace tsl
