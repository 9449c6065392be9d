// The rows of an archive directory are ordered from the index itself, without the entries a
// listing once made for every row: the order must stay exactly the one the listing's entries
// sort into, for every key, direction and name order.
#include "archive/archive_model.h"

#include "core/preferences.h"
#include "model/entry_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

struct Member {
  const char* path;
  bool isDirectory;
  std::int64_t size;
  std::int64_t modified;
};

// Names that part only after sixteen characters, only in case, only past ASCII; dot names,
// upper-case initials, digits and punctuation first; extensions in mixed case, a dot name
// with no extension, a file and a directory of one name; ties in size and time, and times
// unknown.
const Member kMembers[] = {
    {"d/readme", false, 10, 5000},
    {"d/README", false, 10, 5000},
    {"d/Readme", false, 11, kUnknownTime},
    {"d/.profile", false, 3, 7000},
    {"d/..hidden.TXT", false, 3, 7000},
    {"d/a_very_long_name_part_one.txt", false, 20, 1000},
    {"d/a_very_long_name_part_One.txt", false, 20, 1000},
    {"d/a_very_long_name_par", false, 20, 1000},
    {"d/a_very_long_name_pa", false, 21, 1000},
    {"d/\xc3\xa9t\xc3\xa9.TXT", false, 1, 2000},     // été
    {"d/\xc3\x89t\xc3\xa9.txt", false, 1, 2000},     // Été
    {"d/\xc3\x84rger.Txt", false, 1, kUnknownTime},  // Ärger
    {"d/stra\xc3\x9f"
     "e.md",
     false, 0, 3000},  // straße
    {"d/zeta.md", false, 0, 3000},
    {"d/Zeta.MD", false, 0, 3000},
    {"d/9lives", false, 9, 9000},
    {"d/_under", false, 9, 9000},
    {"d/same", false, 4, 4000},
    {"d/same", true, 0, 4000},
    {"d/Sub", true, 0, kUnknownTime},
    {"d/sub.d", true, 0, 6000},
    {"d/.git", true, 0, 6000},
    {"d/archive.tar.GZ", false, 1000, 8000},
    {"d/file-000010.txt", false, 5, 100},
    {"d/file-000002.txt", false, 5, 100},
    {"d/file-0000100.txt", false, 5, 100},
};

class ArchiveRowOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = sortMode;
    sortMode = SortMode::UpperFirst;
    model.resetIndex(ArchiveLocation(wxString("/nowhere/rows.tar")));
    for (const Member& m : kMembers)
      model.addMember(wxString::FromUTF8(m.path), m.isDirectory, m.size, m.modified, "-rw-r--r--",
                      "me", "us", false, wxString(), false);
    model.finishIndex();
    ASSERT_TRUE(model.load("d"));
  }
  void TearDown() override { sortMode = saved_; }

  ArchiveFileSystemModel model;
  SortMode saved_ = SortMode::UpperFirst;
};

std::string shown(const FileEntry& e) { return e.name.utf8_string() + (e.isDirectory ? "/" : ""); }

TEST_F(ArchiveRowOrder, EveryKeyDirectionAndNameOrderMatchesTheEntriesSorted) {
  std::vector<FileEntry> listed;
  model.appendRowsOf("d", listed);
  ASSERT_EQ(listed.size(), std::size(kMembers));
  // Each sort starts from the order the one before left, as a user's clicks on the columns do.
  std::vector<FileEntry> expected = listed;
  sortEntries(expected, kSortByName, true, 0);
  for (const SortMode mode : {SortMode::UpperFirst, SortMode::LocaleSensitive,
                              SortMode::Insensitive, SortMode::Unsorted}) {
    sortMode = mode;
    for (int key = 0; key < 4; ++key) {
      for (const bool ascending : {true, false}) {
        model.setSort(key, ascending);
        sortEntries(expected, key, ascending, static_cast<int>(mode));
        ASSERT_EQ(model.rowCount(), expected.size() + 1);
        EXPECT_TRUE(model.entry(0).isParent);
        std::vector<std::string> got;
        std::vector<std::string> want;
        for (size_t i = 0; i < expected.size(); ++i) {
          got.push_back(shown(model.entry(i + 1)));
          want.push_back(shown(expected[i]));
        }
        EXPECT_EQ(got, want) << "mode " << static_cast<int>(mode) << " key " << key
                             << (ascending ? " ascending" : " descending");
      }
    }
  }
}

TEST_F(ArchiveRowOrder, RowsAreFoundByNameAndCarryTheirFactsWhateverTheOrder) {
  sortMode = SortMode::UpperFirst;
  model.setSort(kSortBySize, false);
  EXPECT_EQ(model.rowOfName(".."), 0);
  EXPECT_EQ(model.rowOfName("missing"), -1);
  EXPECT_EQ(model.rowOfName("read"), -1);
  // A directory and a file share "same": the directory, listed first, is the one found.
  const int same = model.rowOfName("same");
  ASSERT_GT(same, 0);
  EXPECT_TRUE(model.entry(same).isDirectory);
  const int e = model.rowOfName(wxString::FromUTF8("\xc3\xa9t\xc3\xa9.TXT"));
  ASSERT_GT(e, 0);
  const FileEntry& ete = model.entry(e);
  EXPECT_EQ(ete.extension, "txt");
  EXPECT_EQ(ete.size, 1u);
  EXPECT_EQ(ete.modified, 2000);
  EXPECT_EQ(ete.owner.str(), "me");
  // An entry asked for twice is the same one, also after another sort.
  const FileEntry* first = &model.entry(e);
  model.setSort(kSortByName, true);
  EXPECT_EQ(&model.entry(model.rowOfName(wxString::FromUTF8("\xc3\xa9t\xc3\xa9.TXT"))), first);
  EXPECT_EQ(model.enterPath(static_cast<size_t>(model.rowOfName("Sub"))), "d/Sub");
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

// An open sorts every directory on its own thread and keeps the orders: a directory shown in
// the order kept has exactly the rows a sort of its own gives, and a row added since, or another
// order, is sorted afresh.
TEST(ArchiveKeptOrders, AKeptOrderIsTheOrderOfASortAndGoesWhenRowsChange) {
  ArchiveIndex index;
  index.start();
  for (const Member& m : kMembers)
    index.addMember(wxString::FromUTF8(m.path), m.isDirectory, m.size, m.modified, "-rw-r--r--",
                    "me", "us", false, wxString(), false);
  index.finish();
  for (const wxString dir : {"", "d"}) {
    for (int collation = 0; collation < 4; ++collation) {
      for (int key = 0; key < 4; ++key) {
        for (const bool ascending : {true, false}) {
          index.keepOrders(index.sortDirectories(key, ascending, collation));
          std::vector<std::uint32_t> kept;
          ASSERT_TRUE(index.appendSortedRowNumbersOf(dir, kept, key, ascending, collation,
                                                     ArchiveIndex::kEveryRow));
          std::vector<std::uint32_t> sorted;
          index.appendRowNumbersOf(dir, sorted);
          index.sortRowNumbers(sorted.data(), sorted.size(), key, ascending, collation);
          EXPECT_EQ(kept, sorted) << collation << key << ascending;
          std::vector<std::uint32_t> other;
          EXPECT_FALSE(index.appendSortedRowNumbersOf(dir, other, key, !ascending, collation,
                                                      ArchiveIndex::kEveryRow));
          EXPECT_FALSE(index.appendSortedRowNumbersOf(dir, other, key, ascending, collation,
                                                      index.rowCount() - 1));
          EXPECT_TRUE(other.empty());
        }
      }
    }
  }
  const ArchiveIndex::DirectoryOrders made = index.sortDirectories(0, true, 0);
  index.addMember("d/late.txt", false, 1, 1000, "-rw-r--r--", "me", "us", false, wxString(), false);
  std::vector<std::uint32_t> rows;
  EXPECT_FALSE(index.appendSortedRowNumbersOf("d", rows, 0, true, 0, ArchiveIndex::kEveryRow));
  // Orders made before the row came are not taken.
  index.keepOrders(made);
  EXPECT_FALSE(index.appendSortedRowNumbersOf("d", rows, 0, true, 0, ArchiveIndex::kEveryRow));
  EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace tsl
