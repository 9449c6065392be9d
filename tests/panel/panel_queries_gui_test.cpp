// What commands, menus and viewers learn from a panel: the query answers for each kind of
// source, presentation and cursor row, the marked set handed to operations, and the cursor
// content that viewers and quick views take.
#include "panel/panel.h"

#include "archive/archive_model.h"
#include "core/format_size.h"
#include "core/preferences.h"
#include "model/file_system_model.h"
#include "model/local_file_system_model.h"
#include "model/remote_file_system_model.h"
#include "views/listing_view.h"

#include "support/gui_test.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"
#include "support/recording_content_view.h"
#include "support/temp_dir.h"
#include "views/content_view_factory.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

FileEntry row(const wxString& name, bool directory, bool parent = false) {
  FileEntry e;
  e.name = name;
  e.isDirectory = directory;
  e.isParent = parent;
  if (!directory) {
    e.size = 3;
    e.extension = name.AfterLast('.');
  }
  return e;
}

// The hits of a search under root, each with its own path somewhere below it.
class ResultsModel final : public FileSystemModel {
 public:
  ResultsModel(wxString root, std::vector<std::pair<FileEntry, wxString>> hits)
      : root_(std::move(root)) {
    rows_.push_back(row("..", true, true));
    paths_.emplace_back();
    for (auto& [entry, path] : hits) {
      rows_.push_back(entry);
      paths_.push_back(path);
    }
  }
  bool load(const wxString&) override { return false; }
  const wxString& path() const override { return root_; }
  size_t rowCount() const override { return rows_.size(); }
  void setSort(int, bool) override {}
  const FileEntry& entry(size_t r) const override { return rows_[r]; }
  ModelCapabilities capabilities() const override { return {true, true, false, false, false}; }
  wxString fullPath(size_t r) const override { return r < paths_.size() ? paths_[r] : wxString(); }
  wxString enterPath(size_t r) const override { return fullPath(r); }
  wxString parentPath() const override { return root_; }

 private:
  wxString root_;
  std::vector<FileEntry> rows_;
  std::vector<wxString> paths_;
};

enum class Source { Local, NestedArchive, Results, Ftp };

class PanelQueriesTest : public test::PanelFrameTest {
 protected:
  void SetUp() override {
    selectionMode = SelectionMode::Classic;
    tmp.writeFile("file.txt", "abc");
    tmp.writeFile("other.txt", "abcdef");
    tmp.makeDir("sub");
    tmp.writeFile("deep/found.txt", "abc");
    ASSERT_EQ(::symlink((tmp / "sub").c_str(), (tmp / "sublink").c_str()), 0);
    PanelFrameTest::SetUp();
    if (HasFatalFailure()) return;
    contentViews.attachTo(*panel);
  }

  void TearDown() override {
    PanelFrameTest::TearDown();
    selectionMode = SelectionMode::System;
  }

  // outer.zip holds inner/nested.zip, which is shown: a.txt and the folder docs with b.txt.
  static ArchiveLocation nestedLocation(const wxString& outer) {
    return ArchiveLocation(outer).child("inner/nested.zip");
  }

  void show(Source source) {
    switch (source) {
      case Source::Local:
        ASSERT_TRUE(test::showDirectory(*panel, dir()));
        break;
      case Source::NestedArchive: {
        auto model = std::make_unique<ArchiveFileSystemModel>();
        model->setLocation(nestedLocation(dir("outer.zip")));
        model->applyDelta(
            {{"", row("docs", true)}, {"", row("a.txt", false)}, {"docs", row("b.txt", false)}});
        panel->installSource(SourceKind::Archive, std::move(model));
        break;
      }
      case Source::Results:
        panel->installSource(SourceKind::SearchResults,
                             std::make_unique<ResultsModel>(
                                 dir(), std::vector<std::pair<FileEntry, wxString>>{
                                            {row("found.txt", false), dir("deep/found.txt")},
                                            {row("deep", true), dir("deep")}}));
        break;
      case Source::Ftp:
        panel->installSource(SourceKind::Ftp, std::make_unique<RemoteFileSystemModel>(2));
        break;
    }
  }

  test::RecordingContentViews contentViews;
};

// Each query's answer for a source, a presentation and the row under the cursor.
TEST_F(PanelQueriesTest, QueriesAnswerBySourcePresentationAndCursor) {
  struct Case {
    Source source;
    Presentation presentation;
    const char* cursor;  // empty: wherever the listing put it
    bool canCopy, canDelete, canRemove, actionable, cursorEntry, canView, canEdit;
    size_t markedItems;
  };
  using P = Presentation;
  using S = Source;
  const Case cases[] = {
      // A local folder: every right, and the parent row counts for nothing.
      {S::Local, P::List, "..", false, false, true, false, false, false, false, 0},
      {S::Local, P::List, "file.txt", true, true, true, true, true, true, true, 1},
      {S::Local, P::Icons, "file.txt", true, true, true, true, true, true, true, 1},
      {S::Local, P::List, "sub", true, true, true, true, true, true, false, 1},
      // A content presentation has no listing, yet still reports the source's right.
      {S::Local, P::View, "", false, false, true, false, false, false, false, 0},
      // Archive members can be copied out, viewed and edited as a copy, never deleted, and
      // have no path for Rename or Attributes.
      {S::NestedArchive, P::List, "..", false, false, false, false, false, false, false, 0},
      {S::NestedArchive, P::List, "a.txt", true, false, false, false, false, true, true, 1},
      {S::NestedArchive, P::List, "docs", true, false, false, false, false, true, false, 1},
      {S::NestedArchive, P::Hex, "", false, false, false, false, false, false, false, 0},
      // Hits behave like the entries of a folder.
      {S::Results, P::List, "found.txt", true, true, true, true, true, true, true, 1},
      {S::Results, P::List, "..", false, false, true, false, false, false, false, 0},
      // A placeholder remote location lists nothing to act on, whatever its source allows.
      {S::Ftp, P::List, "", false, false, true, false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << static_cast<int>(c.source) << ", presentation "
                                    << static_cast<int>(c.presentation) << ", cursor " << c.cursor);
    ASSERT_TRUE(panel->setPresentation(Presentation::List));
    show(c.source);
    ASSERT_TRUE(panel->setPresentation(c.presentation));
    if (*c.cursor) putCursorOn(c.cursor);
    EXPECT_EQ(panel->queries().canCopy(), c.canCopy);
    EXPECT_EQ(panel->queries().canDelete(), c.canDelete);
    EXPECT_EQ(panel->queries().canRemoveEntries(), c.canRemove);
    EXPECT_EQ(panel->queries().hasActionableEntries(), c.actionable);
    EXPECT_EQ(panel->queries().hasCursorEntry(), c.cursorEntry);
    EXPECT_EQ(panel->queries().canViewCursorEntry(), c.canView);
    EXPECT_EQ(panel->queries().canEditCursorEntry(), c.canEdit);
    EXPECT_EQ(panel->queries().markedSet().items.size(), c.markedItems);
  }
}

TEST_F(PanelQueriesTest, CurrentAndFocusedDirectoryBySource) {
  show(Source::Local);
  putCursorOn("file.txt");
  EXPECT_EQ(panel->queries().currentDirectory(), dir());
  EXPECT_EQ(panel->queries().focusedDirectory(), dir());
  putCursorOn("sub");
  EXPECT_EQ(panel->queries().focusedDirectory(), dir("sub"));
  // A link to a folder leads to the folder itself.
  putCursorOn("sublink");
  EXPECT_EQ(panel->queries().focusedDirectory(), dir("sub"));

  // The folder that holds the outermost archive, wherever inside the nesting the panel is.
  show(Source::NestedArchive);
  EXPECT_EQ(panel->queries().currentDirectory(), dir());

  // The search root, even with the cursor on a hit deeper down.
  show(Source::Results);
  putCursorOn("found.txt");
  EXPECT_EQ(panel->queries().currentDirectory(), dir());

  show(Source::Ftp);
  EXPECT_EQ(panel->queries().currentDirectory(), wxString());
}

TEST_F(PanelQueriesTest, MarkedSetHoldsMarksElseCursorAndNeverTheParentRow) {
  show(Source::Local);
  putCursorOn("..");
  EXPECT_TRUE(panel->queries().markedSet().items.empty());
  EXPECT_FALSE(panel->marks().clear()) << "Esc with nothing marked is left to others";

  putCursorOn("file.txt");
  MarkedSet set = panel->queries().markedSet();
  EXPECT_EQ(set.kind, MarkedSet::kListing);
  EXPECT_EQ(set.directory, dir());
  EXPECT_TRUE(set.fromCursor);
  ASSERT_EQ(set.items.size(), 1u);
  EXPECT_EQ(set.items[0].path, dir("file.txt"));
  EXPECT_TRUE(set.capabilities.copyOut && set.capabilities.remove);

  // Two marked, the cursor on a third: only the marked ones.
  panel->marks().markNames({"other.txt", "sub"});
  putCursorOn("file.txt");
  EXPECT_EQ(panel->queries().selectedPaths(),
            (std::vector<wxString>{dir("sub"), dir("other.txt")}));
  EXPECT_FALSE(panel->queries().markedSet().fromCursor);

  // Inverting marks everything else, but never the parent row.
  putCursorOn("..");
  panel->marks().invert();
  set = panel->queries().markedSet();
  std::vector<wxString> names;
  for (const MarkedItem& item : set.items) names.push_back(item.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<wxString>{"deep", "file.txt", "sublink"}));
  EXPECT_FALSE(set.fromCursor);
  EXPECT_EQ(panel->marks().countMatching([](const wxString& n) { return n.EndsWith(".txt"); }), 2);
  EXPECT_TRUE(panel->marks().clear());
  EXPECT_TRUE(panel->queries().selectedPaths().empty())
      << "the parent row under the cursor is no target";
}

TEST_F(PanelQueriesTest, ArchiveMarkedSetNamesArchiveChainAndInnerDirectory) {
  show(Source::NestedArchive);
  putCursorOn("a.txt");
  MarkedSet set = panel->queries().markedSet();
  EXPECT_EQ(set.kind, MarkedSet::kArchive);
  EXPECT_EQ(set.archivePath, dir("outer.zip"));
  EXPECT_EQ(set.archiveChain, (std::vector<wxString>{"inner/nested.zip"}));
  EXPECT_EQ(set.directory, wxString());
  EXPECT_TRUE(set.capabilities.copyOut);
  EXPECT_FALSE(set.capabilities.remove);
  ASSERT_EQ(set.items.size(), 1u);
  EXPECT_EQ(set.items[0].name, "a.txt");

  ASSERT_TRUE(panel->model()->load("docs"));
  panel->listingView()->setModel(panel->model());
  putCursorOn("b.txt");
  set = panel->queries().markedSet();
  EXPECT_EQ(set.directory, "docs");
  ASSERT_EQ(set.items.size(), 1u);
  EXPECT_EQ(set.items[0].name, "b.txt");
  EXPECT_EQ(panel->archives().membersUnder("docs").size(), 1u);

  show(Source::Results);
  putCursorOn("found.txt");
  EXPECT_EQ(panel->queries().markedSet().kind, MarkedSet::kSearchResults);
}

// The hits of a search are files of this machine's disks wherever they lie: a directory hit
// marked with Insert is measured like a directory of a listing. Yet the hits stand in no one
// folder, so nothing can be dropped among them although their model takes new entries.
TEST_F(PanelQueriesTest, SearchHitsAreFilesOnDiskInAListingThatTakesNoDrops) {
  show(Source::Results);
  focusPanel();
  putCursorOn("deep");
  press(WXK_INSERT);
  const wxString measured = "1 selected, " + formatCount(3) + " bytes";
  EXPECT_TRUE(test::waitFor([&] { return panel->chrome().statusText() == measured; }))
      << panel->chrome().statusText();

  show(Source::Local);
  EXPECT_TRUE(panel->drops().accepts());
  panel->installSource(SourceKind::SearchResults, std::make_unique<LocalFileSystemModel>(dir()));
  ASSERT_TRUE(panel->model()->capabilities().acceptNew);
  EXPECT_FALSE(panel->drops().accepts());
}

TEST_F(PanelQueriesTest, CursorContentForLocalEntriesAndTheParentRow) {
  show(Source::Local);
  putCursorOn("..");
  ContentRef content = panel->queries().cursorContent();
  EXPECT_TRUE(content.valid && content.isParent);
  EXPECT_EQ(content.localPath, wxString::FromUTF8(tmp.path()).BeforeLast('/'));
  EXPECT_TRUE(content.facts.valid);
  EXPECT_TRUE(content.facts.isDirectory);

  putCursorOn("file.txt");
  content = panel->queries().cursorContent();
  EXPECT_EQ(content.localPath, dir("file.txt"));
  EXPECT_EQ(content.name, "file.txt");
  EXPECT_TRUE(content.archive.empty());
  EXPECT_EQ(content.facts.size, 3u);
  EXPECT_EQ(content.facts.typeText, "txt");
  EXPECT_NE(content.facts.modified, kUnknownTime);
  EXPECT_NE(content.facts.identity, 0u);
  EXPECT_TRUE(content.valid && !content.isDirectory && !content.isParent);

  // Search hits have paths of their own, but their parent row has no facts.
  show(Source::Results);
  putCursorOn("..");
  EXPECT_FALSE(panel->queries().entryFacts().valid);
  EXPECT_EQ(panel->queries().cursorContent().localPath, dir());
}

TEST_F(PanelQueriesTest, CursorContentOfANestedArchiveMember) {
  show(Source::NestedArchive);
  putCursorOn("..");
  EXPECT_FALSE(panel->queries().cursorContent().facts.valid)
      << "an archive's parent row has no facts";

  ASSERT_TRUE(panel->model()->load("docs"));
  panel->listingView()->setModel(panel->model());
  putCursorOn("b.txt");
  const ContentRef content = panel->queries().cursorContent();
  EXPECT_TRUE(content.valid);
  EXPECT_TRUE(content.localPath.empty());
  EXPECT_EQ(content.archive.location, nestedLocation(dir("outer.zip")));
  EXPECT_EQ(content.archive.memberPath, "docs/b.txt");
  EXPECT_EQ(content.name, "b.txt");
  EXPECT_FALSE(content.facts.valid);
  EXPECT_EQ(panel->queries().cursorArchiveMember(), content.archive);

  // A directory of the archive is no member to open.
  ASSERT_TRUE(panel->model()->load(""));
  panel->listingView()->setModel(panel->model());
  putCursorOn("docs");
  EXPECT_TRUE(panel->queries().cursorArchiveMember().empty());
  EXPECT_TRUE(panel->queries().cursorContent().archive.empty());
}

TEST_F(PanelQueriesTest, AContentPanelAnswersWithEmptyRecords) {
  show(Source::Local);
  putCursorOn("file.txt");
  ASSERT_TRUE(panel->setPresentation(Presentation::View));
  ASSERT_NE(panel->contentViews().shown(), nullptr);
  EXPECT_FALSE(panel->queries().cursorContent().valid);
  EXPECT_FALSE(panel->queries().entryFacts().valid);
  EXPECT_TRUE(panel->queries().cursorArchiveMember().empty());
  EXPECT_TRUE(panel->queries().selectedPaths().empty());
  EXPECT_EQ(panel->queries().focusedDirectory(), dir()) << "falls back to the shown location";
}

// What a content panel loads, and when: only at idle time, and only what differs from what it
// holds unless forced.
TEST_F(PanelQueriesTest, ContentPanelLoadsOnIdleOnlyWhatChanged) {
  show(Source::Local);
  putCursorOn("file.txt");
  const ContentRef file = panel->queries().cursorContent();
  putCursorOn("other.txt");
  const ContentRef other = panel->queries().cursorContent();
  ASSERT_TRUE(panel->setPresentation(Presentation::PlainView));
  std::vector<wxString>& loads = *contentViews.loads;

  auto idle = [&] {
    bool done = false;
    panel->CallAfter([&] { done = true; });
    ASSERT_TRUE(test::waitFor([&] { return done; }));
    test::pumpEvents();
  };

  panel->contentViews().showCursorContent(file, false);
  panel->contentViews().showCursorContent(other, false);
  EXPECT_TRUE(loads.empty()) << "nothing is drawn before the window idles";
  idle();
  EXPECT_EQ(loads, std::vector<wxString>{"entry " + dir("other.txt")});

  ContentRef renamed = other;
  renamed.name = "another name";
  panel->contentViews().showCursorContent(renamed, false);
  idle();
  EXPECT_EQ(loads.size(), 1u) << "the same content again loads nothing";

  panel->contentViews().showCursorContent(other, true);
  idle();
  EXPECT_EQ(loads.size(), 2u) << "a forced content always loads";

  panel->contentViews().showCursorContent(ContentRef(), false);
  idle();
  EXPECT_EQ(loads.back(), "path ") << "no entry clears the view";
}

// A content view is costly to make: the one a panel showed comes back when its presentation
// does, and only a new factory replaces it.
TEST_F(PanelQueriesTest, AContentViewIsKeptForItsPresentationUntilTheFactoryChanges) {
  ASSERT_TRUE(panel->setPresentation(Presentation::View));
  ASSERT_TRUE(panel->contentViews().shown());
  const wxWeakRef<wxWindow> quick = panel->contentViews().shown()->window();
  ASSERT_TRUE(panel->setPresentation(Presentation::List));
  EXPECT_FALSE(panel->contentViews().shown());
  ASSERT_TRUE(panel->setPresentation(Presentation::Hex));
  EXPECT_NE(panel->contentViews().shown()->window(), quick.get());
  ASSERT_TRUE(panel->setPresentation(Presentation::View));
  EXPECT_EQ(panel->contentViews().shown()->window(), quick.get());
  EXPECT_TRUE(quick->IsShown());

  test::RecordingContentViews others;
  others.attachTo(*panel);
  ASSERT_TRUE(panel->setPresentation(Presentation::List));
  ASSERT_TRUE(panel->setPresentation(Presentation::View));
  test::pumpEvents();
  EXPECT_FALSE(quick) << "the earlier factory's views are gone";
  panel->contentViews().showCursorContent(ContentRef::local(dir()), true);
  ASSERT_TRUE(test::waitFor([&] { return !others.loads->empty(); }));
  EXPECT_TRUE(contentViews.loads->empty());

  // Without a maker for it, a content presentation is refused and the panel keeps its own.
  panel->contentViews().setFactory(std::make_shared<ContentViewFactory>());
  ASSERT_TRUE(panel->setPresentation(Presentation::List));
  EXPECT_FALSE(panel->setPresentation(Presentation::Hex));
  EXPECT_EQ(panel->presentation(), Presentation::List);
}

}  // namespace
}  // namespace tsl
