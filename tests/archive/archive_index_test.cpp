#include "archive/archive_model.h"

#include "archive/archive_entry.h"
#include "archive/index_pipeline.h"

#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tsl {
namespace {

// An image that lists one directory at a time, from a fixed table, counting its listings.
class ByDirectoryReader final : public ContainerReader {
 public:
  using Listing = std::vector<Item>;

  ByDirectoryReader(std::map<wxString, Listing> table, std::map<wxString, int>* calls)
      : table_(std::move(table)), calls_(calls) {}

  bool listsByDirectory() const override { return true; }
  bool listDir(const wxString& dir, const ItemCallback& onItem) const override {
    ++(*calls_)[dir];
    const auto found = table_.find(dir);
    if (found == table_.end()) return false;
    for (const Item& item : found->second) onItem(item);
    return true;
  }
  bool walkAll(const ItemCallback&, const CancelToken&) const override { return false; }
  bool readMember(const wxString&, const std::function<bool(const char*, size_t)>&,
                  std::uint64_t*) const override {
    return false;
  }
  std::int64_t fileSize(const wxString&) const override { return -1; }
  bool canReadRanges() const override { return false; }
  size_t readAt(const wxString&, std::int64_t, std::uint8_t*, size_t) const override { return 0; }

 private:
  std::map<wxString, Listing> table_;
  std::map<wxString, int>* calls_;
};

ContainerReader::Item item(const char* path, bool isDirectory, std::int64_t size = 0,
                           std::int64_t mtime = kUnknownTime) {
  ContainerReader::Item i;
  i.path = path;
  i.isDirectory = isDirectory;
  i.size = size;
  i.mtime = mtime;
  return i;
}

std::map<wxString, FileEntry> rows(const ArchiveFileSystemModel& model) {
  std::map<wxString, FileEntry> out;
  for (size_t i = 0; i < model.rowCount(); ++i)
    if (!model.entry(i).isParent) out[model.entry(i).name] = model.entry(i);
  return out;
}

class ByDirectoryImage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::map<wxString, ByDirectoryReader::Listing> table;
    table[""] = {item("Windows", true, 0, 1000), item("boot.ini", false, 12, 2000),
                 item("Windows", true, 0, 5000),      // reported twice: updated in place
                 item("boot.ini", false, 99, 3000)};  // the first file of a name wins
    table["Windows"] = {item("Windows/System32", true), item("Windows/notepad.exe", false, 7)};
    // "Broken" has no entry in the table: its listing fails.
    table[""].push_back(item("Broken", true));
    model.openContainerIndex(std::make_unique<ByDirectoryReader>(std::move(table), &calls),
                             ArchiveLocation("/img/system.wim"), {}, {}, {},
                             ArchiveFileSystemModel::OpenScope::Browse);
  }

  std::map<wxString, int> calls;
  ArchiveFileSystemModel model;
};

TEST_F(ByDirectoryImage, TheRootIsListedAtOpenWithRepeatedNamesMerged) {
  EXPECT_EQ(calls[""], 1);
  EXPECT_EQ(calls.size(), 1u);  // nothing else was read
  auto root = rows(model);
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root["Windows"].modified, 5000);
  EXPECT_TRUE(root["Windows"].isDirectory);
  EXPECT_EQ(root["boot.ini"].size, 12u);
  EXPECT_EQ(root["boot.ini"].modified, 2000);
  EXPECT_EQ(root["boot.ini"].extension, "ini");
}

TEST_F(ByDirectoryImage, EachDirectoryIsListedOnceWhenFirstShown) {
  ASSERT_TRUE(model.load("Windows"));
  EXPECT_EQ(calls["Windows"], 1);
  auto windows = rows(model);
  ASSERT_EQ(windows.size(), 2u);  // named by the last component of the item path
  EXPECT_TRUE(windows["System32"].isDirectory);
  EXPECT_EQ(windows["notepad.exe"].size, 7u);
  EXPECT_EQ(model.path(), "/img/system.wim/Windows");

  ASSERT_TRUE(model.load(""));
  ASSERT_TRUE(model.load("Windows/"));
  EXPECT_EQ(calls["Windows"], 1);
  EXPECT_EQ(calls[""], 1);
  EXPECT_EQ(rows(model).size(), 2u);  // no row added twice
}

TEST_F(ByDirectoryImage, AFailedListingShowsTheDirectoryEmptyAndIsNotRetried) {
  ASSERT_TRUE(model.load("Broken"));
  EXPECT_EQ(model.rowCount(), 1u);
  ASSERT_TRUE(model.load("Broken"));
  EXPECT_EQ(calls["Broken"], 1);
  EXPECT_FALSE(model.load("Missing"));  // never reported, so not in the index
}

TEST(ArchiveIndex, BatchRowsReadBackEveryFactAndStageTheSameListing) {
  ArchiveFileSystemModel model;
  model.resetIndex(ArchiveLocation("/a.tar"));
  ArchiveFileSystemModel::DeltaRows batch;
  model.setPendingBatch(&batch);
  // A name with a character beyond the basic plane and one that is no character at all
  // (the toolkit's stand-in for a byte that is not UTF-8).
  const wxString odd = wxString::FromUTF8("\xf0\x9f\x93\x81 caf\xc3\xa9") + wxUniChar(0xDC80);
  model.addMember("d/" + odd + ".TXT", false, 1u << 31, 5000, "-rw-r-----", "ann", "staff", false,
                  "", false);
  model.addMember("d/link", false, 0, kUnknownTime, "lrwxrwxrwx", "", "", true, "../" + odd, false);
  model.addMember("d/fifo", false, 0, 7000, "prw-r--r--", "bob", "", false, "", true);
  model.finishIndex();
  model.showRoot();

  ASSERT_EQ(batch.size(), 4u);  // d, then its three rows
  const ArchiveFileSystemModel::DeltaRows copy = batch;
  batch.clear();
  const ArchiveFileSystemModel::DeltaItem file = copy[1];
  EXPECT_EQ(file.parentDir, "d");
  EXPECT_EQ(file.entry.name, odd + ".TXT");
  EXPECT_EQ(file.entry.extension, "txt");
  EXPECT_EQ(file.entry.size, 1u << 31);
  EXPECT_EQ(file.entry.modified, 5000);
  EXPECT_EQ(file.entry.permissions, "-rw-r-----");
  EXPECT_EQ(file.entry.owner, "ann");
  EXPECT_EQ(file.entry.group, "staff");
  const ArchiveFileSystemModel::DeltaItem link = copy[2];
  EXPECT_TRUE(link.entry.isLink);
  EXPECT_EQ(link.entry.linkTarget, "../" + odd);
  EXPECT_EQ(link.entry.modified, kUnknownTime);
  EXPECT_TRUE(copy[3].entry.notViewable);
  EXPECT_TRUE(copy[0].entry.isDirectory);
  EXPECT_TRUE(copy[0].parentDir.empty());

  // A staged model that applies the batch lists what the index lists.
  ArchiveFileSystemModel staged;
  staged.setLocation(ArchiveLocation("/a.tar"));
  staged.applyDelta(copy);
  ASSERT_TRUE(model.load("d"));
  ASSERT_TRUE(staged.load("d"));
  ASSERT_EQ(staged.rowCount(), model.rowCount());
  for (size_t i = 0; i < model.rowCount(); ++i) {
    EXPECT_EQ(staged.entry(i).contentHash(), model.entry(i).contentHash()) << i;
    EXPECT_EQ(staged.entry(i).extension, model.entry(i).extension) << i;
  }
}

// Rows hold sizes and times in 48 bits: every value a real member has comes back exactly,
// times before 1970 included; a claim past the range reads as the largest size or no time.
TEST(ArchiveIndex, SizesAndTimesComeBackExactlyWithinTheirRange) {
  struct Case {
    std::int64_t size;
    std::int64_t modified;
    std::int64_t sizeShown;
    std::int64_t modifiedShown;
  };
  constexpr std::int64_t kLargest = (std::int64_t{1} << 48) - 1;
  const Case cases[] = {
      {0, 0, 0, 0},
      {1, -1000, 1, -1000},
      {std::int64_t{1} << 32, 1700000000123, std::int64_t{1} << 32, 1700000000123},
      {(std::int64_t{1} << 40) + 5, -(std::int64_t{1} << 40) - 7, (std::int64_t{1} << 40) + 5,
       -(std::int64_t{1} << 40) - 7},
      {kLargest, (std::int64_t{1} << 47) - 1, kLargest, (std::int64_t{1} << 47) - 1},
      {std::int64_t{1} << 62, std::int64_t{1} << 50, kLargest, kUnknownTime},
      {5, kUnknownTime, 5, kUnknownTime},
  };
  ArchiveFileSystemModel model;
  model.resetIndex(ArchiveLocation("/a.tar"));
  for (size_t i = 0; i < std::size(cases); ++i)
    model.addMember(wxString::Format("f%zu", i), false, cases[i].size, cases[i].modified, "", "",
                    "", false, "", false);
  model.finishIndex();
  model.showRoot();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int row = [&] {
      for (size_t r = 0; r < model.rowCount(); ++r)
        if (model.entry(r).name == wxString::Format("f%zu", i)) return static_cast<int>(r);
      return -1;
    }();
    ASSERT_GE(row, 0) << i;
    EXPECT_EQ(static_cast<std::int64_t>(model.entry(row).size), cases[i].sizeShown) << i;
    EXPECT_EQ(model.entry(row).modified, cases[i].modifiedShown) << i;
  }
}

TEST(ArchiveIndex, ImpliedDirectoriesAreCompletedByTheirOwnEntryWithoutASecondRow) {
  ArchiveFileSystemModel model;
  model.resetIndex(ArchiveLocation("/a.tar"));
  ArchiveFileSystemModel::DeltaRows batch;
  model.setPendingBatch(&batch);
  model.addMember("x/y/z.txt", false, 3, 1000, "-rw-r--r--", "", "", false, "", false);
  model.addMember("x/", true, 0, 9000, "drwxr-xr-x", "ann", "", false, "", false);
  model.addMember("x/y", true, 0, kUnknownTime, "", "", "", false, "", false);
  model.addMember("x/y/z.txt", false, 5, 1000, "", "", "", false, "", false);
  model.addMember("x/y/z.txt/", true, 0, kUnknownTime, "", "", "", false, "", false);
  model.addMember("./../x/evil", false, 1, 0, "", "", "", false, "", false);
  model.finishIndex();
  model.showRoot();

  // x, y and z.txt once each, plus the directory z.txt beside the file of that name.
  ASSERT_EQ(batch.size(), 4u);
  EXPECT_EQ(batch[0].parentDir, "");
  EXPECT_EQ(batch[1].parentDir, "x");
  EXPECT_EQ(batch[2].parentDir, "x/y");
  EXPECT_EQ(batch[3].parentDir, "x/y");
  EXPECT_TRUE(batch[3].entry.isDirectory);

  auto root = rows(model);
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root["x"].modified, 9000);
  EXPECT_EQ(root["x"].permissions, "drwxr-xr-x");
  EXPECT_EQ(root["x"].owner, "ann");
  ASSERT_TRUE(model.load("x"));
  EXPECT_EQ(rows(model)["y"].modified, kUnknownTime);
  ASSERT_TRUE(model.load("x/y"));
  EXPECT_EQ(model.rowCount(), 3u);  // "..", the file z.txt (first size kept) and the directory
  EXPECT_EQ(model.itemsUnder("x/y").size(), 2u);
}

// Library entries as a tar would give them: a member stored twice under two spellings of one
// path, hard links before and after the second copy, and modes that change from member to
// member.
TEST(ArchiveIndex, LibraryEntriesKeepTheFirstRowOfAPathAndTheirOwnModes) {
  struct Member {
    const char* path;
    unsigned type;
    int perm;
    std::int64_t size;
    const char* hardlink;
  };
  const Member members[] = {
      {"d/f.txt", AE_IFREG, 0644, 3, nullptr},    {"d/early", AE_IFREG, 0644, 0, "d/f.txt"},
      {"./d//f.txt", AE_IFREG, 0755, 7, nullptr}, {"d/late", AE_IFREG, 0644, 0, "./d/f.txt"},
      {"d/x.sh", AE_IFREG, 0755, 1, nullptr},     {"d/g.txt", AE_IFREG, 0644, 2, nullptr},
  };
  ArchiveFileSystemModel model;
  model.resetIndex(ArchiveLocation("/a.tar"));
  ArchiveFileSystemModel::DeltaRows batch;
  model.setPendingBatch(&batch);
  archive_entry* entry = archive_entry_new();
  for (const Member& m : members) {
    archive_entry_clear(entry);
    archive_entry_copy_pathname(entry, m.path);
    archive_entry_set_filetype(entry, m.type);
    archive_entry_set_perm(entry, m.perm);
    archive_entry_set_size(entry, m.size);
    if (m.hardlink != nullptr) archive_entry_copy_hardlink(entry, m.hardlink);
    model.indexEntry(entry);
  }
  archive_entry_free(entry);
  model.finishIndex();
  model.showRoot();

  ASSERT_EQ(batch.size(), 6u);  // d, then f.txt, early, late, x.sh and g.txt once each
  ASSERT_TRUE(model.load("d"));
  auto d = rows(model);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d["f.txt"].size, 3u);
  EXPECT_EQ(d["f.txt"].permissions, "-rw-r--r--");
  EXPECT_EQ(d["early"].size, 3u);
  EXPECT_EQ(d["late"].size, 7u);  // a link takes the size its target had when it came
  EXPECT_EQ(d["x.sh"].permissions, "-rwxr-xr-x");
  EXPECT_EQ(d["g.txt"].permissions, "-rw-r--r--");
}

// Further names are remembered with the member that holds their data, in normal form; a
// stored target that is absolute or climbs names no member and is left out.
TEST(ArchiveIndex, HardLinksMapFurtherNamesToTheirHolderInsideTheArchive) {
  const std::pair<const char*, const char*> members[] = {
      {"d/f.txt", nullptr},     {"d/second", "./d//f.txt"}, {"top", "d/f.txt"},
      {"d/abs", "/etc/passwd"}, {"d/up", "../d/f.txt"},     {"d/self", "d/self"},
  };
  ArchiveFileSystemModel model;
  model.resetIndex(ArchiveLocation("/a.tar"));
  archive_entry* entry = archive_entry_new();
  for (const auto& [path, hardlink] : members) {
    archive_entry_clear(entry);
    archive_entry_copy_pathname(entry, path);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, hardlink ? 0 : 3);
    if (hardlink != nullptr) archive_entry_copy_hardlink(entry, hardlink);
    model.indexEntry(entry);
  }
  archive_entry_free(entry);
  model.finishIndex();

  const ArchiveIndex::HardLinkMap expected = {{"d/second", "d/f.txt"}, {"top", "d/f.txt"}};
  EXPECT_EQ(model.hardLinks(), expected);
  EXPECT_TRUE(model.membersComplete());
  model.resetIndex(ArchiveLocation("/b.tar"));
  EXPECT_TRUE(model.hardLinks().empty()) << "a new index forgets the old archive's links";
}

// The index keeps names in a compact form of its own: names outside ASCII, outside the basic
// plane and of bytes that were never UTF-8 come back exactly, link targets too, and the tree
// lists directory by directory in the order of their characters.
TEST(ArchiveIndex, NamesOfAnyCharactersComeBackExactlyInCharacterOrder) {
  const wxString e = wxString::FromUTF8("\xc3\xa9");
  const wxString face = wxString::FromUTF8("\xf0\x9f\x98\x80");
  const wxString nihon = wxString::FromUTF8("\xe6\x97\xa5\xe6\x9c\xac");
  const wxString latin = decodeMemberName("lat\xe9");  // as old tools stored it
  const wxString files[] = {"z" + e + "/caf" + e + ".TXT",
                            "z" + e + "/" + face,
                            nihon + "/a",
                            latin + "/x",
                            "a b/c",
                            "a/c",
                            "a.d/x"};
  ArchiveFileSystemModel model;
  model.resetIndex(ArchiveLocation("/n.tar"));
  for (const wxString& file : files)
    model.addMember(file, false, 1, kUnknownTime, "", "", "", file == "a/c", face + e, false);
  model.finishIndex();

  std::vector<wxString> paths;
  std::vector<wxString> parents;
  for (const ArchiveItem& item : model.itemsUnder("")) {
    paths.push_back(item.path);
    const size_t slash = item.path.rfind('/');
    parents.push_back(slash == wxString::npos ? wxString() : item.path.substr(0, slash));
    if (item.path == "a/c") {
      EXPECT_TRUE(item.isLink);
      EXPECT_EQ(item.linkTarget, face + e);
    }
  }
  EXPECT_TRUE(std::is_sorted(parents.begin(), parents.end()));
  std::vector<wxString> expected(std::begin(files), std::end(files));
  for (const wxString& dir :
       {"z" + e, nihon, latin, wxString("a b"), wxString("a"), wxString("a.d")})
    expected.push_back(dir);
  std::sort(expected.begin(), expected.end());
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, expected);

  ASSERT_TRUE(model.load("z" + e));
  auto z = rows(model);
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z["caf" + e + ".TXT"].extension, "txt");
  EXPECT_EQ(z[face].extension, "");
  EXPECT_TRUE(model.load(latin));
}

// Rows are found again by directory and name across a whole archive: the same names in many
// directories stay apart, a repeated path keeps its first row however late it comes, a file
// and a directory may share a name, and a link target longer than the arena's blocks reads
// back whole with the rows stored after it.
TEST(ArchiveIndex, ManyDirectoriesOfTheSameNamesKeepTheirOwnRows) {
  constexpr int kDirectories = 120;
  constexpr int kFiles = 30;
  const wxString longTarget(L'x', 70000);
  ArchiveFileSystemModel model;
  model.resetIndex(ArchiveLocation("/m.tar"));
  const auto add = [&](const wxString& path, std::int64_t size, const wxString& link = {}) {
    model.addMember(path, false, size, kUnknownTime, "", "", "", !link.empty(), link, false);
  };
  for (int d = 0; d < kDirectories; ++d)
    for (int f = 0; f < kFiles; ++f) add(wxString::Format("d%d/f%d", d, f), d * 1000 + f);
  add("d7/f3", 1);  // the first member of a path keeps its row
  add("d0/long", 5, longTarget);
  add("d0/after", 6, "t");
  model.addMember("d9/f2", true, 0, kUnknownTime, "", "", "", false, "", false);
  add("d9/f2/inner", 8);
  model.finishIndex();

  ASSERT_EQ(model.itemsUnder("").size(), size_t{kDirectories} * (kFiles + 1) + 4);
  ASSERT_TRUE(model.load("d7"));
  auto d7 = rows(model);
  EXPECT_EQ(d7.size(), size_t{kFiles});
  EXPECT_EQ(d7["f3"].size, 7003u);
  ASSERT_TRUE(model.load("d0"));
  auto d0 = rows(model);
  EXPECT_EQ(d0["long"].linkTarget, longTarget);
  EXPECT_EQ(d0["after"].linkTarget, "t");
  EXPECT_EQ(d0["after"].size, 6u);
  ASSERT_TRUE(model.load("d9"));
  std::vector<FileEntry> d9;
  model.appendRowsOf("d9", d9);
  const auto named =
      std::count_if(d9.begin(), d9.end(), [](const FileEntry& row) { return row.name == "f2"; });
  EXPECT_EQ(named, 2) << "a file and a directory of one name are two rows";
  ASSERT_TRUE(model.load("d9/f2"));
  EXPECT_EQ(rows(model)["inner"].size, 8u);
}

// The facts an open copies out of an entry for the index read names as the library's UTF-8
// forms do, whether or not they are plain ASCII, and a record filled again keeps nothing of
// the entry before.
TEST(ArchiveEntryFacts, NamesAndOwnersReadAsTheLibraryGivesThemAndRefillCleanly) {
  struct Case {
    std::string path;
    std::string owner;
    std::string hardlink;
  };
  const Case cases[] = {
      {"./docs/a.txt", "alice", ""},        {"././a", "", "docs/a.txt"},
      {"docs//b.txt", "j\xc3\xbcrgen", ""}, {"caf\xc3\xa9.txt", "j\xfcrgen", "./caf\xe9.txt"},
      {"caf\xe9.txt", "bob", ""},           {"\xff\xfe", "", ""},
  };
  ArchiveEntryFacts facts;  // reused, as an open reuses its records
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    archive_entry* entry = archive_entry_new();
    archive_entry_copy_pathname(entry, c.path.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    if (!c.owner.empty()) archive_entry_copy_uname(entry, c.owner.c_str());
    archive_entry_copy_gname(entry, c.owner.empty() ? "staff" : c.owner.c_str());
    if (!c.hardlink.empty()) archive_entry_copy_hardlink(entry, c.hardlink.c_str());
    facts.setPaths(entry);
    facts.read(entry);

    const wxString path = archiveEntryPath(entry);
    EXPECT_EQ(facts.storedPath, path);
    EXPECT_EQ(facts.normalizedPath(), normalizeMemberPath(path));
    const char* owner = archive_entry_uname_utf8(entry);
    EXPECT_EQ(facts.owner, owner != nullptr ? owner : "");
    const char* group = archive_entry_gname_utf8(entry);
    EXPECT_EQ(facts.group, group != nullptr ? group : "");
    EXPECT_EQ(facts.hardlink.empty(), c.hardlink.empty());
    EXPECT_TRUE(facts.symlink.empty());
    archive_entry_free(entry);
  }
}

}  // namespace
}  // namespace tsl
