/*
 * Exercises the bounded text histories and their storage in a JSON session. Entries run from
 * oldest to newest, and a cursor steps through them: recording or assigning puts it on the newest,
 * previous and next move it. Some tests build a private list with identityList, others use the
 * shared lists from HistoryList::get, whose contents outlive a test. Those tests therefore assign
 * known contents before they check anything. The last test sends the shared lists through
 * storeHistories and restoreHistories.
 */
#include "core/history_list.h"

#include "core/history_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using Texts = std::vector<wxString>;

// The normaliser returns its argument, so only identical texts count as duplicates and the tests
// below see plain list behaviour.
HistoryList identityList() {
  return HistoryList([](const wxString& t) { return t; }, HistoryList::kMaximum);
}

// Normalised forms are only compared, never stored: "/work/" matches the older "/work", which is
// removed, and "/work/" is appended with its slash.
TEST(HistoryListTest, RecordingDeduplicatesByTheKindsNormaliser) {
  struct Case {
    const char* name;
    HistoryKind kind;
    Texts before;
    wxString recorded;
    Texts after;
  };
  const Case cases[] = {
      {"an older equal path moves to the newest",
       HistoryKind::Directories,
       {"/work", "/tmp"},
       "/work/",
       {"/tmp", "/work/"}},
      {"paths differing in case stay apart",
       HistoryKind::ChangeDir,
       {"/Work"},
       "/work",
       {"/Work", "/work"}},
      {"the newest takes the form just recorded",
       HistoryKind::Rename,
       {"/a", "b/"},
       "b",
       {"/a", "b"}},
      {"Find Files entries compare by their first line",
       HistoryKind::FindName,
       {"*.txt\nold", "*.md"},
       "*.txt\nnew",
       {"*.md", "*.txt\nnew"}},
      {"search texts compare exactly", HistoryKind::TextSearch, {"Foo"}, "foo", {"Foo", "foo"}},
      {"an empty text changes nothing", HistoryKind::SelectMask, {"*.c"}, "", {"*.c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryList& list = HistoryList::get(c.kind);
    // Replaces whatever an earlier row or test left in this shared list.
    list.assign(c.before);
    list.record(c.recorded);
    EXPECT_EQ(list.entries(), c.after);
    EXPECT_EQ(list.cursor(), static_cast<int>(c.after.size()) - 1);
  }
}

// Three records leave the cursor at 2 and previous moves it to 1. Were an empty text treated as a
// normal record, the cursor would jump back to the newest.
TEST(HistoryListTest, AnEmptyRecordLeavesAMovedCursorAlone) {
  HistoryList list = identityList();
  for (const char* t : {"a", "b", "c"}) list.record(t);
  EXPECT_EQ(list.previous(), "b");
  list.record("");
  EXPECT_EQ(list.cursor(), 1);
}

TEST(HistoryListTest, TheOldestEntriesGoBeyondFifty) {
  HistoryList list = identityList();
  // Records t0 to t50, one more than fits, so t0 drops out and t1 becomes the oldest.
  for (int i = 0; i < 51; ++i) list.record(wxString::Format("t%d", i));
  ASSERT_EQ(list.entries().size(), 50u);
  EXPECT_EQ(list.entries().front(), "t1");
  EXPECT_EQ(list.entries().back(), "t50");

  // Restoring keeps the last fifty as they are, duplicates and empty texts included.
  Texts sixty;
  // Odd positions hold "same" and even ones an empty text. The last index is 59, so the newest
  // entry is "same". Recording these one by one would have merged the duplicates and ignored the
  // empty texts.
  for (int i = 0; i < 60; ++i) sixty.push_back(i % 2 ? wxString("same") : wxString());
  list.assign(sixty);
  EXPECT_EQ(list.entries().size(), 50u);
  EXPECT_EQ(list.entries().back(), "same");
  EXPECT_EQ(list.cursor(), 49);
}

TEST(HistoryListTest, SteppingThroughEntries) {
  HistoryList list = identityList();
  // With no entries the cursor is -1, and stepping either way returns an empty text without moving
  // it.
  EXPECT_EQ(list.current(), "");
  EXPECT_EQ(list.previous(), "");
  EXPECT_EQ(list.next(), "");
  EXPECT_EQ(list.cursor(), -1);

  for (const char* t : {"old", "middle", "new"}) list.record(t);
  EXPECT_EQ(list.current(), "new");
  // An empty text marks the end of the list and the cursor stays at 2, which is why the following
  // previous gives "middle" and not "new".
  EXPECT_EQ(list.next(), "") << "already at the newest";
  EXPECT_EQ(list.previous(), "middle");
  EXPECT_EQ(list.previous(), "old");
  EXPECT_EQ(list.previous(), "");
  EXPECT_EQ(list.cursor(), 0);
  EXPECT_EQ(list.next(), "middle");

  // The cursor is at 1 here. Positions 3 and -1 lie outside the three entries and are ignored, not
  // clamped to the nearest end.
  list.setCursor(3);
  list.setCursor(-1);
  EXPECT_EQ(list.cursor(), 1);
  list.setCursor(2);
  EXPECT_EQ(list.current(), "new");
  EXPECT_EQ(list.indexOf("middle"), 1);
  EXPECT_EQ(list.indexOf("absent"), -1);

  // Asking is what uses it up: the first call answers true and changes the answer for later calls.
  EXPECT_TRUE(list.firstUse());
  EXPECT_FALSE(list.firstUse());
}

TEST(HistoryListTest, KindsOutsideTheRangeGiveTheDirectoryList) {
  EXPECT_EQ(&HistoryList::get(static_cast<HistoryKind>(14)),
            &HistoryList::get(HistoryKind::Directories));
  EXPECT_EQ(&HistoryList::get(static_cast<HistoryKind>(-1)),
            &HistoryList::get(HistoryKind::Directories));
  EXPECT_NE(&HistoryList::get(HistoryKind::Other), &HistoryList::get(HistoryKind::Directories));
}

TEST(HistoryListTest, ThirteenKindsRoundTripThroughTheSession) {
  // Gives the lists distinct texts, so a list saved under the wrong key would show up.
  for (int i = 0; i < kHistoryKindCount; ++i) {
    HistoryList::get(static_cast<HistoryKind>(i)).assign({wxString::Format("k%d", i)});
  }
  HistoryList::get(HistoryKind::TextSearch).assign({});
  HistoryList::get(HistoryKind::Directories)
      .assign({wxString::FromUTF8("/home/\xC3\xA9t\xC3\xA9"), "/tmp"});

  nlohmann::json session = {{"theme", "dark"}};
  storeHistories(session);
  // The theme member was there before and must survive beside the thirteen history arrays.
  EXPECT_EQ(session.size(), 1u + 13u);
  EXPECT_EQ(session["theme"], "dark");
  EXPECT_EQ(session["history"], nlohmann::json({"/home/\xC3\xA9t\xC3\xA9", "/tmp"}));
  EXPECT_EQ(session["textSearchHistory"], nlohmann::json::array());
  EXPECT_EQ(session["linkHistory"], nlohmann::json({"k12"}));
  // The list at index 13 is not saved, so its text may appear under no key.
  for (const auto& [key, value] : session.items()) EXPECT_NE(value, nlohmann::json({"k13"}));

  // Non-string elements are skipped; members that are not arrays leave their list alone.
  session["renameHistory"] = {"a", 5, nullptr, "b"};
  session["hexGotoHistory"] = "not a list";
  session.erase("saveAsHistory");
  // Marks the lists with a known text, so that after restoring, "before" identifies those that
  // restoreHistories did not touch.
  for (int i = 0; i < kHistoryKindCount; ++i) {
    HistoryList::get(static_cast<HistoryKind>(i)).assign({"before"});
  }
  restoreHistories(session);
  EXPECT_EQ(HistoryList::get(HistoryKind::Directories).entries(),
            (Texts{wxString::FromUTF8("/home/\xC3\xA9t\xC3\xA9"), "/tmp"}));
  EXPECT_TRUE(HistoryList::get(HistoryKind::TextSearch).entries().empty());
  EXPECT_EQ(HistoryList::get(HistoryKind::Rename).entries(), (Texts{"a", "b"}));
  EXPECT_EQ(HistoryList::get(HistoryKind::HexGoto).entries(), (Texts{"before"}));
  EXPECT_EQ(HistoryList::get(HistoryKind::SaveAs).entries(), (Texts{"before"}));
  EXPECT_EQ(HistoryList::get(HistoryKind::Other).entries(), (Texts{"before"}));
  EXPECT_EQ(HistoryList::get(HistoryKind::Link).cursor(), 0);
}

}  // namespace
}  // namespace tsl
