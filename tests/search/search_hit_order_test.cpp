#include "search/search_hit_order.h"

#include "core/preferences.h"
#include "core/text.h"
#include "model/entry_order.h"
#include "search/hit_block.h"
#include "search/search_results_model.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

// Names where folding and byte order can go wrong: case pairs, dot names, upper-case initials
// after dots, punctuation that sorts between the cases, accented and non-Latin letters, a
// character above the basic plane, prefixes, and bytes that are not UTF-8.
const char* const kNames[] = {
    "a",
    "A",
    "ab",
    "aB",
    "a/b",
    "a_b",
    "a-b",
    "a.b",
    "A.B",
    "[x]",
    "`x",
    "_x",
    ".hidden",
    ".Hidden",
    "..dots",
    "..Dots",
    "9lives",
    "Ärger",
    "ärger",
    "arger",
    "zebra",
    "Zebra",
    "é",
    "É",
    "e\xcc\x81",
    "stra\xc3\x9f"
    "e",
    "STRASSE",
    "Σίσυφος",
    "σίσυφος",
    "İstanbul",
    "ıspanak",
    "日本語",
    "\xf0\x9f\x98\x80 smile",
    "bad\xff",
    "bad\xfe",
    "\xc3\x28",
    "\xc3",
    "b\xe9t\xe9",
    "x",
    "",
};

SearchHit hitNamed(const std::string& bytes, std::uint64_t size, bool directory,
                   std::int64_t modified) {
  FileEntry entry;
  entry.name = fromFileName(bytes);
  const auto dot = bytes.rfind('.');
  if (!directory && dot != std::string::npos && dot > 0)
    entry.extension = fromFileName(bytes.substr(dot + 1));
  entry.size = size;
  entry.isDirectory = directory;
  entry.modified = modified;
  const wxString path = "/r/" + entry.name;
  return {std::move(entry), path};
}

int sign(bool less, bool greater) { return less ? -1 : (greater ? 1 : 0); }

TEST(SearchHitOrder, KeyedComparisonDecidesEveryPairAsTheEntryComparisonDoes) {
  std::vector<SearchHit> hits;
  int n = 0;
  for (const char* name : kNames) {
    // Sizes and times repeat so that the names break ties; one time is unknown.
    const std::int64_t modified = n % 7 == 3 ? kUnknownTime : 1000 * (n % 3);
    hits.push_back(hitNamed(name, n % 4, n % 9 == 5, modified));
    ++n;
  }
  hits.push_back(hitNamed("..", 0, true, 0));
  hits.back().entry.isParent = true;
  for (SearchHit& hit : hits) makeSortKey(hit);
  for (int collation : {0, 1, 2, 3})
    for (int key : {kSortByName, kSortByExtension, kSortBySize, kSortByModified, 9})
      for (bool ascending : {true, false}) {
        const EntryOrder entryOrder(key, ascending, collation);
        const HitOrder hitOrder(key, ascending, collation);
        for (const SearchHit& a : hits)
          for (const SearchHit& b : hits)
            ASSERT_EQ(sign(hitOrder(a, b), hitOrder(b, a)),
                      sign(entryOrder(a.entry, b.entry), entryOrder(b.entry, a.entry)))
                << "collation " << collation << " key " << key << " ascending " << ascending << ": "
                << toFileName(a.entry.name) << " / " << toFileName(b.entry.name);
      }
}

// The records the search keeps its hits in order them as the entries they stand for order, by
// every key, direction and collation: among them names that fold alike, names that are not
// UTF-8, equal keys, dots in a folder's name and a directory whose name has one.
TEST(SearchHitOrder, RecordsOrderAsTheEntriesTheyStandFor) {
  const SortMode savedMode = sortMode;
  std::vector<std::string> names(std::begin(kNames), std::end(kNames));
  for (const char* name : {"v1.2/README", "a.B/c", "d/.profile", "D/x.TXT", "d/X.txt",
                           "sub/n\xff.Txt", "\xfe/\xff.t\xffZ", "dir.D"})
    names.push_back(name);
  HitBlock block(names.size());
  HitKeyScratch scratch;
  int n = 0;
  for (const std::string& name : names) {
    FileEntry facts;
    facts.size = static_cast<std::uint64_t>(n % 4);
    facts.modified = n % 7 == 3 ? kUnknownTime : 1000 * (n % 3);
    facts.isDirectory = n % 9 == 5 || name == "dir.D";
    ASSERT_TRUE(block.addFacts(facts, name, facts.isDirectory, scratch));
    ++n;
  }
  // The entries the rows show, with the keys the worker would have made for them.
  std::vector<SearchHit> hits(block.size());
  for (std::size_t i = 0; i < block.size(); ++i) {
    block.fillEntry(block.record(i), hits[i].entry);
    ASSERT_EQ(toFileName(hits[i].entry.name), names[i]);
    makeSortKey(hits[i]);
  }
  for (int collation : {0, 1, 2})
    for (int key : {kSortByName, kSortByExtension, kSortBySize, kSortByModified})
      for (bool ascending : {true, false}) {
        const HitOrder order(key, ascending, collation);
        for (std::size_t i = 0; i < hits.size(); ++i)
          for (std::size_t j = 0; j < hits.size(); ++j) {
            HitSortView a = block.sortView(block.record(i));
            HitSortView b = block.sortView(block.record(j));
            a.entry = &hits[i].entry;
            b.entry = &hits[j].entry;
            ASSERT_EQ(sign(order(a, b), order(b, a)),
                      sign(order(hits[i], hits[j]), order(hits[j], hits[i])))
                << "collation " << collation << " key " << key << " ascending " << ascending << ": "
                << names[i] << " / " << names[j];
          }
      }
  sortMode = savedMode;
}

std::vector<std::string> rowPaths(const SearchResultsModel& model) {
  std::vector<std::string> paths;
  for (size_t row = 0; row < model.rowCount(); ++row) paths.push_back(toUtf8(model.fullPath(row)));
  return paths;
}

// The rows a stable sort of every hit in arrival order gives, compared entry by entry.
std::vector<std::string> fullSortOf(std::vector<SearchHit> hits, int key, bool ascending,
                                    int collation) {
  const EntryOrder order(key, ascending, collation);
  std::stable_sort(hits.begin(), hits.end(),
                   [&](const SearchHit& a, const SearchHit& b) { return order(a.entry, b.entry); });
  std::vector<std::string> paths{""};
  for (const SearchHit& hit : hits) paths.push_back(toUtf8(hit.fullPath));
  return paths;
}

TEST(SearchHitOrder, BatchesMergedWhileASearchRunsEndInTheOrderOfOneFullSort) {
  const SortMode savedMode = sortMode;
  std::mt19937 random(57);
  // Few distinct names, sizes and times, so that many hits tie and the merge must keep them in
  // the order they arrived in; each full path is unique, so the order shows.
  std::vector<SearchHit> all;
  for (int i = 0; i < 1000; ++i) {
    const char* name = kNames[random() % std::size(kNames)];
    SearchHit hit = hitNamed(name, random() % 5, random() % 10 == 0, 1000 * (random() % 4));
    hit.fullPath = wxString::Format("/r/%d", i);
    all.push_back(std::move(hit));
  }
  for (SortMode mode : {SortMode::UpperFirst, SortMode::LocaleSensitive, SortMode::Insensitive})
    for (int key : {kSortByName, kSortByExtension, kSortBySize, kSortByModified})
      for (bool ascending : {true, false}) {
        sortMode = mode;
        SearchResultsModel model("/r");
        model.appendHits({all.begin(), all.begin() + 7});  // before the view chose a sort
        model.setSort(key, ascending);
        std::size_t given = 7;
        while (given < all.size()) {
          const std::size_t batch = std::min<std::size_t>(1 + random() % 150, all.size() - given);
          std::vector<SearchHit> hits(all.begin() + given, all.begin() + given + batch);
          // Hits the worker made keys for and hits without keys mix.
          for (std::size_t i = 0; i < hits.size(); i += 2) makeSortKey(hits[i]);
          model.appendHits(std::move(hits));
          model.setSort(key, ascending);  // as the view does after every batch
          given += batch;
        }
        ASSERT_EQ(rowPaths(model), fullSortOf(all, key, ascending, static_cast<int>(mode)))
            << "mode " << static_cast<int>(mode) << " key " << key << " ascending " << ascending;
      }
  sortMode = savedMode;
}

std::vector<std::string> hitNames(const SearchResultsModel& model) {
  std::vector<std::string> names;
  for (size_t row = 1; row < model.rowCount(); ++row)
    names.push_back(toUtf8(model.entry(row).name));
  return names;
}

TEST(SearchHitOrder, RowsAreSortedAgainWhenTheSortModeOrAHitsFactsChange) {
  const SortMode savedMode = sortMode;
  sortMode = SortMode::UpperFirst;
  SearchResultsModel model("/r");
  std::vector<SearchHit> hits;
  for (const char* name : {"b", "B", "a", "A"}) hits.push_back(hitNamed(name, 0, false, 0));
  model.appendHits(std::move(hits));
  model.setSort(kSortByName, true);
  EXPECT_EQ(hitNames(model), (std::vector<std::string>{"A", "B", "a", "b"}));
  sortMode = SortMode::Insensitive;
  model.setSort(kSortByName, true);
  EXPECT_EQ(hitNames(model), (std::vector<std::string>{"A", "a", "B", "b"}));

  // A hit that grew moves when the view asks for the same sort again.
  TempDir t;
  t.writeFile("d/small", "1");
  t.writeFile("d/grows", "22");
  const wxString dir = wxString::FromUTF8(t / "d");
  SearchResultsModel sized(wxString::FromUTF8(t.path()));
  sized.appendHits({{hitNamed("small", 1, false, 0).entry, dir + "/small"},
                    {hitNamed("grows", 2, false, 0).entry, dir + "/grows"}});
  sized.setSort(kSortBySize, false);
  EXPECT_EQ(hitNames(sized), (std::vector<std::string>{"grows", "small"}));
  t.writeFile("d/small", "4444");
  EXPECT_EQ(sized.refreshUnder({dir}).refreshed, 2u);
  sized.setSort(kSortBySize, false);
  EXPECT_EQ(hitNames(sized), (std::vector<std::string>{"small", "grows"}));
  sortMode = savedMode;
}

}  // namespace
}  // namespace tsl
