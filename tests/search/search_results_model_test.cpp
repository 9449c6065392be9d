#include "search/search_results_model.h"

#include "core/preferences.h"
#include "core/text.h"
#include "model/entry_order.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include <unistd.h>

namespace tsl {
namespace {

using test::TempDir;

SearchHit resultHit(const std::string& name, std::uint64_t size, bool directory = false,
                    const wxString& fullPath = "/nowhere") {
  FileEntry entry;
  entry.name = wxString::FromUTF8(name);
  entry.size = size;
  entry.isDirectory = directory;
  return {std::move(entry), fullPath + "/" + wxString::FromUTF8(name)};
}

std::vector<std::string> rowNames(const SearchResultsModel& model) {
  std::vector<std::string> names;
  for (size_t row = 0; row < model.rowCount(); ++row)
    names.push_back(toUtf8(model.entry(row).name));
  return names;
}

// Every row shown before a merge is where inserted says it went, the new rows filling the rest.
void expectRowsWentWhereSaid(const std::vector<std::string>& before,
                             const std::vector<std::string>& after, const RowInsertions& inserted) {
  std::size_t added = 0;
  for (std::size_t i = 0; i < inserted.size(); ++i) {
    EXPECT_GT(inserted[i].count, 0u);
    EXPECT_LE(inserted[i].before, before.size());
    if (i > 0) {
      EXPECT_LT(inserted[i - 1].before, inserted[i].before);
    }
    added += inserted[i].count;
  }
  ASSERT_EQ(before.size() + added, after.size());
  std::size_t shift = 0;
  auto run = inserted.begin();
  for (std::size_t row = 0; row < before.size(); ++row) {
    for (; run != inserted.end() && run->before <= row; ++run) shift += run->count;
    ASSERT_EQ(after[row + shift], before[row]) << "row " << row;
  }
}

TEST(SearchResultsModel, StartsWithTheParentRowThatLeadsToTheRoot) {
  const struct {
    const char* given;
    const char* root;
  } roots[] = {{"/home/ann//", "/home/ann"}, {"/", "/"}, {"/a\\", "/a\\"}};
  for (const auto& r : roots) {
    SearchResultsModel model(r.given);
    EXPECT_EQ(model.path(), r.root);
    EXPECT_EQ(model.parentPath(), r.root);
    ASSERT_EQ(model.rowCount(), 1u);
    EXPECT_TRUE(model.entry(0).isParent);
    EXPECT_EQ(model.entry(0).name, "..");
    EXPECT_TRUE(model.fullPath(0).empty());
    EXPECT_TRUE(model.enterPath(0).empty());
    EXPECT_TRUE(model.fullPath(7).empty());
  }
}

TEST(SearchResultsModel, BatchesAppendUntilASortIsChosenAndMergeAfterwards) {
  const SortMode savedMode = sortMode;
  sortMode = SortMode::UpperFirst;
  SearchResultsModel model("/r");
  model.appendHits({resultHit("b/big", 30), resultHit("a/small", 10)});
  model.appendHits({resultHit("dir", 0, true)});
  EXPECT_EQ(rowNames(model), (std::vector<std::string>{"..", "b/big", "a/small", "dir"}));
  model.setSort(kSortBySize, true);
  EXPECT_EQ(rowNames(model), (std::vector<std::string>{"..", "dir", "a/small", "b/big"}));
  model.appendHits({resultHit("c/mid", 20), resultHit("0/small", 10)});
  EXPECT_EQ(rowNames(model),
            (std::vector<std::string>{"..", "dir", "0/small", "a/small", "c/mid", "b/big"}));
  EXPECT_TRUE(model.load("/elsewhere"));
  EXPECT_EQ(model.rowCount(), 6u);
  EXPECT_EQ(model.fullPath(5), "/nowhere/b/big");
  EXPECT_TRUE(model.capabilities().copyOut);
  EXPECT_TRUE(model.capabilities().remove);
  EXPECT_FALSE(model.capabilities().acceptNew);
  sortMode = savedMode;
}

// Batches gathered while the view was busy go in together: unsorted in the order they came,
// sorted merged among the rows, each hit with its own path.
TEST(SearchResultsModel, GatheredBatchesGoInTogether) {
  const SortMode savedMode = sortMode;
  sortMode = SortMode::UpperFirst;
  for (const bool sorted : {false, true}) {
    SearchResultsModel model("/r");
    model.appendHits({resultHit("m", 20)});
    if (sorted) model.setSort(kSortBySize, true);
    std::vector<std::vector<SearchHit>> batches;
    batches.push_back({resultHit("z", 30), resultHit("a", 10)});
    batches.push_back({});
    batches.push_back({resultHit("k", 5)});
    model.appendBatches(std::move(batches));
    EXPECT_EQ(rowNames(model), sorted ? (std::vector<std::string>{"..", "k", "a", "m", "z"})
                                      : (std::vector<std::string>{"..", "m", "z", "a", "k"}));
    ASSERT_EQ(model.rowCount(), 5u);
    for (size_t row = 1; row < model.rowCount(); ++row)
      EXPECT_EQ(model.fullPath(row), "/nowhere/" + model.entry(row).name);
  }
  sortMode = savedMode;
}

// A hit as the search's worker records it.
struct HitFact {
  const char* name;
  std::uint64_t size;
  std::int64_t modified;
  bool directory;
};

HitBatch batchOf(const std::vector<HitFact>& facts) {
  HitBatch batch;
  // Small blocks, so that a batch spans several, as the worker's do.
  HitKeyScratch scratch;
  for (const HitFact& fact : facts) {
    if (batch.blocks.empty() || batch.blocks.back().full()) batch.blocks.emplace_back(2);
    FileEntry entry;
    entry.size = fact.size;
    entry.modified = fact.modified;
    entry.isDirectory = fact.directory;
    EXPECT_TRUE(batch.blocks.back().addFacts(entry, fact.name, fact.directory, scratch));
  }
  return batch;
}

std::vector<std::string> shownPaths(const SearchResultsModel& model) {
  std::vector<std::string> paths;
  for (size_t row = 0; row < model.rowCount(); ++row) paths.push_back(toUtf8(model.fullPath(row)));
  return paths;
}

// The rows one sort of every hit of the batches shows, ties in the order found.
std::vector<std::string> oneSortOf(const std::vector<std::vector<HitFact>>& found, int key,
                                   bool ascending) {
  SearchResultsModel all("/r");
  all.setSort(key, ascending);
  std::vector<HitFact> every;
  for (const auto& batch : found) every.insert(every.end(), batch.begin(), batch.end());
  all.appendHitBatches({batchOf(every)});
  return shownPaths(all);
}

// The search sorts each batch it sends in the order the results keep, and the results merge
// what gathered among their rows. Whatever the batches, whether they come one at a time or
// several at once, sorted in that order, in another or not at all, the rows end as one sort of
// all the hits in the order they were found puts them: none lost, none twice, ties (names that
// fold alike, equal sizes) in the order found. The rows said to be unchanged at the top are.
TEST(SearchResultsModel, SortedBatchesMergeAsOneSortOfAllTheHits) {
  const SortMode savedMode = sortMode;
  // Every time known: an unknown one ties with any other, an order no single sort is defined by.
  const std::vector<std::vector<HitFact>> found = {
      {{"b/Readme", 3, 10, false},
       {"a/z", 1, 20, false},
       {"d", 0, 5, true},
       {"c/x.TXT", 3, 20, false}},
      {{"a/README", 3, 30, false}, {"e/x.txt", 2, 10, false}, {"A/d", 0, 1, true}},
      {},
      {{"0/first", 9, 9, false},
       {"z/last.c", 1, 20, false},
       {"b/readme", 3, 10, false},
       {"b/.hidden", 3, 10, false}},
      {{"y/\xc3\xa9t\xc3\xa9", 5, 7, false}, {"y/Zebra", 5, 7, false}, {"y/\xff", 5, 7, false}},
  };
  enum How { kOneByOne, kGathered, kOtherOrder, kNotSorted, kBeforeTheSort };
  for (const SortMode mode : {SortMode::UpperFirst, SortMode::LocaleSensitive,
                              SortMode::Insensitive, SortMode::Unsorted}) {
    sortMode = mode;
    for (const int key : {kSortByName, kSortByExtension, kSortBySize, kSortByModified})
      for (const bool ascending : {true, false}) {
        const std::vector<std::string> expected = oneSortOf(found, key, ascending);
        std::size_t hits = 0;
        for (const auto& batch : found) hits += batch.size();
        ASSERT_EQ(expected.size(), hits + 1);
        const HitSortSpec spec{key, ascending, static_cast<int>(mode)};
        const HitSortSpec other{key, !ascending, static_cast<int>(mode)};
        for (const How how : {kOneByOne, kGathered, kOtherOrder, kNotSorted, kBeforeTheSort}) {
          SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " key " << key
                                          << " ascending " << ascending << " how " << how);
          SearchResultsModel model("/r");
          if (how != kBeforeTheSort) model.setSort(key, ascending);
          std::vector<HitBatch> gathered;
          for (const auto& facts : found) {
            HitBatch batch = batchOf(facts);
            if (sortsOffGuiThread(spec) && (how == kOneByOne || how == kGathered))
              sortHitBatch(batch, spec);
            if (sortsOffGuiThread(other) && how == kOtherOrder) sortHitBatch(batch, other);
            if (how == kGathered) {
              gathered.push_back(std::move(batch));
              continue;
            }
            const std::vector<std::string> before = shownPaths(model);
            std::vector<HitBatch> one;
            one.push_back(std::move(batch));
            const bool keepsOrder = model.keepsRowOrder();
            EXPECT_EQ(keepsOrder, how != kBeforeTheSort);
            RowInsertions inserted{{7, 7}};
            const std::size_t unchanged = model.appendHitBatches(std::move(one), &inserted);
            const std::vector<std::string> after = shownPaths(model);
            ASSERT_LE(unchanged, before.size());
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + unchanged, after.begin()));
            if (keepsOrder)
              expectRowsWentWhereSaid(before, after, inserted);
            else
              EXPECT_TRUE(inserted.empty());
          }
          if (how == kGathered) model.appendHitBatches(std::move(gathered));
          if (how == kBeforeTheSort) model.setSort(key, ascending);
          EXPECT_EQ(shownPaths(model), expected);
        }
      }
  }
  sortMode = savedMode;
}

// Long batches that interleave with the rows and with each other at many places, with runs of
// ties (names that fold alike, equal sizes): merged one at a time or gathered, they end as one
// sort of all the hits, and the rows said to be unchanged at the top are.
TEST(SearchResultsModel, LongInterleavedBatchesMergeAsOneSortOfAllTheHits) {
  const SortMode savedMode = sortMode;
  std::mt19937 random(7);
  std::vector<std::vector<std::string>> names(7);
  std::vector<std::vector<HitFact>> found(names.size());
  const std::size_t lengths[] = {300, 1, 0, 250, 40, 500, 3};
  for (std::size_t b = 0; b < names.size(); ++b) {
    for (std::size_t i = 0; i < lengths[b]; ++i) {
      const unsigned n = random() % 400;
      names[b].push_back(fmt::format("{}{}/{}{:03}", n % 2 != 0 ? 'D' : 'd', n % 7,
                                     random() % 3 == 0 ? 'F' : 'f', n));
    }
    for (const std::string& name : names[b])
      found[b].push_back({name.c_str(), random() % 5, static_cast<std::int64_t>(random() % 9),
                          random() % 11 == 0});
  }
  for (const SortMode mode : {SortMode::UpperFirst, SortMode::Insensitive}) {
    sortMode = mode;
    for (const int key : {kSortByName, kSortBySize})
      for (const bool ascending : {true, false}) {
        const std::vector<std::string> expected = oneSortOf(found, key, ascending);
        const HitSortSpec spec{key, ascending, static_cast<int>(mode)};
        for (const bool gather : {false, true}) {
          SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " key " << key
                                          << " ascending " << ascending << " gather " << gather);
          SearchResultsModel model("/r");
          model.setSort(key, ascending);
          std::vector<HitBatch> gathered;
          for (std::size_t b = 0; b < found.size(); ++b) {
            HitBatch batch = batchOf(found[b]);
            // The worker sorts most batches; one it could not is sorted by the results.
            if (b != 3) sortHitBatch(batch, spec);
            if (gather && b % 3 != 2) {
              gathered.push_back(std::move(batch));
              continue;
            }
            gathered.push_back(std::move(batch));
            const std::vector<std::string> before = shownPaths(model);
            RowInsertions inserted;
            const std::size_t unchanged =
                model.appendHitBatches(std::exchange(gathered, {}), &inserted);
            const std::vector<std::string> after = shownPaths(model);
            ASSERT_LE(unchanged, before.size());
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + unchanged, after.begin()));
            expectRowsWentWhereSaid(before, after, inserted);
          }
          model.appendHitBatches(std::move(gathered));
          EXPECT_EQ(shownPaths(model), expected);
        }
      }
  }
  sortMode = savedMode;
}

// The cursor is kept on its hit by name: found among hits kept as records and whole alike,
// names that are not UTF-8 too, without a row whose name only folds alike.
TEST(SearchResultsModel, RowOfNameFindsTheHitByItsExactName) {
  SearchResultsModel model("/r");
  model.setSort(kSortByName, true);
  model.appendHitBatches({batchOf({{"b/README", 1, 1, false},
                                   {"b/readme", 1, 1, false},
                                   {"\xff/x", 1, 1, false},
                                   {"\xc3\xa9", 1, 1, false}})});
  model.appendHits({resultHit("whole/hit", 1)});
  for (const char* name : {"b/README", "b/readme", "\xff/x", "\xc3\xa9", "whole/hit", ".."}) {
    const int row = model.rowOfName(fromFileName(name));
    ASSERT_GE(row, 0) << name;
    EXPECT_EQ(toFileName(model.entry(static_cast<std::size_t>(row)).name), name);
  }
  EXPECT_EQ(model.rowOfName("b/Readme"), -1);
  EXPECT_EQ(model.rowOfName("b"), -1);
}

TEST(SearchResultsModel, RefreshReadsTouchedHitsAgainAndDropsTheGoneOnes) {
  TempDir t;
  const wxString dir = wxString::FromUTF8(t.makeDir("d"));
  t.writeFile("d/keep.txt", "12345");
  t.writeFile("d/gone1.txt", "");
  t.writeFile("d/gone2.txt", "");
  t.writeFile("other/untouched.txt", "");
  ASSERT_EQ(::symlink("missing", (t / "d/dangling").c_str()), 0);
  SearchResultsModel model(wxString::FromUTF8(t.path()));
  for (const char* name : {"gone1.txt", "keep.txt", "dangling", "gone2.txt"})
    model.appendHits({resultHit(name, 0, false, dir)});
  model.appendHits({resultHit("untouched.txt", 0, false, wxString::FromUTF8(t / "other"))});
  ::unlink((t / "d/gone1.txt").c_str());
  ::unlink((t / "d/gone2.txt").c_str());
  ::unlink((t / "other/untouched.txt").c_str());

  // A path that holds no hit changes nothing.
  auto result = model.refreshUnder({wxString::FromUTF8(t / "elsewhere")});
  EXPECT_EQ(result.refreshed, 0u);
  EXPECT_TRUE(result.removedRows.empty());
  // Two paths that both hold a hit handle it once.
  result = model.refreshUnder({dir, dir + "/keep.txt"});
  EXPECT_EQ(result.refreshed, 2u);  // keep.txt, and the dangling link, which still exists
  EXPECT_EQ(result.removedRows, (std::vector<std::uint64_t>{1, 4}));
  EXPECT_EQ(rowNames(model),
            (std::vector<std::string>{"..", "keep.txt", "dangling", "untouched.txt"}));
  EXPECT_EQ(model.entry(1).size, 5u);
  EXPECT_EQ(model.entry(1).name, "keep.txt");  // the relative name stays
  EXPECT_TRUE(model.entry(2).isLink);
}

// As the search's job hands them over: named by their path below the root, without a full path.
TEST(SearchResultsModel, HitsWithoutFullPathsAreFoundAndReadAgainBelowTheRoot) {
  const auto bare = [](const std::string& name, std::uint64_t size) {
    SearchHit hit = resultHit(name, size);
    hit.fullPath.clear();
    return hit;
  };
  SearchResultsModel top("/");
  top.appendHits({bare("etc/hosts", 1)});
  EXPECT_EQ(top.fullPath(1), "/etc/hosts");
  EXPECT_EQ(top.enterPath(1), "/etc/hosts");
  EXPECT_TRUE(top.fullPath(0).empty());

  TempDir t;
  t.writeFile("d/keep.txt", "12345");
  t.writeFile("d/gone.txt", "");
  SearchResultsModel model(wxString::FromUTF8(t.path()) + "/");
  model.appendHits({bare("d/keep.txt", 0), bare("d/gone.txt", 0)});
  EXPECT_EQ(toFileName(model.fullPath(1)), t / "d/keep.txt");
  ::unlink((t / "d/gone.txt").c_str());
  const auto result = model.refreshUnder({wxString::FromUTF8(t / "d")});
  EXPECT_EQ(result.refreshed, 1u);
  EXPECT_EQ(result.removedRows, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(rowNames(model), (std::vector<std::string>{"..", "d/keep.txt"}));
  EXPECT_EQ(model.entry(1).size, 5u);
}

}  // namespace
}  // namespace tsl
