/*
 * Checks that the history lists are stored under fixed member names and come back unchanged, apart
 * from the limit on their length. Whole documents go through storeHistories and restoreHistories,
 * single lists through writeHistory and readHistory. The lists are shared by the whole process and
 * reached through HistoryList::get, so the fixture empties them around each test.
 */
#include "core/history_list.h"
#include "core/history_store.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

using nlohmann::json;
using HistoryTexts = std::vector<wxString>;

// The members as the settings file has always named them; a list under another name is lost.
const std::array<std::pair<HistoryKind, const char*>, 13> kHistoryMembers = {{
    {HistoryKind::Directories, "history"},
    {HistoryKind::TextSearch, "textSearchHistory"},
    {HistoryKind::HexSearch, "hexSearchHistory"},
    {HistoryKind::TextReplace, "textReplaceHistory"},
    {HistoryKind::SelectMask, "selectMaskHistory"},
    {HistoryKind::ChangeDir, "changeDirHistory"},
    {HistoryKind::MakeDir, "makeDirHistory"},
    {HistoryKind::NewFile, "newFileHistory"},
    {HistoryKind::FindName, "findNameHistory"},
    {HistoryKind::SaveAs, "saveAsHistory"},
    {HistoryKind::HexGoto, "hexGotoHistory"},
    {HistoryKind::Rename, "renameHistory"},
    {HistoryKind::Link, "linkHistory"},
}};

class HistorySectionTest : public ::testing::Test {
 protected:
  void SetUp() override { clearAll(); }
  void TearDown() override { clearAll(); }
  static void clearAll() {
    // Turns numbers from 0 up to the count into kinds, so a list is only cleared if its kind's
    // value lies in that range.
    for (int i = 0; i < kHistoryKindCount; ++i)
      HistoryList::get(static_cast<HistoryKind>(i)).assign({});
  }
};

TEST_F(HistorySectionTest, EachKindHasItsOwnMember) {
  // Each list holds its own member name as its single entry, so two kinds that were swapped would
  // show up in the comparison below.
  for (const auto& [kind, member] : kHistoryMembers) {
    HistoryList::get(kind).assign({wxString(member)});
  }
  HistoryList::get(HistoryKind::Other).assign({"never stored"});
  json document = json::object();
  storeHistories(document);
  // Thirteen members and no more: the entry in Other must not add one.
  EXPECT_EQ(document.size(), kHistoryMembers.size());
  for (const auto& [kind, member] : kHistoryMembers) {
    EXPECT_STREQ(historySessionKey(kind), member);
    EXPECT_EQ(document[member], json::array({member})) << member;
  }

  // Empties Other as well, so its being empty at the end shows that the restore brought nothing
  // back for it.
  clearAll();
  restoreHistories(document);
  for (const auto& [kind, member] : kHistoryMembers) {
    EXPECT_EQ(HistoryList::get(kind).entries(), HistoryTexts{member}) << member;
  }
  EXPECT_TRUE(HistoryList::get(HistoryKind::Other).entries().empty());
}

TEST_F(HistorySectionTest, EntriesComeBackAsStoredWithinTheMaximum) {
  json sixty = json::array();
  HistoryTexts lastFifty;
  for (int i = 0; i < 60; ++i) {
    // Entries 0 to 59 are offered and the list holds 50, so the oldest ten go and 10 to 59 remain.
    sixty.push_back("/dir/" + std::to_string(i));
    if (i >= 10) lastFifty.push_back(wxString::Format("/dir/%d", i));
  }
  const json document = {
      {"history", sixty},
      // Duplicates and line feeds are kept: reading neither merges nor splits entries.
      {"findNameHistory", {"*.c\nmain", "*.c\nmain", 5, nullptr, {"x"}, "\xC3\xA9"}},
      {"renameHistory", {"a", 1, "b", nullptr}},
  };
  readHistory(document, "history", HistoryKind::Directories);
  readHistory(document, "findNameHistory", HistoryKind::FindName);
  readHistory(document, "renameHistory", HistoryKind::Rename);

  const HistoryList& directories = HistoryList::get(HistoryKind::Directories);
  EXPECT_EQ(directories.entries(), lastFifty);
  // After reading, the cursor stands on the last entry: index 49 of 50 here, and 1 for the two
  // entries of the rename list.
  EXPECT_EQ(directories.cursor(), 49);
  EXPECT_EQ(directories.current(), "/dir/59");
  // The number, the null and the nested array are skipped one by one; the strings around them keep
  // their order.
  EXPECT_EQ(HistoryList::get(HistoryKind::FindName).entries(),
            (HistoryTexts{"*.c\nmain", "*.c\nmain", wxString::FromUTF8("\xC3\xA9")}));
  EXPECT_EQ(HistoryList::get(HistoryKind::Rename).entries(), (HistoryTexts{"a", "b"}));
  EXPECT_EQ(HistoryList::get(HistoryKind::Rename).cursor(), 1);

  json written = json::object();
  writeHistory(written, "findNameHistory", HistoryKind::FindName);
  EXPECT_EQ(written["findNameHistory"], json({"*.c\nmain", "*.c\nmain", "\xC3\xA9"}));
}

TEST_F(HistorySectionTest, OnlyAnArrayReplacesTheList) {
  HistoryList& directories = HistoryList::get(HistoryKind::Directories);
  // The doubled braces in the third document make an object, {"a": "b"}, and not an array. The
  // last three have no "history" member at all, two of them not even being objects.
  for (const json& document :
       {json{{"history", "/tmp"}}, json{{"history", nullptr}}, json{{"history", {{"a", "b"}}}},
        json::object(), json::array({"/tmp"}), json()}) {
    // Set anew for each document, so that one wrong replacement does not spoil the cases after it.
    directories.assign({"/kept"});
    EXPECT_NO_THROW(readHistory(document, "history", HistoryKind::Directories));
    EXPECT_EQ(directories.entries(), HistoryTexts{"/kept"}) << document.dump();
  }
  // An empty array is still an array, so it does replace the list, and the cursor goes to -1
  // because there is no entry to stand on.
  readHistory(json{{"history", json::array()}}, "history", HistoryKind::Directories);
  EXPECT_TRUE(directories.entries().empty());
  EXPECT_EQ(directories.cursor(), -1);
}

}  // namespace
}  // namespace tsl
