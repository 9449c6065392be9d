/*
 * Opens a fake in-memory image through ArchiveFileSystemModel::openContainerIndex and checks how
 * the model reads it: one walk over the whole image, or one listing per directory as it is shown.
 * Each test owns two counters that the fake raises on every listing or walk, so a test can tell an
 * answer from the index from another read of the image. openImage does the opening and gathers
 * what the progress and delta callbacks deliver, and the tests then load directories and compare
 * row names and counters.
 */
#include "archive/archive_model.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tsl {
namespace {

using DeltaItem = ArchiveFileSystemModel::DeltaItem;
using Scope = ArchiveFileSystemModel::OpenScope;

// An image of a few members that counts how it is read.
class FakeImage final : public ContainerReader {
 public:
  explicit FakeImage(bool byDirectory, int* listCalls, int* walkCalls)
      : byDirectory_(byDirectory), listCalls_(listCalls), walkCalls_(walkCalls) {}

  bool listsByDirectory() const override { return byDirectory_; }
  // An item's parent is the text before its last slash, so "sys/deep/core.dat" belongs to
  // "sys/deep", and "boot", which has no slash, to the root. Only direct children are reported:
  // listing "sys" gives "sys/deep" but not core.dat.
  bool listDir(const wxString& dir, const ItemCallback& onItem) const override {
    ++*listCalls_;
    for (const Item& item : items()) {
      const size_t slash = item.path.rfind('/');
      const wxString parent = slash == wxString::npos ? wxString() : item.path.substr(0, slash);
      if (parent == dir) onItem(item);
    }
    return true;
  }
  bool walkAll(const ItemCallback& onItem, const CancelToken& cancel) const override {
    ++*walkCalls_;
    for (const Item& item : items()) {
      if (!cancel.keepGoing()) break;
      onItem(item);
    }
    return true;
  }
  bool readMember(const wxString&, const std::function<bool(const char*, size_t)>&,
                  std::uint64_t*) const override {
    return false;
  }
  std::int64_t fileSize(const wxString&) const override { return -1; }
  bool canReadRanges() const override { return false; }
  size_t readAt(const wxString&, std::int64_t, std::uint8_t*, size_t) const override { return 0; }

  // Each directory stands before what lies in it. Three of the six items are at the top level, and
  // the tests' expected row names follow from these paths, so a change here must be carried into
  // them.
  static std::vector<Item> items() {
    return {{"boot", true, 0, 1000000},
            {"boot/loader.bin", false, 512, 2000000},
            {"readme.txt", false, 12, kUnknownTime},
            {"sys", true, 0, kUnknownTime},
            {"sys/deep", true, 0, kUnknownTime},
            {"sys/deep/core.dat", false, 4096, 3000000}};
  }

 private:
  bool byDirectory_;
  // The counters belong to the test and must outlive the model, which owns the image and may list
  // from it on a later load.
  int* listCalls_;
  int* walkCalls_;
};

struct Opened {
  std::vector<ArchiveFileSystemModel::DeltaRows> batches;
  std::vector<int> percents;
};

// Raises lists and walks through the fake and returns what the callbacks had delivered by the time
// openContainerIndex returned. With withDelta false an empty delta callback is passed.
Opened openImage(ArchiveFileSystemModel& model, bool byDirectory, Scope scope, int& lists,
                 int& walks, bool withDelta = true) {
  Opened opened;
  ArchiveFileSystemModel::DeltaCallback onDelta;
  if (withDelta)
    onDelta = [&opened](ArchiveFileSystemModel::DeltaRows batch) {
      opened.batches.push_back(std::move(batch));
    };
  EXPECT_TRUE(model.openContainerIndex(
      std::make_unique<FakeImage>(byDirectory, &lists, &walks),
      ArchiveLocation(wxString("/images/disc.iso")), {},
      [&opened](int p) { opened.percents.push_back(p); }, onDelta, scope));
  return opened;
}

// A set, so the tests depend neither on row order nor on sorting; the ".." row counts as a name
// too.
std::set<wxString> containerRowNames(const ArchiveFileSystemModel& model) {
  std::set<wxString> names;
  for (size_t i = 0; i < model.rowCount(); ++i) names.insert(model.entry(i).name);
  return names;
}

TEST(ContainerIndex, ImagesThatDoNotListByDirectoryAreIndexedWholeWhateverTheScope) {
  for (Scope scope : {Scope::Browse, Scope::WholeTree}) {
    int lists = 0, walks = 0;
    ArchiveFileSystemModel model;
    const Opened opened = openImage(model, false, scope, lists, walks);
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(containerRowNames(model), (std::set<wxString>{"..", "boot", "readme.txt", "sys"}));
    ASSERT_TRUE(model.load("sys/deep"));
    EXPECT_EQ(containerRowNames(model), (std::set<wxString>{"..", "core.dat"}));
    // Moving to sys/deep was answered from the index built by the single walk.
    EXPECT_EQ(lists, 0);
    EXPECT_EQ(opened.percents, std::vector<int>{100});
    // The first item goes out at once, alone; the rest are batched.
    ASSERT_FALSE(opened.batches.empty());
    EXPECT_EQ(opened.batches.front().size(), 1u);
    size_t rows = 0;
    for (const auto& b : opened.batches) rows += b.size();
    // The batches carry all six items, nested ones included, not just the rows of the directory
    // shown.
    EXPECT_EQ(rows, FakeImage::items().size());
    EXPECT_EQ(model.path(), "/images/disc.iso/sys/deep");
  }
}

TEST(ContainerIndex, ByDirectoryImagesListEachDirectoryOnceWhenShown) {
  int lists = 0, walks = 0;
  ArchiveFileSystemModel model;
  const Opened opened = openImage(model, true, Scope::Browse, lists, walks);
  EXPECT_EQ(walks, 0);
  // Opening lists the root alone; what "sys" holds is not asked for until it is loaded.
  EXPECT_EQ(lists, 1);
  EXPECT_TRUE(opened.batches.empty());
  EXPECT_EQ(containerRowNames(model), (std::set<wxString>{"..", "boot", "readme.txt", "sys"}));

  ASSERT_TRUE(model.load("sys"));
  EXPECT_EQ(lists, 2);
  EXPECT_EQ(containerRowNames(model), (std::set<wxString>{"..", "deep"}));
  ASSERT_TRUE(model.load(""));
  ASSERT_TRUE(model.load("sys"));
  // Going back to the root and into "sys" again adds no listing, since both are already in the
  // index.
  EXPECT_EQ(lists, 2);
  EXPECT_EQ(containerRowNames(model), (std::set<wxString>{"..", "deep"}));
}

TEST(ContainerIndex, ByDirectoryImagesOpenedWholeAreWalked) {
  int lists = 0, walks = 0;
  ArchiveFileSystemModel model;
  openImage(model, true, Scope::WholeTree, lists, walks, false);
  EXPECT_EQ(walks, 1);
  ASSERT_TRUE(model.load("sys/deep"));
  EXPECT_EQ(lists, 0);
  // The walk fills the index at every depth even with no delta callback.
  EXPECT_EQ(model.itemsUnder("").size(), FakeImage::items().size());
}

TEST(ContainerIndex, AReopenReplacesTheIndexAndTheReader) {
  int lists = 0, walks = 0;
  ArchiveFileSystemModel model;
  openImage(model, true, Scope::Browse, lists, walks);
  ASSERT_TRUE(model.load("sys"));
  openImage(model, true, Scope::Browse, lists, walks);
  EXPECT_EQ(model.currentDir(), "");
  // Read after the reopening, because opening lists the root itself and both images raise the same
  // counter.
  const int before = lists;
  ASSERT_TRUE(model.load("sys"));
  EXPECT_EQ(lists, before + 1);  // listed again: a new image, a new set of listed directories
}

}  // namespace
}  // namespace tsl
