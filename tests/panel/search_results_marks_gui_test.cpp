// A search's hits merged into the detailed list while it shows them: the marks and the cursor
// move with their hits as the results report where the new ones went, in the steps the
// results' place takes for each showing, without the view being told any name.
#include "core/preferences.h"
#include "core/text.h"
#include "search/search_results_model.h"
#include "views/file_list_view.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tsl {
namespace {

// The size is the length of the name. The path is built from name and not from entry, which is
// moved from in the same call.
std::vector<SearchHit> hitsNamed(const std::vector<std::string>& names) {
  std::vector<SearchHit> hits;
  for (const std::string& name : names) {
    FileEntry entry;
    entry.name = wxString::FromUTF8(name);
    entry.size = name.size();
    hits.emplace_back(std::move(entry), wxString::FromUTF8("/r/" + name));
  }
  return hits;
}

// Puts all the names into one block of one batch. The loop keeps the temporary vector alive, so
// its hits can be moved out.
HitBatch marksBatchOf(const std::vector<std::string>& names) {
  HitBatch batch;
  HitBlock& block = batch.blocks.emplace_back(names.size());
  for (SearchHit& hit : hitsNamed(names)) block.addWhole(std::move(hit));
  return batch;
}

class SearchResultsMarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "results", wxPoint(40, 40), wxSize(500, 300));
    view = new FileListView(frame, FontScope::Panels);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    // The size arrives with later events, so the tests start only once the list has room for rows.
    ASSERT_TRUE(test::waitFor([&] { return view->GetClientSize().GetHeight() > 50; }));
  }
  void TearDown() override {
    // The mode is shared by the whole program and the cases change it, so it is put back for later
    // tests.
    selectionMode = SelectionMode::System;
    // The view lets go of its model before the frame, which owns the view, is destroyed.
    view->setModel(nullptr);
    frame->Destroy();
    // A frame's Destroy puts the deletion off until events are handled.
    test::pumpEvents();
  }

  // One showing as the results' place makes it.
  void show(SearchResultsModel& results, std::vector<HitBatch> batches) {
    ListingView& listing = *view;
    // Both must agree before the merge: the marks are moved by row, which needs the old rows to
    // keep their order among themselves.
    ASSERT_TRUE(results.keepsRowOrder());
    ASSERT_TRUE(listing.movesMarksWithRows(&results));
    RowInsertions inserted;
    // One call merges the hits and fills inserted, which the next line needs to move the marks;
    // its result goes on to setGrownModel.
    const std::size_t unchanged = results.appendHitBatches(std::move(batches), &inserted);
    listing.moveMarks(inserted);
    listing.setGrownModel(&results, wxString(), unchanged);
  }

  // Reads the names through the marked rows, so a mark left on its old row number would show up
  // under another hit's name.
  std::set<std::string> marked() const {
    std::set<std::string> names;
    for (int row = 0; row < view->count(); ++row)
      if (view->isMarked(row)) names.insert(toUtf8(view->name(row)));
    return names;
  }

  wxFrame* frame = nullptr;
  FileListView* view = nullptr;
};

// Marks on several hits and the cursor on one, then batches merged in above, between and below
// them, one at a time or gathered, in either order of the list.
TEST_F(SearchResultsMarksTest, MarksAndCursorStayOnTheirHitsAsBatchesAreMergedIn) {
  // The gaps in the alphabet leave room for hits above, between and below these.
  const std::vector<std::string> first = {"d", "h", "m", "s", "w"};
  const struct {
    const char* what;
    bool descending;
    SelectionMode mode;
    std::vector<std::vector<std::string>> batches;
    std::set<std::string> marks;
    const char* cursor;
  } cases[] = {
      {"above all", false, SelectionMode::Classic, {{"a", "b", "c"}}, {"d", "m", "w"}, "h"},
      {"below all", false, SelectionMode::Classic, {{"x", "y", "z"}}, {"d", "s"}, "w"},
      {"between each", false, SelectionMode::Classic, {{"e", "i", "n", "t"}}, {"h", "s"}, "m"},
      {"runs between",
       false,
       SelectionMode::Classic,
       {{"e", "f", "g", "p", "q"}},
       {"d", "h", "w"},
       "s"},
      {"around and among",
       false,
       SelectionMode::Classic,
       {{"a", "k", "z"}, {"b", "n", "o"}, {"c", "x"}},
       {"d", "m", "s", "w"},
       "d"},
      {"descending", true, SelectionMode::Classic, {{"a", "k", "z"}, {"e", "y"}}, {"h", "s"}, "m"},
      {"cursor is the selection", false, SelectionMode::System, {{"a", "e", "z"}}, {"m"}, "m"},
      {"cursor on ..", false, SelectionMode::Classic, {{"a", "k"}}, {"h"}, ".."},
  };
  for (const auto& c : cases) {
    // Gathered hands all batches over in one showing, otherwise each has its own: "around and
    // among" takes one showing or three, with the same end.
    for (const bool gathered : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (gathered ? ", gathered" : ", one by one"));
      selectionMode = c.mode;
      view->setSortKey(SortKey{0, !c.descending});
      SearchResultsModel results("/r");
      results.appendHits(hitsNamed(first));
      view->setModel(&results);
      view->setCursorIndex(results.rowOfName(wxString::FromUTF8(c.cursor)));
      // In the system mode the cursor move above has already selected its row, so that case
      // expects its cursor "m" as the only mark.
      if (c.mode == SelectionMode::Classic) {
        std::unordered_set<wxString> names;
        for (const std::string& name : c.marks) names.insert(wxString::FromUTF8(name));
        view->markNames(names);
      }
      // Confirms the starting marks, so that the comparison after the merge tells something.
      ASSERT_EQ(marked(), c.marks);

      std::vector<HitBatch> batches;
      for (const auto& names : c.batches) {
        batches.push_back(marksBatchOf(names));
        // The exchange leaves batches empty for the next round, so no batch is shown twice.
        if (!gathered) show(results, std::exchange(batches, {}));
      }
      if (gathered) show(results, std::move(batches));

      std::size_t hits = first.size();
      for (const auto& names : c.batches) hits += names.size();
      // The extra row is "..": in "above all", 5 hits and 3 new ones make 9 rows.
      ASSERT_EQ(static_cast<std::size_t>(view->count()), hits + 1);
      EXPECT_EQ(marked(), c.marks);
      // The cursor is compared by name because its row may change: in "above all", "h" ends three
      // rows further down.
      EXPECT_EQ(toUtf8(view->cursorEntry().name), c.cursor);
      // The results end with this round, so the view must drop them first.
      view->setModel(nullptr);
    }
  }
}

}  // namespace
}  // namespace tsl
