/*
 * Drives the MarkSelection logic without a window: FakeView answers its row questions from an
 * in-memory FakeModel, and the tests compare the marks, cursor, summaries and styles that come
 * out. MarkStateTest gives the tests the same six rows, ".." at 0 to "e" at 5, so the bare row
 * numbers in the expectations refer to that list unless a test builds its own. The selection mode
 * and the workload switch are globals that the marking code reads at run time, so the fixture puts
 * them back after a test. When rows are added, removed or reordered behind the view's back, the
 * test must then call resetMarks, rowsRemoved or restoreMarks, because marks belong to row
 * positions until one of these brings them into line.
 */
#include "views/mark_selection.h"

#include "core/format_size.h"
#include "core/preferences.h"
#include "ui/colours.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tsl {
namespace {

// The fakes recognise the parent row by the isParent flag, not by its name, so both are set here.
FileEntry parentEntry() {
  FileEntry e;
  e.name = "..";
  e.isParent = true;
  e.isDirectory = true;
  return e;
}

FileEntry file(const char* name, std::uint64_t size) {
  FileEntry e;
  e.name = name;
  e.size = size;
  return e;
}

// The size is left unset on purpose: a directory's bytes count as unknown until a measurement
// arrives, which is what puts the "+" into the summaries.
FileEntry dir(const char* name) {
  FileEntry e;
  e.name = name;
  e.isDirectory = true;
  return e;
}

// Rows in the order given; sorting by name puts ".." first and the rest by name.
class FakeModel : public FileSystemModel {
 public:
  std::vector<FileEntry> rows;
  wxString location = "/data";
  bool withPaths = true;

  bool load(const wxString&) override { return true; }
  const wxString& path() const override { return location; }
  size_t rowCount() const override { return rows.size(); }
  // The column is ignored. The parent test comes before the direction is looked at, so ".." stays
  // at row 0 in a descending sort too.
  void setSort(int, bool ascending) override {
    std::stable_sort(rows.begin(), rows.end(), [&](const FileEntry& a, const FileEntry& b) {
      if (a.isParent != b.isParent) return a.isParent;
      return ascending ? a.name < b.name : b.name < a.name;
    });
  }
  // Unlike fullPath, this does no range check, so the row must be below rowCount().
  const FileEntry& entry(size_t row) const override { return rows[row]; }
  ModelCapabilities capabilities() const override { return {true, true, false, false, true}; }
  // An empty string means "no path". The parent row and rows past the end give it, and so does the
  // whole listing once withPaths is off, which is how a test imitates archive members.
  wxString fullPath(size_t row) const override {
    if (!withPaths || row >= rows.size() || rows[row].isParent) return {};
    return location + "/" + rows[row].name;
  }
  wxString enterPath(size_t) const override { return location; }
  wxString parentPath() const override { return "/"; }
};

// The row questions answered from the model, and a record of what the state asked the view.
class FakeView : public MarkSelection {
 public:
  FakeModel data;
  int cursorRow = -1;
  int cursorChanges = 0;
  // Counts name lookups so that a test can bound how many rows a restore reads. It is mutable
  // because name() is const.
  mutable int namesAsked = 0;
  // One (user, moved) pair for each marksChanged call, in call order, so back() is the latest
  // notification.
  std::vector<std::pair<bool, bool>> changes;

  int count() const override { return static_cast<int>(data.rows.size()); }
  bool isParentRow(int r) const override { return r >= 0 && r < count() && data.rows[r].isParent; }
  // The function returns a reference, so the answer for an out-of-range row, such as a cursor of
  // -1, has to be a string that outlives the call. The lookup is counted even then.
  const wxString& name(int r) const override {
    static const wxString none;
    ++namesAsked;
    return r >= 0 && r < count() ? data.rows[r].name : none;
  }
  bool isDirectory(int r) const override {
    return r >= 0 && r < count() && data.rows[r].isDirectory;
  }
  std::int64_t size(int r) const override {
    return r >= 0 && r < count() ? static_cast<std::int64_t>(data.rows[r].size) : 0;
  }
  wxString path(int r) const override { return data.fullPath(r); }
  int cursor() const override { return cursorRow; }
  void setCursor(int row) override { cursorRow = row; }
  // The interface asks for a mutable model from a const method, hence the cast. The pointer refers
  // to the member and is valid only as long as this view.
  FileSystemModel* model() const override { return const_cast<FakeModel*>(&data); }
  void cursorChanged() override { ++cursorChanges; }
  void marksChanged(bool user, bool moved) override { changes.emplace_back(user, moved); }

  // Walks the rows upwards, so expected lists are written in ascending row order whatever order
  // the marks were made in.
  std::vector<int> marked() const {
    std::vector<int> rows;
    for (int r = 0; r < count(); ++r)
      if (isMarked(r)) rows.push_back(r);
    return rows;
  }
};

class MarkStateTest : public ::testing::Test {
 protected:
  // Fixes the separators first, so that "2,100" in the expected summaries does not depend on the
  // machine's locale. The mode and the rows must both be in place before resetMarks, since the
  // starting marks depend on them.
  void SetUp() override {
    setLocaleSeparators(',', '.');
    selectionMode = SelectionMode::System;
    // ".." then a 100-byte file, a directory, files of 2000 and 5 bytes, and one more file.
    view.data.rows = {parentEntry(),       file("a.txt", 100), dir("bin"),
                      file("c.dat", 2000), file("d", 5),       file("e", 7)};
    view.resetMarks();
  }
  // These are globals, so a test that left Classic or a switched-off workload setting behind would
  // change the tests that run after it.
  void TearDown() override {
    selectionMode = SelectionMode::System;
    optimizeWorkload = true;
  }
  // The mode is set before the reset because a reset in the system mode may mark the first row,
  // while one in the classic mode leaves nothing marked.
  void classic() {
    selectionMode = SelectionMode::Classic;
    view.resetMarks();
  }
  FakeView view;
};

TEST_F(MarkStateTest, SystemModeStartsOnTheParentRowWithNothingMarked) {
  EXPECT_EQ(view.cursor(), 0);
  EXPECT_TRUE(view.marked().empty());
  EXPECT_EQ(view.statusText(), "..");

  // Without a parent row the first row is the selection at once.
  view.data.rows.erase(view.data.rows.begin());
  view.resetMarks();
  EXPECT_EQ(view.marked(), std::vector<int>{0});
  EXPECT_EQ(view.statusText(), "a.txt") << "one marked row never makes a summary";

  // An empty listing has no row to stand on, so the cursor becomes -1 and the status text is empty
  // rather than a stale name.
  view.data.rows.clear();
  view.resetMarks();
  EXPECT_EQ(view.cursor(), -1);
  EXPECT_EQ(view.statusText(), "");
}

// The second argument of moveCursor extends a range as Shift does, and the third moves the cursor
// without touching the marks as Alt does.
TEST_F(MarkStateTest, PlainMovesSelectTheCursorRowAndAltMovesKeepTheMarks) {
  view.moveCursor(2, false, false);
  EXPECT_EQ(view.marked(), std::vector<int>{2});
  EXPECT_EQ(view.statusText(), "bin/");
  EXPECT_EQ(view.changes.back(), std::make_pair(false, true));

  view.moveCursor(4, false, true);  // Alt+Down
  EXPECT_EQ(view.cursor(), 4);
  EXPECT_EQ(view.marked(), std::vector<int>{2});

  // Row 99 is clamped to the last row, 5. The Alt move before it left the anchor on row 2, so the
  // range is 2 to 5 and not 4 to 5.
  view.moveCursor(99, true, false);  // Shift+End extends from the anchor at "bin"
  EXPECT_EQ(view.marked(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(view.changes.back(), std::make_pair(true, true));

  // Row -5 is clamped to 0, so the range runs from 0 to 2 and rows 3 to 5 are released. Row 0 is
  // the parent and drops out, which leaves 1 and 2.
  view.moveCursor(-5, true, false);  // Shift+Home: the range flips over the anchor
  EXPECT_EQ(view.marked(), (std::vector<int>{1, 2})) << "the parent row is never marked";
}

// Row 5 is marked before the anchor is set on row 2, so it survives both Shift moves: 2 to 4 plus
// 5, then 2 to 3 plus 5. Row 4 was not marked at the anchor, so the shrinking range lets it go.
TEST_F(MarkStateTest, ClassicShiftAddsToTheMarksThatExistedAtTheLastPlainMove) {
  classic();
  view.toggleMark(5);
  view.moveCursor(2, false, true);  // plain move in the classic mode: anchor only
  view.moveCursor(4, true, false);
  EXPECT_EQ(view.marked(), (std::vector<int>{2, 3, 4, 5}));
  view.moveCursor(3, true, false);
  EXPECT_EQ(view.marked(), (std::vector<int>{2, 3, 5})) << "shrinking releases row 4 only";
  view.moveCursor(4, false, true);
  EXPECT_EQ(view.marked(), (std::vector<int>{2, 3, 5})) << "moving keeps classic marks";
}

TEST_F(MarkStateTest, SummaryCountsBytesAndMarksUnknownDirectorySizes) {
  classic();
  view.toggleMark(1);
  EXPECT_EQ(view.selectionSummary(), "1 selected, 100 bytes") << "one mark counts in classic";
  view.toggleMark(3);
  // The two files give 100 + 2000 = 2,100 bytes. The directory adds to the count but has no size
  // yet, so the total is only a lower bound and gets a "+".
  view.toggleMark(2);
  EXPECT_EQ(view.selectionSummary(), "3 selected, 2,100+ bytes");

  // The measured 10,000 bytes join the 2,100 of the files, and a complete measurement removes the
  // "+". The same figures flagged as incomplete keep the total of 12,100 but bring the "+" back.
  view.setMeasuredSize("/data/bin", DirTotals{4, 1, 10000}, true, nullptr);
  EXPECT_EQ(view.selectionSummary(), "3 selected, 12,100 bytes");
  view.setMeasuredSize("/data/bin", DirTotals{4, 1, 10000}, false, nullptr);
  EXPECT_EQ(view.selectionSummary(), "3 selected, 12,100+ bytes") << "incomplete measurement";
}

TEST_F(MarkStateTest, UnmarkingAnUnknownSizeRecountsInsteadOfSubtracting) {
  classic();
  view.toggleMark(1);
  EXPECT_EQ(view.selectionSummary(), "1 selected, 100 bytes");
  view.toggleMark(2);  // a directory without a size
  // Unmarking the directory must take the "+" away again. That cannot be done by subtracting bytes
  // from a running total, as the directory never had a known number to subtract.
  view.toggleMark(2);
  EXPECT_EQ(view.selectionSummary(), "1 selected, 100 bytes");
  view.toggleMark(1);
  EXPECT_EQ(view.selectionSummary(), "");
  view.toggleMark(0);
  EXPECT_TRUE(view.marked().empty()) << "the parent row cannot be toggled";
}

TEST_F(MarkStateTest, SwitchingModesKeepsOnlySelectionsTheUserBuilt) {
  view.moveCursor(3, false, false);
  selectionMode = SelectionMode::Classic;
  // Changing the global alone does not touch the marks; resyncMarks applies the rules of the new
  // mode to them. Here row 3 was marked just by the cursor landing on it, so the classic mode
  // drops it.
  view.resyncMarks();
  EXPECT_TRUE(view.marked().empty()) << "the lone mark was only the cursor";

  selectionMode = SelectionMode::System;
  view.resyncMarks();
  EXPECT_EQ(view.marked(), std::vector<int>{3}) << "the system mode selects the cursor row";

  // The Shift move turns the cursor's mark into a range from 3 to 4 that the user built, and this
  // one survives the switch to the classic mode.
  view.moveCursor(4, true, false);
  selectionMode = SelectionMode::Classic;
  view.resyncMarks();
  EXPECT_EQ(view.marked(), (std::vector<int>{3, 4}));
}

TEST_F(MarkStateTest, EscapeClearsOnlyWhatTheModeCountsAsASelection) {
  view.moveCursor(3, false, false);
  // The return value says whether there was something to clear, so a caller can tell an Escape
  // that did nothing from one that was used up.
  EXPECT_FALSE(view.clearMarks()) << "the cursor row alone is no selection to clear";
  view.moveCursor(5, true, false);
  EXPECT_TRUE(view.clearMarks());
  EXPECT_EQ(view.marked(), std::vector<int>{5}) << "the system mode keeps the cursor row";

  classic();
  EXPECT_FALSE(view.clearMarks());
  // One mark is enough here: in the classic mode a mark never comes from the cursor alone, so it
  // counts as a selection.
  view.toggleMark(4);
  EXPECT_TRUE(view.clearMarks());
  EXPECT_TRUE(view.marked().empty());
}

TEST_F(MarkStateTest, ClicksExtendToggleAndRightClicksKeepAMultiSelection) {
  view.clickRow(2, false, false);
  view.clickRow(4, true, false);
  EXPECT_EQ(view.marked(), (std::vector<int>{2, 3, 4}));
  // The third argument toggles a single row as Ctrl does. It takes row 3 out of the range and also
  // moves the anchor there, so a later Shift click would extend from 3.
  view.clickRow(3, false, true);
  EXPECT_EQ(view.marked(), (std::vector<int>{2, 4}));
  EXPECT_EQ(view.anchor(), 3);

  view.rightClickRow(4);
  EXPECT_EQ(view.marked(), (std::vector<int>{2, 4})) << "a right click on a marked row";
  // Row 5 is outside the selection, so the right click replaces the marks and takes the cursor
  // along. A menu command then acts on the row under the pointer.
  view.rightClickRow(5);
  EXPECT_EQ(view.marked(), std::vector<int>{5}) << "an unmarked row becomes the selection";
  EXPECT_EQ(view.cursor(), 5);
}

TEST_F(MarkStateTest, MarkedTextNeedsExactlyOneTarget) {
  view.moveCursor(3, false, false);
  // The first argument picks the text: 0 gives the name, 1 the full path and 2 the directory that
  // holds the row.
  EXPECT_EQ(view.markedText(0, false), "c.dat");
  EXPECT_EQ(view.markedText(1, true), "/data/c.dat");
  EXPECT_EQ(view.markedText(2, true), "/data");
  view.moveCursor(4, true, false);
  EXPECT_EQ(view.markedText(0, false), "") << "two marked rows copy nothing";
  view.moveCursor(0, false, false);
  EXPECT_EQ(view.markedText(0, false), "") << "the parent row has nothing to copy";
}

TEST_F(MarkStateTest, RemovedRowsTakeTheirMarksAlongAndTheCursorFollows) {
  classic();
  view.toggleMark(1);
  view.toggleMark(5);
  // Sets the cursor field directly, past the selection logic, so the marks on 1 and 5 stay as they
  // are.
  view.setCursor(3);
  // The higher row is erased first so that index 2 still means the same row afterwards.
  view.data.rows.erase(view.data.rows.begin() + 3);
  view.data.rows.erase(view.data.rows.begin() + 2);
  // The indices passed are those from before the removal. Two removed rows lay above old row 5, so
  // its mark moves to 3. The cursor's own row 3 went, as did row 2 above it, so it lands on 2,
  // where old row 4 now is.
  view.rowsRemoved({2, 3});
  EXPECT_EQ(view.cursor(), 2) << "the row that took its place";
  EXPECT_EQ(view.marked(), (std::vector<int>{1, 3}));

  selectionMode = SelectionMode::System;
  view.setCursor(3);
  view.data.rows.pop_back();
  // Old row 3 was the last one, so no row moves up into its place and the cursor steps back to 2.
  // The expected marks hold just that row: the earlier mark on row 1 is not kept.
  view.rowsRemoved({3});
  EXPECT_EQ(view.cursor(), 2) << "the last row";
  EXPECT_EQ(view.marked(), std::vector<int>{2}) << "the system mode selects the new cursor row";
}

TEST_F(MarkStateTest, RestoreAfterResortKeepsNamesAndFallsBackToTheOldIndex) {
  view.moveCursor(3, false, false);
  view.moveCursor(4, true, false);
  MarkSnapshot snapshot = view.captureMarks();
  EXPECT_EQ(snapshot.cursorName, "d");
  // Descending order gives "..", e, d, c.dat, bin, a.txt. The marked names d and c.dat move from
  // rows 4 and 3 to rows 2 and 3, so restoring by index would mark the wrong files.
  view.data.setSort(0, false);
  view.restoreMarks(snapshot);
  EXPECT_EQ(view.name(view.cursor()), "d");
  std::vector<wxString> names;
  for (int r : view.marked()) names.push_back(view.name(r));
  EXPECT_EQ(names, (std::vector<wxString>{"d", "c.dat"}));

  snapshot = view.captureMarks();
  // With d gone, index 2 holds c.dat. It was marked by name as well, so the cursor and the one
  // remaining mark meet on the same row.
  view.data.rows.erase(view.data.rows.begin() + view.cursor());
  view.restoreMarks(snapshot);
  EXPECT_EQ(view.cursor(), 2) << "the old index when the name went";
  EXPECT_EQ(view.marked(), std::vector<int>{2});
}

// A relist or a batch of changes puts cursor and marks back on the same names, whether a few
// or many are marked; with no mark but the cursor's own, no row past the cursor is looked at,
// which keeps a huge listing's update as cheap as the cursor's place.
TEST_F(MarkStateTest, RestoreAfterABatchFindsTheSameNamesAndStopsAtTheCursorWhenItCan) {
  struct Case {
    const char* what;
    SelectionMode mode;
    std::vector<int> marks;  // toggled after the cursor went to row 30
  };
  std::vector<int> many;
  // Gives rows 3, 7 and so on up to 119, which is 30 marks. Row 30, where the cursor goes, is not
  // among them.
  for (int r = 3; r < 120; r += 4) many.push_back(r);
  const Case cases[] = {{"system, the cursor's own mark", SelectionMode::System, {}},
                        {"classic, nothing marked", SelectionMode::Classic, {}},
                        {"three marked", SelectionMode::Classic, {5, 40, 41}},
                        {"many marked", SelectionMode::Classic, many},
                        {"system, a selection", SelectionMode::System, many}};
  for (const Case& c : cases) {
    selectionMode = c.mode;
    view.data.rows = {parentEntry()};
    // The zero padding makes the order by name equal the numeric order. Row 0 is "..", so file
    // number i sits in row i + 1 and the cursor row 30 is f029.
    for (int i = 0; i < 200; ++i)
      view.data.rows.push_back(file(fmt::format("f{:03d}", i).c_str(), i));
    view.resetMarks();
    view.setCursorIndex(30);
    for (const int r : c.marks) view.toggleMark(r);
    std::vector<wxString> before;
    for (const int r : view.marked()) before.push_back(view.name(r));
    const MarkSnapshot snapshot = view.captureMarks();

    // Every third unmarked row goes, new names come, and the order turns round.
    std::vector<FileEntry> rows;
    // Marked rows and the cursor row are kept, so each name in the snapshot can be found again and
    // the two name lists must match in full.
    for (int r = 0; r < view.count(); ++r)
      if (r % 3 != 1 || r == 30 || view.isMarked(r)) rows.push_back(view.data.rows[r]);
    for (int i = 0; i < 50; ++i) rows.push_back(file(fmt::format("g{:03d}", i).c_str(), 1));
    view.data.rows = std::move(rows);
    view.data.setSort(0, false);
    // Reset right before the restore and read right after it, because the test's own calls to
    // name() are counted too.
    view.namesAsked = 0;
    view.restoreMarks(snapshot);
    const int asked = view.namesAsked;

    EXPECT_EQ(view.name(view.cursor()), "f029") << c.what;
    std::vector<wxString> after;
    for (const int r : view.marked()) after.push_back(view.name(r));
    // The listing was turned round, so the same names come back in reverse. Sorting both lists
    // compares the sets alone.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << c.what;
    // Rows 0 up to and including the cursor make cursor + 1 lookups. Without marks the new listing
    // has 184 rows and f029 is in row 164, so a restore that read the whole list would exceed the
    // limit of 165.
    if (c.marks.empty()) {
      EXPECT_LE(asked, view.cursor() + 1) << c.what;
    }
  }
}

TEST_F(MarkStateTest, InvertAndMatchingNeverTouchTheParentRow) {
  // Nothing is marked at the start, so the invert marks rows 1 to 5 and returns that count. The
  // bytes are 100 + 2000 + 5 + 7 = 2,112, with a "+" for the unmeasured directory.
  EXPECT_EQ(view.invertMarks(), 5);
  EXPECT_EQ(view.marked(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(view.selectionSummary(), "5 selected, 2,112+ bytes");
  auto dotted = [](const wxString& n) { return n.Contains("."); };
  EXPECT_EQ(view.countMatching(dotted), 2) << "\"..\" is not counted";
  EXPECT_EQ(view.markMatching(dotted, false), 2);
  EXPECT_EQ(view.marked(), (std::vector<int>{2, 4, 5}));
  // markNames replaces the marks instead of adding to them: rows 2 and 4 are dropped, a.txt and e
  // are marked, and ".." is passed over although it is in the list.
  view.markNames({"a.txt", "..", "e"});
  EXPECT_EQ(view.marked(), (std::vector<int>{1, 5}));
}

// Rows: ".." 0, a.txt 1, bin 2, c.dat 3, d 4, e 5. The system mode marks the cursor row only
// because the cursor is there: a mask, an unmask or an invert works on the user's own marks, so
// a file the mask did not match is never handed on to the command that follows.
TEST_F(MarkStateTest, MasksAndInvertLeaveOutTheMarkTheCursorAlonePut) {
  auto dotted = [](const wxString& n) { return n.Contains("."); };
  // Each case runs `before` to build the starting state, then `change` as the operation under
  // test, and lists the rows that must be marked afterwards.
  struct Case {
    const char* what;
    bool classicMode;
    std::function<void(FakeView&)> before;
    std::function<void(FakeView&)> change;
    std::vector<int> marked;
  };
  // A plain move, so the mark on row 4 belongs to the cursor. A mask must drop it and give 1 and
  // 3, while an invert treats row 4 as unmarked and therefore marks it.
  const auto onD = [](FakeView& v) { v.moveCursor(4, false, false); };
  const auto mark = [&](FakeView& v) { v.markMatching(dotted, true); };
  const Case cases[] = {
      {"mask, cursor on a row it does not match", false, onD, mark, {1, 3}},
      {"mask, cursor on a row it matches",
       false,
       [](FakeView& v) { v.moveCursor(1, false, false); },
       mark,
       {1, 3}},
      {"unmask", false, onD, [&](FakeView& v) { v.markMatching(dotted, false); }, {}},
      {"invert", false, onD, [](FakeView& v) { v.invertMarks(); }, {1, 2, 3, 4, 5}},
      {"the first row of a listing without \"..\"",
       false,
       [](FakeView& v) {
         v.data.rows.erase(v.data.rows.begin());
         v.resetMarks();
       },
       [](FakeView& v) { v.markMatching([](const wxString& n) { return n == "c.dat"; }, true); },
       {2}},
      {"after Alt moved the cursor on",
       false,
       [&](FakeView& v) {
         onD(v);
         // The mark stays on row 4 while the cursor goes to 5. It still counts as the cursor's
         // mark even though the cursor has left it.
         v.moveCursor(5, false, true);
       },
       mark,
       {1, 3}},
      {"after a relist",
       false,
       [&](FakeView& v) {
         onD(v);
         // The snapshot has to carry the fact that the mark came from the cursor. The two sorts
         // end in the original order, so the row numbers in the expectation still hold.
         const MarkSnapshot snapshot = v.captureMarks();
         v.data.setSort(0, false);
         v.data.setSort(0, true);
         v.restoreMarks(snapshot);
       },
       mark,
       {1, 3}},
      {"the row that took a removed cursor row's place",
       false,
       [&](FakeView& v) {
         onD(v);
         v.data.rows.erase(v.data.rows.begin() + 4);
         v.rowsRemoved({4});  // e, now row 4, is the cursor and the selection
       },
       mark,
       {1, 3}},
      {"Space twice on the cursor row: the user's own mark",
       false,
       [&](FakeView& v) {
         onD(v);
         // The first toggle removes the cursor's mark and the second sets one made by the user.
         // The row looks the same as before, but the mask must now keep it.
         v.toggleMark(4);
         v.toggleMark(4);
       },
       mark,
       {1, 3, 4}},
      {"a range the user built over the cursor row",
       false,
       [&](FakeView& v) {
         // Extending from 3 to 4 makes both rows the user's, including row 3, which began as a
         // cursor mark. The mask then adds row 5.
         v.moveCursor(3, false, false);
         v.moveCursor(4, true, false);
       },
       [](FakeView& v) { v.markMatching([](const wxString& n) { return n == "e"; }, true); },
       {3, 4, 5}},
      {"classic: a marked cursor row", true, [](FakeView& v) { v.toggleMark(4); }, mark, {1, 3, 4}},
      {"classic: invert",
       true,
       [](FakeView& v) { v.toggleMark(4); },
       [](FakeView& v) { v.invertMarks(); },
       {1, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    // A fresh view for each case, so no anchor, mark or origin of a mark carries over. The rows
    // are copied, as some cases erase from them.
    FakeView v;
    selectionMode = c.classicMode ? SelectionMode::Classic : SelectionMode::System;
    v.data.rows = view.data.rows;
    v.resetMarks();
    c.before(v);
    c.change(v);
    EXPECT_EQ(v.marked(), c.marked) << c.what;
    const MarkedSet set = v.markedSet();
    // When the operation leaves nothing marked, as the unmask case does, markedSet falls back to
    // the cursor row and says so. Its item count is then not the number of marks, hence the
    // condition below.
    EXPECT_EQ(set.fromCursor, c.marked.empty()) << c.what;
    if (!c.marked.empty()) {
      EXPECT_EQ(set.items.size(), c.marked.size()) << c.what;
    }
  }
}

TEST_F(MarkStateTest, DirectoriesToMeasureStartNearTheCursorAndSkipMeasuredOnes) {
  view.data.rows = {parentEntry(), dir("d1"), dir("d2"), file("f", 1), dir("d4"), dir("d5")};
  view.resetMarks();
  view.invertMarks();
  view.setCursor(4);
  // The order is by distance from cursor row 4: d4 itself, then d5, then d2 and d1 above. Row 3 is
  // marked too but is a file, so there is nothing to measure.
  EXPECT_EQ(view.directoriesToMeasure(),
            (std::vector<wxString>{"/data/d4", "/data/d5", "/data/d2", "/data/d1"}));
  view.setMeasuredSize("/data/d4", DirTotals{1, 0, 3}, true, nullptr);
  EXPECT_EQ(view.directoriesToMeasure().front(), "/data/d5");
  view.forgetMeasuredSize("/data/d4");
  EXPECT_EQ(view.directoriesToMeasure().front(), "/data/d4");

  view.setMeasuredSize("/data/gone", DirTotals{}, true, nullptr);
  view.setMeasuredSize("/data/d1", DirTotals{}, true, nullptr);
  // The path "/data/gone" has no row in the listing, so its size is dropped. The size of d4 was
  // already forgotten, which leaves d1 alone.
  view.pruneMeasuredSizes();
  EXPECT_EQ(view.measured().size(), 1u);
  EXPECT_EQ(view.measured().begin()->first, "/data/d1");
}

TEST_F(MarkStateTest, DirectoriesToMeasureTakeTheRowAfterTheCursorBeforeTheRowAbove) {
  view.data.rows = {parentEntry(), dir("a"), dir("b"), dir("c"), dir("d"), dir("e")};
  view.resetMarks();
  view.invertMarks();
  // With the cursor on row 3 the distances tie in pairs, and the lower row on the screen wins each
  // tie: 3, 4, 2, 5, 1.
  view.setCursor(3);
  EXPECT_EQ(view.directoriesToMeasure(),
            (std::vector<wxString>{"/data/c", "/data/d", "/data/b", "/data/e", "/data/a"}));
}

TEST_F(MarkStateTest, MarkedSetTakesTheCursorRowOnlyWhenNothingIsMarked) {
  classic();
  view.setCursor(3);
  MarkedSet set = view.markedSet();
  ASSERT_EQ(set.items.size(), 1u);
  EXPECT_TRUE(set.fromCursor);
  EXPECT_EQ(set.items[0].path, "/data/c.dat");
  EXPECT_EQ(set.items[0].size, 2000u);
  EXPECT_EQ(set.directory, "/data");

  // The pointer is compared by identity further down, to show that the same records are handed on
  // and not rebuilt.
  auto records = std::make_shared<WalkRecords>();
  view.setMeasuredSize("/data/bin", DirTotals{3, 1, 42}, true, records);
  view.toggleMark(2);
  view.toggleMark(4);
  set = view.markedSet();
  ASSERT_EQ(set.items.size(), 2u);
  EXPECT_FALSE(set.fromCursor);
  EXPECT_TRUE(set.items[0].isDirectory);
  EXPECT_TRUE(set.items[0].sizeKnown);
  EXPECT_EQ(set.items[0].measuredBytes, 42u);
  ASSERT_TRUE(set.items[0].measurement);
  EXPECT_EQ(set.items[0].measurement->records, records) << "a fresh walk is handed on";

  // With the workload switch off the item no longer carries its measurement, so whoever takes the
  // set has no earlier walk to reuse.
  optimizeWorkload = false;
  EXPECT_FALSE(view.markedSet().items[0].measurement);

  // Toggling both rows again removes their marks. The fallback is then the cursor row, and as that
  // is the parent the set stays empty.
  view.setCursor(0);
  view.toggleMark(2);
  view.toggleMark(4);
  EXPECT_TRUE(view.markedSet().items.empty()) << "the parent row is never an item";
}

TEST_F(MarkStateTest, ActionTargetsNeedAPath) {
  classic();
  view.setCursor(0);
  EXPECT_FALSE(view.hasActionTarget(true));
  EXPECT_FALSE(view.hasSelection());
  view.setCursor(1);
  EXPECT_TRUE(view.hasActionTarget(true));
  // The argument of hasActionTarget says whether a path is required. For the bare cursor row this
  // matters, but once a row is marked a path is needed in both cases, so the mark on row 3 turns
  // even the lenient answer to false.
  view.data.withPaths = false;
  EXPECT_FALSE(view.hasActionTarget(true)) << "an archive member has no path";
  EXPECT_TRUE(view.hasActionTarget(false));
  view.toggleMark(3);
  EXPECT_FALSE(view.hasActionTarget(false)) << "a marked row without a path";
  EXPECT_TRUE(view.hasSelection());
}

// The answers the kept count gives, against a look at every row.
::testing::AssertionResult answersAsAScanWould(const FakeView& view) {
  int marked = 0;
  bool markedWithPath = false;
  for (int r = 0; r < view.count(); ++r) {
    if (!view.isMarked(r) || view.isParentRow(r)) continue;
    ++marked;
    markedWithPath = markedWithPath || !view.path(r).empty();
  }
  const int c = view.cursor();
  const bool cursorRow = c >= 0 && c < view.count() && !view.isParentRow(c);
  const bool selection = marked > 0 || cursorRow;
  // Marks take precedence: once a row is marked, the cursor row no longer matters, even if it has
  // a path and the marked rows have none.
  const bool target = marked > 0 ? markedWithPath : cursorRow && !view.path(c).empty();
  const bool anyTarget = marked > 0 ? markedWithPath : cursorRow;
  const wxString summary = view.selectionSummary();
  // The summary begins with the count, so "12 selected, 300 bytes" yields "12".
  const wxString counted = summary.BeforeFirst(' ');
  // In the system mode a single mark makes no summary, so below two marks the text must be empty.
  // In the classic mode one mark is enough.
  const int threshold = MarkSelection::classicMode() ? 1 : 2;
  if (view.hasSelection() != selection || view.hasActionTarget(true) != target ||
      view.hasActionTarget(false) != anyTarget ||
      (marked >= threshold ? counted != wxString::Format("%d", marked) : !summary.empty())) {
    return ::testing::AssertionFailure()
           << marked << " marked, cursor " << c << ": selection " << view.hasSelection()
           << ", target " << view.hasActionTarget(true) << "/" << view.hasActionTarget(false)
           << ", summary \"" << summary.utf8_string() << "\"";
  }
  return ::testing::AssertionSuccess();
}

// Compares after each kind of change, since a count kept up to date step by step can drift at one
// operation and stay wrong from there on.
TEST_F(MarkStateTest, TheKeptCountAnswersAsAScanOfEveryRowWould) {
  for (const SelectionMode mode : {SelectionMode::Classic, SelectionMode::System}) {
    selectionMode = mode;
    view.data.rows = {parentEntry(), dir("bin")};
    for (int i = 0; i < 40; ++i)
      view.data.rows.push_back(file(("f" + std::to_string(i)).c_str(), i));
    view.resetMarks();
    const std::string in = mode == SelectionMode::Classic ? "classic: " : "system: ";
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "start";
    view.toggleMark(3);
    view.toggleMark(9);
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "marked";
    view.toggleMark(3);
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "unmarked";
    view.moveCursor(20, true, false);
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "range";
    view.invertMarks();
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "inverted";
    view.markMatching([](const wxString& name) { return name.StartsWith("f1"); }, false);
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "unmarked by mask";
    view.markMatching([](const wxString& name) { return name.EndsWith("7"); }, true);
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "marked by mask";

    // A relist: rows gone, rows added, marks and cursor restored by name.
    const MarkSnapshot snapshot = view.captureMarks();
    // Removes the very rows that the last mask marked, so the snapshot holds names that no longer
    // exist and the count must not include them.
    std::erase_if(view.data.rows, [](const FileEntry& e) { return e.name.EndsWith("7"); });
    view.data.rows.push_back(file("new", 1));
    view.data.setSort(0, true);
    view.restoreMarks(snapshot);
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "relisted";
    // Erased from the highest index down so that the remaining indices stay valid, while
    // rowsRemoved gets the same old indices in ascending order.
    for (const int row : {5, 2, 1}) view.data.rows.erase(view.data.rows.begin() + row);
    view.rowsRemoved({1, 2, 5});
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "rows removed";
    // The view is not told about this change, so the target answers have to come from the paths as
    // they are now.
    view.data.withPaths = false;
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "rows without paths";
    view.data.withPaths = true;
    view.clearMarks();
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "cleared";
    view.setCursorIndex(0);
    EXPECT_TRUE(answersAsAScanWould(view)) << in << "on the parent row";
  }
}

TEST_F(MarkStateTest, ListingHashMatchesTheHashOfTheSameEntries) {
  EXPECT_EQ(view.listingHash(), listingHash(view.data.rows));
  const std::uint64_t before = view.listingHash();
  // One byte more in one file must change the hash, so a listing that differs in nothing but a
  // size is still seen as different.
  view.data.rows[3].size = 2001;
  EXPECT_NE(view.listingHash(), before);
}

TEST_F(MarkStateTest, RowStylesPaintMarksCursorAndFilterColours) {
  const wxColour background(255, 255, 255), text(0, 0, 0), accent(0, 90, 200);
  const wxColour filter(0, 128, 0);
  view.moveCursor(3, false, false);
  view.moveCursor(4, true, false);  // rows 3 and 4 marked, cursor on 4

  // The second argument is whether the list has the focus. Row 4 is both marked and under the
  // cursor, so it gets the full accent and a frame, while row 3 in an unfocused list gets the
  // accent blended with the background.
  RowStyle s = view.rowStyleWith(4, true, accent, filter, background, text);
  EXPECT_TRUE(s.fill && s.frame);
  EXPECT_EQ(s.background, accent);
  EXPECT_EQ(s.text, wxColour(255, 255, 255)) << "contrasting text on the accent";

  s = view.rowStyleWith(3, false, accent, filter, background, text);
  EXPECT_FALSE(s.frame);
  EXPECT_EQ(s.background, blendColour(accent, background, 0.55));
  EXPECT_EQ(s.text, text) << "marked rows hide the filter colour";

  s = view.rowStyleWith(5, true, accent, filter, background, text);
  EXPECT_FALSE(s.fill);
  EXPECT_EQ(s.text, filter);

  view.data.rows[5].attributes = kAttrHidden;
  s = view.rowStyleWith(5, true, accent, filter, background, text);
  EXPECT_EQ(s.text, blendColour(filter, background, 0.42)) << "hidden entries are fainter";

  view.moveCursor(5, false, true);  // Alt: the cursor leaves the marks
  // The default wxColour is invalid and stands for a row without a filter colour. The cursor on an
  // unmarked row gets a grey fill instead of the accent.
  s = view.rowStyleWith(5, true, accent, wxColour(), background, text);
  EXPECT_EQ(s.background, wxColour(64, 64, 64));
  EXPECT_FALSE(s.bold) << "bold only in the classic mode";
}

// The cursor row must stand out from the list by 3:1 (WCAG contrast) and keep its text
// readable in every theme, selection mode and focus state; the dark theme's own list colours
// are where the plain grey fill fails.
TEST_F(MarkStateTest, TheCursorRowStandsOutInEveryAppearance) {
  struct Appearance {
    const char* name;
    wxColour background;
    wxColour text;
  };
  // By the WCAG formula, grey 64 on the dark theme's 45 reaches only about 1.3:1, and on a
  // background of 64 it would vanish. Such backgrounds force the style to pick another fill.
  const Appearance appearances[] = {
      {"light", wxColour(255, 255, 255), wxColour(0, 0, 0)},
      {"dark", wxColour(45, 45, 45), wxColour(255, 255, 255)},
      {"dark, dimmer text", wxColour(45, 45, 45), wxColour(238, 238, 236)},
      {"black", wxColour(0, 0, 0), wxColour(255, 255, 255)},
      {"mid grey", wxColour(128, 128, 128), wxColour(0, 0, 0)},
      {"the cursor's own grey", wxColour(64, 64, 64), wxColour(255, 255, 255)},
      {"warm light", wxColour(246, 245, 244), wxColour(46, 52, 54)},
  };
  const wxColour accent(53, 132, 228);
  for (const SelectionMode mode : {SelectionMode::System, SelectionMode::Classic}) {
    selectionMode = mode;
    view.resetMarks();
    view.moveCursor(3, false, false);
    view.moveCursor(5, false, true);  // Alt in the system mode: the cursor leaves the selection
    // Stops the test if row 5 is marked, because a marked row is painted with the accent and the
    // checks below would no longer test the unmarked cursor.
    ASSERT_FALSE(view.isMarked(5));
    for (const Appearance& a : appearances) {
      for (const bool focused : {true, false}) {
        SCOPED_TRACE(::testing::Message() << a.name << (focused ? ", focused" : ", inactive")
                                          << (mode == SelectionMode::Classic ? ", classic" : ""));
        const RowStyle s = view.rowStyleWith(5, focused, accent, wxColour(), a.background, a.text);
        // Without a fill the background colour in the style has no meaning, so the contrast checks
        // after it depend on this one.
        ASSERT_TRUE(s.fill);
        EXPECT_GE(contrastRatio(s.background, a.background), 3.0)
            << s.background.GetAsString(wxC2S_CSS_SYNTAX);
        EXPECT_GE(contrastRatio(s.text, s.background), 3.0)
            << s.text.GetAsString(wxC2S_CSS_SYNTAX) << " on "
            << s.background.GetAsString(wxC2S_CSS_SYNTAX);
      }
    }
  }
}

}  // namespace
}  // namespace tsl
