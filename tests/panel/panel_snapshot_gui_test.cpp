// A panel's snapshot: captured from every kind of source and presentation and restored into
// another panel, the fallbacks of a folder that is gone, the content presentations that list
// nothing until a listing view is wired, and a dormant panel that only holds what it is given.
#include "panel/panel.h"

#include "archive/archive_location.h"
#include "archive/archive_model.h"
#include "core/history_list.h"
#include "model/file_system_model.h"
#include "model/filter_store.h"
#include "model/local_file_system_model.h"
#include "model/remote_file_system_model.h"
#include "views/file_list_view.h"
#include "views/listing_view.h"

#include "support/gui_test.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"
#include "support/recording_content_view.h"

#include "core/preferences.h"

#include <gtest/gtest.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <functional>
#include <memory>
#include <vector>

namespace tsl {
namespace {

std::vector<wxString> snapshotTabNames(const std::vector<PanelTab>& tabs) {
  std::vector<wxString> names;
  for (const PanelTab& tab : tabs) names.push_back(tab.name);
  return names;
}

std::vector<wxString> snapshotRowNames(const Panel& panel) {
  std::vector<wxString> names;
  for (std::size_t row = 0; row < panel.model()->rowCount(); ++row) {
    if (!panel.model()->entry(row).isParent) names.push_back(panel.model()->entry(row).name);
  }
  return names;
}

SortKey shownSortKey(const Panel& panel) {
  const auto* list = dynamic_cast<const FileListView*>(panel.listingView());
  return list ? list->sortKey() : SortKey{-1, false};
}

class PanelSnapshotTest : public test::PanelFrameTest {
 protected:
  void SetUp() override {
    // A drive list shown here must not look for computers on the network.
    networkWas_ = showNetworkInDriveList;
    showNetworkInDriveList = false;
    tmp.writeFile("a/b/small.txt", "1");
    tmp.writeFile("a/big.txt", "1234567890");
    tmp.writeFile("a/notes.md", "12345");
    tmp.makeDir("other");
    SavedFilterStore::instance().replaceAll({});
    SavedFilter docs;
    docs.name = "Docs";
    FilterRule rule;
    FilterCondition condition;
    condition.mask = "*.txt";
    rule.action = FilterRule::Ignore;
    rule.conditions.push_back(condition);
    docs.filter.rules.push_back(rule);
    docsFilter = static_cast<std::uint64_t>(SavedFilterStore::instance().add(docs));
    PanelFrameTest::SetUp();
    if (HasFatalFailure()) return;
    other = new Panel(frame, nullptr, 1);
    frame->GetSizer()->Add(other, 1, wxEXPAND);
    frame->Layout();
    panel->setDormant(false);
    other->setDormant(false);
    contentViews.attachTo(*panel);
    contentViews.attachTo(*other);
    ASSERT_TRUE(test::settled(*panel));
    ASSERT_TRUE(test::settled(*other));
  }

  void TearDown() override {
    PanelFrameTest::TearDown();
    SavedFilterStore::instance().replaceAll({});
    showNetworkInDriveList = networkWas_;
  }

  static const std::vector<wxString>& history() {
    return HistoryList::get(HistoryKind::Directories).entries();
  }
  static void forgetHistory() { HistoryList::get(HistoryKind::Directories).assign({}); }

  std::uint64_t docsFilter = 0;
  Panel* other = nullptr;
  bool networkWas_ = true;
  test::RecordingContentViews contentViews;
};

// Each arrangement is captured, restored into a second panel, which then shows the same and
// gives the same snapshot back; a restore records nothing in the directory history.
TEST_F(PanelSnapshotTest, RoundTripsThroughAnotherPanel) {
  struct Case {
    const char* what;
    std::function<void(Panel&)> arrange;
    SourceKind source;
    wxString path;
    Presentation presentation;
    SortKey sort;
    // What the restored panel shows.
    SourceKind shownKind;
    wxString shownPath;
  };
  const wxString a = dir("a");
  const Case cases[] = {
      {"a list sorted by size, descending",
       [&](Panel& p) {
         ASSERT_TRUE(test::showDirectory(p, a));
         dynamic_cast<FileListView*>(p.listingView())->setSortKey({2, false});
       },
       SourceKind::Local,
       a,
       Presentation::List,
       {2, false},
       SourceKind::Local,
       a},
      {"icons keep the list's sort for when the list comes back",
       [&](Panel& p) {
         ASSERT_TRUE(test::showDirectory(p, a));
         dynamic_cast<FileListView*>(p.listingView())->setSortKey({3, true});
         ASSERT_TRUE(p.setPresentation(Presentation::Icons));
       },
       SourceKind::Local,
       a,
       Presentation::Icons,
       {3, true},
       SourceKind::Local,
       a},
      {"the tree",
       [&](Panel& p) {
         ASSERT_TRUE(test::showDirectory(p, a));
         ASSERT_TRUE(p.setPresentation(Presentation::Tree));
       },
       SourceKind::Local,
       a,
       Presentation::Tree,
       {0, true},
       SourceKind::Local,
       a},
      {"an archive, nested too, comes back as the folder that holds the archive file",
       [&](Panel& p) {
         auto model = std::make_unique<ArchiveFileSystemModel>();
         model->setLocation(ArchiveLocation(dir("other/pack.zip")).child("inner.zip"));
         p.installSource(SourceKind::Archive, std::move(model));
       },
       SourceKind::Local,
       dir("other"),
       Presentation::List,
       {0, true},
       SourceKind::Local,
       dir("other")},
      {"search results come back as their search root",
       [&](Panel& p) {
         p.installSource(SourceKind::SearchResults, std::make_unique<LocalFileSystemModel>(a));
       },
       SourceKind::Local,
       a,
       Presentation::List,
       {0, true},
       SourceKind::Local,
       a},
      {"an ftp placeholder keeps no place",
       [](Panel& p) {
         p.installSource(SourceKind::Ftp, std::make_unique<RemoteFileSystemModel>(2));
       },
       SourceKind::Ftp,
       wxString(),
       Presentation::List,
       {0, true},
       SourceKind::Ftp,
       "ftp://(not connected)"},
      {"a network placeholder keeps no place",
       [](Panel& p) {
         p.installSource(SourceKind::Network, std::make_unique<RemoteFileSystemModel>(3));
       },
       SourceKind::Network,
       wxString(),
       Presentation::List,
       {0, true},
       SourceKind::Network,
       "network://(not connected)"},
      {"the drive list keeps the folder it was opened from",
       [&](Panel& p) {
         ASSERT_TRUE(test::showDirectory(p, a));
         p.switchSource(SourceKind::DriveList);
         ASSERT_EQ(p.sourceKind(), SourceKind::DriveList);
       },
       SourceKind::DriveList,
       a,
       Presentation::List,
       {0, true},
       SourceKind::DriveList,
       wxString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::showDirectory(*panel, dir()));
    panel->setPresentation(Presentation::List);
    dynamic_cast<FileListView*>(panel->listingView())->setSortKey({0, true});
    c.arrange(*panel);
    ASSERT_FALSE(HasFatalFailure());
    const Panel::Snapshot shot = panel->snapshot();
    EXPECT_EQ(shot.source, c.source);
    EXPECT_EQ(shot.path, c.path);
    EXPECT_EQ(shot.presentation, c.presentation);
    EXPECT_EQ(shot.sortKey, c.sort);

    forgetHistory();
    other->restoreSnapshot(shot);
    ASSERT_TRUE(test::settled(*other));
    EXPECT_EQ(other->sourceKind(), c.shownKind);
    if (c.shownKind == SourceKind::DriveList) {
      EXPECT_EQ(other->lastLocalDirectory(), c.path);
    } else {
      EXPECT_EQ(other->modelPath(), c.shownPath);
    }
    EXPECT_EQ(other->presentation(), c.presentation);
    // The drive list has its own order; the folders' sort waits for the list to come back.
    if (c.presentation == Presentation::List && c.shownKind != SourceKind::DriveList) {
      EXPECT_EQ(shownSortKey(*other), c.sort);
    }
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(sameSnapshot(other->snapshot(), shot));
    // A list shown again after icons sorts as it did before.
    if (c.presentation == Presentation::Icons) {
      ASSERT_TRUE(other->setPresentation(Presentation::List));
      EXPECT_EQ(shownSortKey(*other), c.sort);
    }
  }
}

// Tabs come back with their names, folders and filters, under fresh ids, and the active tab's
// filter is the panel's filter at once. Restored on the folder it was made for, the Attributes
// memory stays too.
TEST_F(PanelSnapshotTest, TabsFiltersAndAttributesTravelWithTheSnapshot) {
  const wxString a = dir("a");
  ASSERT_TRUE(test::showDirectory(*panel, a));
  panel->tabBar().tabs().add({0, "Docs", wxString(), docsFilter});
  panel->tabBar().tabs().add({0, "Here", a, 0});
  panel->tabBar().tabs().add({0, "B docs", dir("a/b"), docsFilter});
  panel->tabBar().selectTab(0);
  ASSERT_TRUE(test::settled(*panel));
  panel->lastAttributes = {1, {a + "/big.txt", a + "/notes.md"}, true};
  const Panel::Snapshot shot = panel->snapshot();
  EXPECT_EQ(shot.activeTab, 0);
  EXPECT_EQ(snapshotTabNames(shot.tabs), (std::vector<wxString>{"Docs", "Here", "B docs"}));

  other->restoreSnapshot(shot);
  ASSERT_TRUE(test::settled(*other));
  EXPECT_EQ(other->modelPath(), a);
  EXPECT_EQ(other->tabBar().activeTabIndex(), 0);
  EXPECT_EQ(other->tabBar().tabFilterId(), docsFilter);
  // The tab's filter hides the text files.
  EXPECT_EQ(snapshotRowNames(*other), (std::vector<wxString>{"b", "notes.md"}));
  Panel::Snapshot again = other->snapshot();
  again.attributesKind = shot.attributesKind;
  again.attributesPaths = shot.attributesPaths;
  again.attributesFlag = shot.attributesFlag;
  EXPECT_TRUE(sameSnapshot(again, shot));
  for (std::size_t i = 0; i < other->tabBar().tabs().size(); ++i)
    EXPECT_NE(other->tabBar().tabs()[i].id, 0u);

  panel->restoreSnapshot(shot);
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->lastAttributes.paths, shot.attributesPaths);
  EXPECT_TRUE(panel->lastAttributes.recursive);
  EXPECT_TRUE(sameSnapshot(panel->snapshot(), shot));

  // An active position outside the tabs restores "All".
  Panel::Snapshot outside = shot;
  outside.activeTab = 7;
  other->restoreSnapshot(outside);
  ASSERT_TRUE(test::settled(*other));
  EXPECT_EQ(other->tabBar().activeTabIndex(), -1);
  EXPECT_EQ(other->tabBar().tabFilterId(), 0u);
}

// A folder that is gone shows its nearest existing ancestor, without a message and without
// entering the history; a file in place of the folder shows the folder it lies in.
TEST_F(PanelSnapshotTest, AFolderThatIsGoneFallsBackToItsNearestAncestor) {
  const struct {
    wxString asked;
    wxString shown;
  } cases[] = {
      {dir("a/b/c/d"), dir("a/b")},
      {dir("a/big.txt"), dir("a")},
      {dir("never/there"), dir()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked.utf8_string());
    forgetHistory();
    Panel::Snapshot shot;
    shot.path = c.asked;
    other->restoreSnapshot(shot);
    ASSERT_TRUE(test::waitFor([&] { return !other->isLoading() && other->modelPath() == c.shown; }))
        << other->modelPath();
    EXPECT_TRUE(history().empty());
  }
}

// A content presentation on a folder installs the folder's model without reading it; the
// first listing view reads it.
TEST_F(PanelSnapshotTest, AContentPresentationListsItsFolderOnlyOnceAListIsShown) {
  const wxString a = dir("a");
  Panel::Snapshot shot;
  shot.path = a;
  shot.presentation = Presentation::View;
  other->restoreSnapshot(shot);
  EXPECT_EQ(other->presentation(), Presentation::View);
  EXPECT_TRUE(other->isModelNotLoaded());
  EXPECT_FALSE(other->isLoading());
  EXPECT_EQ(other->modelPath(), a);
  EXPECT_EQ(other->model()->rowCount(), 0u);
  EXPECT_EQ(other->snapshot().path, a);

  ASSERT_TRUE(other->setPresentation(Presentation::List));
  ASSERT_TRUE(test::settled(*other));
  EXPECT_FALSE(other->isModelNotLoaded());
  EXPECT_EQ(other->modelPath(), a);
  EXPECT_GE(other->model()->rowOfName("big.txt"), 0);
}

// A dormant panel keeps what it is given and lists nothing; captured before it wakes it
// answers with that snapshot and the tabs it has now; waking shows it.
TEST_F(PanelSnapshotTest, ADormantPanelHoldsItsSnapshotUntilItWakes) {
  auto* sleeper = new Panel(frame, nullptr, 2);
  frame->GetSizer()->Add(sleeper, 1, wxEXPAND);
  frame->Layout();
  Panel::Snapshot shot;
  shot.path = dir("a/b");
  shot.presentation = Presentation::Icons;
  shot.sortKey = {1, false};
  shot.tabs = {
      {0, "Docs", wxString(), docsFilter}, {0, "Other", dir("other"), 0}, {0, "B", dir("a/b"), 0}};
  shot.activeTab = 2;
  sleeper->restoreSnapshot(shot);
  EXPECT_TRUE(sleeper->holdsSnapshot());
  EXPECT_FALSE(sleeper->isLoading());
  EXPECT_TRUE(sleeper->modelPath().empty());
  EXPECT_TRUE(sameSnapshot(sleeper->snapshot(), shot));

  // The saved filter goes while the panel sleeps: its filter-only tab goes with it.
  sleeper->tabBar().tabs().dropFilter(docsFilter);
  const Panel::Snapshot held = sleeper->snapshot();
  EXPECT_EQ(held.path, shot.path);
  EXPECT_EQ(held.presentation, Presentation::Icons);
  EXPECT_EQ(held.sortKey, (SortKey{1, false}));
  EXPECT_EQ(snapshotTabNames(held.tabs), (std::vector<wxString>{"Other", "B"}));
  EXPECT_EQ(held.activeTab, 1);

  forgetHistory();
  sleeper->setDormant(false);
  ASSERT_TRUE(test::settled(*sleeper));
  EXPECT_FALSE(sleeper->holdsSnapshot());
  EXPECT_EQ(sleeper->modelPath(), dir("a/b"));
  EXPECT_EQ(sleeper->presentation(), Presentation::Icons);
  EXPECT_EQ(sleeper->tabBar().activeTabIndex(), 1);
  EXPECT_TRUE(history().empty());
}

}  // namespace
}  // namespace tsl
