#include "model/local_file_system_model.h"

#include "core/preferences.h"
#include "core/text.h"
#include "model/entry_order.h"
#include "model/filter_compiled.h"
#include "model/local_dir_reader.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace tsl {
namespace {

using test::TempDir;

constexpr std::uint64_t kSeed = 0x14650fb0739d0383ULL;

// A rule that matches files of at least minSize bytes.
CompiledRule sizeRule(int action, std::uint64_t minSize, std::optional<Rgb> colour = std::nullopt) {
  CompiledCondition c;
  c.kind = 2;
  c.sizeMode = 1;
  c.hasSizeFrom = true;
  c.sizeFrom = minSize;
  CompiledRule r;
  r.action = action;
  r.colour = colour;
  r.conditions.push_back(c);
  return r;
}

std::shared_ptr<const CompiledFilter> filterOf(std::vector<CompiledRule> rules) {
  auto f = std::make_shared<CompiledFilter>();
  f->hasRules = !rules.empty();
  f->rules = std::move(rules);
  return f;
}

std::vector<wxString> rowNames(const FileSystemModel& m) {
  std::vector<wxString> names;
  for (size_t r = 0; r < m.rowCount(); ++r) names.push_back(m.entry(r).name);
  return names;
}

FileEntry fileEntry(const char* name, std::uint64_t size) {
  FileEntry e;
  e.name = name;
  e.size = size;
  return e;
}

class LocalModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.writeFile("b.txt", std::string(10, 'b'));
    dir.writeFile("a.txt", std::string(500, 'a'));
    dir.writeFile("c.log", std::string(200, 'c'));
    dir.makeDir("sub");
    location = fromFileName(dir.path());
    ASSERT_TRUE(model.load(location));
  }

  TempDir dir;
  wxString location;
  LocalFileSystemModel model;
};

TEST_F(LocalModelTest, LoadListsSortedRowsWithPaths) {
  EXPECT_EQ(model.path(), location);
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"..", "sub", "a.txt", "b.txt", "c.log"}));
  EXPECT_EQ(model.totalEntries(), 5u);
  EXPECT_TRUE(model.appliesFilters());
  EXPECT_FALSE(model.rowColour(2).has_value());

  EXPECT_TRUE(model.fullPath(0).empty());
  EXPECT_TRUE(model.fullPath(5).empty());
  EXPECT_EQ(model.fullPath(2), location + "/a.txt");
  EXPECT_EQ(model.enterPath(1), location + "/sub");
  EXPECT_EQ(model.enterPath(99), location);
  EXPECT_EQ(model.parentPath(), fromFileName(dir.path().substr(0, dir.path().rfind('/'))));

  const ModelCapabilities caps = model.capabilities();
  EXPECT_TRUE(caps.copyOut && caps.remove && caps.modify && caps.create && caps.acceptNew);

  LocalFileSystemModel root;
  ASSERT_TRUE(root.load("/"));
  EXPECT_EQ(root.parentPath(), "/");
  EXPECT_EQ(root.enterPath(1), "/" + root.entry(1).name);
  EXPECT_EQ(root.fullPath(1), "/" + root.entry(1).name);
}

TEST_F(LocalModelTest, LoadingAgainRefillsTheSameModel) {
  dir.writeFile("sub/inner.txt", "x");
  ASSERT_TRUE(model.load(model.enterPath(1)));
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"..", "inner.txt"}));
  ASSERT_TRUE(model.load(model.parentPath()));
  EXPECT_EQ(model.path(), location);
  EXPECT_EQ(model.rowCount(), 5u);
  // A listing refills a large enough vector, even when the directory text lives inside it.
  std::vector<FileEntry> listing(100);
  listing[1].name = location;
  ASSERT_TRUE(listDirectory(listing[1].name, &listing, {}));
  EXPECT_EQ(listing.size(), 5u);
  EXPECT_EQ(listing[0].name, "..");
}

TEST_F(LocalModelTest, FailedLoadKeepsTheModelAsItWas) {
  EXPECT_FALSE(model.load(location + "/missing"));
  EXPECT_EQ(model.path(), location);
  EXPECT_EQ(model.rowCount(), 5u);
}

TEST_F(LocalModelTest, SortKeyAndDirectionApplyToLaterListings) {
  model.setSort(2, false);
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"..", "sub", "a.txt", "c.log", "b.txt"}));
  dir.writeFile("d.bin", std::string(300, 'd'));
  ASSERT_TRUE(model.load(location));
  EXPECT_EQ(rowNames(model),
            (std::vector<wxString>{"..", "sub", "a.txt", "d.bin", "c.log", "b.txt"}));
}

TEST_F(LocalModelTest, UnfilteredSignatureFollowsOnlyTheCount) {
  const std::uint64_t five = model.viewSignature();
  model.setSort(2, true);
  EXPECT_EQ(model.viewSignature(), five);
  LocalFileSystemModel other;
  std::vector<FileEntry> entries(5);
  other.replaceEntries(entries);
  EXPECT_EQ(other.viewSignature(), five);
  entries.pop_back();
  other.replaceEntries(entries);
  EXPECT_NE(other.viewSignature(), five);

  LocalFileSystemModel empty;
  EXPECT_EQ(empty.viewSignature(), 0u);
  empty.setLocalFilter(filterOf({sizeRule(0, 1)}));
  EXPECT_EQ(empty.viewSignature(), kSeed);
  empty.setLocalFilter(nullptr);
  EXPECT_NE(empty.viewSignature(), kSeed);
  EXPECT_NE(empty.viewSignature(), 0u);
}

TEST_F(LocalModelTest, FilterThatHidesNothingStillChangesTheSignature) {
  const std::uint64_t unfiltered = model.viewSignature();
  model.setLocalFilter(filterOf({sizeRule(0, 1000000)}));
  EXPECT_EQ(model.rowCount(), model.totalEntries());
  EXPECT_NE(model.viewSignature(), unfiltered);

  // A filter without rules does not count as filtering.
  model.setLocalFilter(filterOf({}));
  EXPECT_EQ(model.viewSignature(), unfiltered);
}

TEST_F(LocalModelTest, FiltersHideAndColourFilesOnly) {
  constexpr Rgb red{255, 0, 0}, blue{0, 0, 255};
  // Hide files of 400 bytes or more; colour those of 100 or more red.
  model.setLocalFilter(filterOf({sizeRule(0, 400), sizeRule(2, 100, red)}));
  // Globally, everything of 1 byte or more is blue.
  model.setGlobalFilters(filterOf({sizeRule(1, 1, blue)}));
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"..", "sub", "b.txt", "c.log"}));
  EXPECT_EQ(model.totalEntries(), 5u);
  EXPECT_FALSE(model.rowColour(0).has_value());
  EXPECT_FALSE(model.rowColour(1).has_value());
  EXPECT_EQ(model.rowColour(2), blue);
  EXPECT_EQ(model.rowColour(3), red);
  EXPECT_FALSE(model.rowColour(4).has_value());
  EXPECT_EQ(model.fullPath(2), location + "/b.txt");

  // Re-sorting keeps the same rows visible but moves them, which changes the signature.
  const std::uint64_t before = model.viewSignature();
  model.setSort(2, true);
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"..", "sub", "b.txt", "c.log"}));
  EXPECT_NE(model.viewSignature(), before);
  model.setSort(0, true);
  EXPECT_EQ(model.viewSignature(), before);

  // Filters stay across loads.
  dir.writeFile("e.big", std::string(1000, 'e'));
  ASSERT_TRUE(model.load(location));
  EXPECT_EQ(model.rowCount(), 4u);
  EXPECT_EQ(model.totalEntries(), 6u);

  model.setLocalFilter(nullptr);
  model.setGlobalFilters(nullptr);
  EXPECT_EQ(model.rowCount(), 6u);
  EXPECT_FALSE(model.rowColour(3).has_value());
}

TEST_F(LocalModelTest, ApplyChangesReplacesAddsAndRemovesByExactName) {
  std::vector<FileEntry> changed = {fileEntry("b.txt", 7777), fileEntry("new.txt", 1)};
  model.applyChanges({"A.TXT", "c.log", "..", "nothing"}, std::move(changed));
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"..", "sub", "a.txt", "b.txt", "new.txt"}));
  EXPECT_EQ(model.entry(3).size, 7777u);

  model.applyChanges({}, {fileEntry("a.txt", 3)});
  EXPECT_EQ(model.totalEntries(), 5u);
  EXPECT_EQ(model.entry(2).size, 3u);
}

// Without a name collation, entries that tie on the key keep the order they were shown in,
// through re-sorts and changes alike, not the order they were listed in.
TEST(LocalModel, TiesKeepTheOrderShownBefore) {
  sortMode = SortMode::Unsorted;
  LocalFileSystemModel model;
  model.replaceEntries(
      {fileEntry("x", 2), fileEntry("y", 1), fileEntry("z", 2), fileEntry("w", 1)});
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"x", "y", "z", "w"}));
  model.setSort(2, true);
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"y", "w", "x", "z"}));
  model.setSort(2, false);
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"x", "z", "y", "w"}));
  model.setSort(0, true);
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"x", "z", "y", "w"}));
  model.applyChanges({"z"}, {fileEntry("v", 2)});
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"x", "y", "w", "v"}));
  model.setLocalFilter(filterOf({sizeRule(0, 2)}));
  EXPECT_EQ(rowNames(model), (std::vector<wxString>{"y", "w"}));
  EXPECT_EQ(model.entry(1).size, 1u);
  sortMode = SortMode::UpperFirst;
}

TEST(LocalModel, NamesThatAreNotUtf8KeepTheirBytes) {
  TempDir dir;
  const std::string odd = "\xff\xfe-name";
  dir.writeFile(odd, "x");
  LocalFileSystemModel model;
  ASSERT_TRUE(model.load(fromFileName(dir.path())));
  ASSERT_EQ(model.rowCount(), 2u);
  EXPECT_FALSE(model.entry(1).name.empty());
  EXPECT_EQ(toFileName(model.fullPath(1)), dir / odd);
  EXPECT_EQ(::access(toFileName(model.fullPath(1)).c_str(), F_OK), 0);
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

// Names that tie under one collation and not under another, sizes and times that tie, and
// directories among the files.
std::vector<FileEntry> mixedEntries(std::uint32_t seed, int count, const char* stem) {
  std::vector<FileEntry> entries;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t r = seed >> 8;
    FileEntry e;
    wxString base = wxString::Format("%s%d", (r & 1) ? "A" : "b", static_cast<int>(r % 37));
    if ((r & 4) && !(r & 8)) base = base.Upper();
    e.name = wxString::Format("%s%s_%d", (r & 2) ? "." : "", base, i) + stem;
    e.isDirectory = (r % 7) == 0;
    e.extension = e.isDirectory ? wxString() : entryExtension(e.name);
    e.size = e.isDirectory ? 0 : r % 5;
    e.modified = (r % 11) == 0 ? kUnknownTime : static_cast<std::int64_t>(r % 4) * 1000;
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<FileEntry> everyEntry(const LocalFileSystemModel& model) {
  std::vector<FileEntry> entries;
  for (size_t r = 0; r < model.rowCount(); ++r) entries.push_back(model.entry(r));
  return entries;
}

// The changes are merged into the order already shown instead of sorting everything again: the
// rows must come out exactly as a stable sort of the kept rows followed by the changed ones.
TEST(LocalModel, ChangesTakeThePlacesAWholeSortWouldGiveThem) {
  for (const SortMode mode : {SortMode::UpperFirst, SortMode::LocaleSensitive,
                              SortMode::Insensitive, SortMode::Unsorted}) {
    for (int key = 0; key <= 3; ++key) {
      for (const bool ascending : {true, false}) {
        sortMode = mode;
        const std::string what =
            fmt::format("collation {} key {} ascending {}", static_cast<int>(mode), key, ascending);
        std::vector<FileEntry> listed = mixedEntries(7u + key, 120, "");
        FileEntry parent;
        parent.name = "..";
        parent.isParent = true;
        parent.isDirectory = true;
        listed.insert(listed.begin() + 60, parent);
        LocalFileSystemModel model;
        model.setSort(key, ascending);
        model.replaceEntries(listed);

        // Every fifth row goes, every seventh comes back changed, and new ones arrive.
        std::vector<wxString> removed;
        std::vector<FileEntry> changed = mixedEntries(99u + key, 25, "-new");
        for (size_t r = 0; r < model.rowCount(); r += 5) removed.push_back(model.entry(r).name);
        for (size_t r = 3; r < model.rowCount(); r += 7) {
          FileEntry e = model.entry(r);
          e.size += 2;
          changed.push_back(e);
        }
        std::vector<FileEntry> expected;
        std::vector<wxString> named = removed;
        for (const FileEntry& e : changed) named.push_back(e.name);
        for (const FileEntry& e : everyEntry(model))
          if (e.isParent || std::find(named.begin(), named.end(), e.name) == named.end())
            expected.push_back(e);
        for (const FileEntry& e : changed) expected.push_back(e);
        LocalFileSystemModel fresh;
        fresh.setSort(key, ascending);
        fresh.replaceEntries(expected);

        model.applyChanges(removed, changed);
        EXPECT_EQ(rowNames(model), rowNames(fresh)) << what;
        EXPECT_EQ(model.entriesHash(), listingHash(everyEntry(model))) << what;
      }
    }
  }
  sortMode = SortMode::UpperFirst;
}

// A relist sorted and hashed on its worker is taken as it comes when the model's order is
// still the one it was sorted in, and sorted again when the order changed meanwhile.
TEST(LocalModel, AListingSortedElsewhereIsTakenOrSortedAgain) {
  sortMode = SortMode::Insensitive;
  std::vector<FileEntry> listed = mixedEntries(5u, 120, "");
  const std::uint64_t hash = listingHash(listed);
  LocalFileSystemModel expected;
  expected.setSort(kSortBySize, false);
  expected.replaceEntries(listed);
  const std::vector<wxString> order = rowNames(expected);

  std::vector<FileEntry> sorted = listed;
  sortEntries(sorted, kSortBySize, false, static_cast<int>(SortMode::Insensitive));
  LocalFileSystemModel same;
  same.setSort(kSortBySize, false);
  same.adoptListing(sorted, {kSortBySize, false, static_cast<int>(SortMode::Insensitive)}, hash);
  EXPECT_EQ(rowNames(same), order);
  EXPECT_EQ(same.entriesHash(), hash);

  // Sorted by name on the worker, while the panel changed to sizes, then the collation.
  std::vector<FileEntry> byName = listed;
  sortEntries(byName, kSortByName, true, static_cast<int>(SortMode::UpperFirst));
  LocalFileSystemModel moved;
  moved.setSort(kSortBySize, false);
  moved.adoptListing(byName, {kSortByName, true, static_cast<int>(SortMode::UpperFirst)}, hash);
  EXPECT_EQ(rowNames(moved), order);
  EXPECT_EQ(moved.entriesHash(), hash);
  sortMode = SortMode::UpperFirst;
}

// A panel following a large folder applies batches of new entries to the model it shows. A
// listing read from disk has room for them, so the entries already there stay where they are
// instead of all moving on the GUI thread; a large listing without room says so, and the panel
// lists the folder again on a worker instead.
TEST(LocalModel, AListedFolderTakesNewEntriesWithoutMovingTheOthers) {
  TempDir dir;
  constexpr int kListed = 2000;
  for (int i = 0; i < kListed; ++i) dir.writeFile(fmt::format("entry-{:05d}", i), "");
  LocalFileSystemModel model;
  ASSERT_TRUE(model.load(fromFileName(dir.path())));
  const FileEntry* listed = &model.entry(1);
  const wxString name = listed->name;
  std::vector<FileEntry> added;
  for (int i = 0; i < kListed / 8; ++i)
    added.push_back(fileEntry(fmt::format("added-{:05d}", i).c_str(), 1));
  EXPECT_TRUE(model.takesChangesInPlace(added.size()));
  model.applyChanges({}, std::move(added));
  ASSERT_EQ(model.rowCount(), 1u + kListed + kListed / 8);
  const int row = model.rowOfName(name);
  ASSERT_GE(row, 0);
  EXPECT_EQ(&model.entry(row), listed) << "the listed entries moved";

  std::vector<FileEntry> full = mixedEntries(3u, 20000, "");
  full.shrink_to_fit();
  LocalFileSystemModel large;
  large.adoptListing(std::move(full), {0, true, LocalFileSystemModel::collationInForce()}, 0);
  EXPECT_FALSE(large.takesChangesInPlace(1));
  EXPECT_TRUE(model.takesChangesInPlace(1)) << "a small listing moves cheaply";
}

// The hash a relist is compared with covers the entries a filter hides: an unchanged directory
// shown through a filter is not taken over again and again.
TEST_F(LocalModelTest, TheEntriesHashCoversHiddenEntriesAndFollowsChanges) {
  std::vector<FileEntry> listed;
  ASSERT_TRUE(listDirectory(location, &listed, {}));
  model.setLocalFilter(filterOf({sizeRule(0, 300)}));
  ASSERT_LT(model.rowCount(), model.totalEntries());
  EXPECT_EQ(model.entriesHash(), listingHash(listed));
  model.applyChanges({"b.txt"}, {fileEntry("z.txt", 1)});
  std::erase_if(listed, [](const FileEntry& e) { return e.name == "b.txt"; });
  listed.push_back(fileEntry("z.txt", 1));
  EXPECT_EQ(model.entriesHash(), listingHash(listed));
}

}  // namespace
}  // namespace tsl
