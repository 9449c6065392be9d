#include "archive/member_store.h"

#include "archive_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;
constexpr std::int64_t MiB = 1048576;

std::string bytesOf(std::int64_t length, char fill = 'b') {
  return std::string(static_cast<size_t>(length), fill);
}

class MemberStoreTest : public testing::Test {
 protected:
  MemberStoreTest()
      : archivePath(dir.writeFile("a.tar", "archive bytes")), location(wxString(archivePath)) {}

  TempDir dir;
  std::string archivePath;
  ArchiveLocation location;
  ArchiveMemberStore store;
};

TEST_F(MemberStoreTest, BudgetBoundsAndSharedResults) {
  auto stored = store.put(location, "big", bytesOf(ArchiveMemberStore::kMemberBudget),
                          ArchiveMemberStore::kOrdinary);
  EXPECT_EQ(store.find(location, "big"), stored);
  EXPECT_EQ(store.room(), 0);

  auto tooBig = store.put(location, "huge", bytesOf(ArchiveMemberStore::kMemberBudget + 1),
                          ArchiveMemberStore::kOrdinary);
  ASSERT_TRUE(tooBig);
  EXPECT_EQ(tooBig->size(), static_cast<size_t>(ArchiveMemberStore::kMemberBudget + 1));
  EXPECT_FALSE(store.find(location, "huge"));
  EXPECT_TRUE(store.find(location, "big"));

  // Nothing is kept for an empty path or member, but the bytes come back all the same.
  EXPECT_EQ(*store.put(ArchiveLocation(), "m", "x", 0), "x");
  EXPECT_EQ(*store.put(location, "", "y", 0), "y");
  EXPECT_FALSE(store.find(location, ""));
}

TEST_F(MemberStoreTest, ChangedArchiveFileMakesEntriesStale) {
  store.put(location, "m", "member", ArchiveMemberStore::kOrdinary);
  store.putHead(location, "h", "head");

  // Same size, same second: not noticed (the validation is by facts, not contents).
  test::scrambleKeepingStamp(archivePath);
  EXPECT_TRUE(store.find(location, "m"));

  test::shiftMtime(archivePath, 5);
  EXPECT_FALSE(store.find(location, "m"));
  EXPECT_EQ(store.memberBytes(), 0);
  EXPECT_TRUE(store.head(location, "h").empty());
  EXPECT_EQ(store.headBytes(), 0);

  store.put(location, "m", "member", ArchiveMemberStore::kOrdinary);
  dir.writeFile("a.tar", "a different size");
  EXPECT_FALSE(store.find(location, "m"));
}

TEST_F(MemberStoreTest, HeadsComeFromWholeBytesOrTheirOwnBudget) {
  store.put(location, "three", bytesOf(3 * MiB), ArchiveMemberStore::kOrdinary);
  EXPECT_EQ(store.head(location, "three").size(), static_cast<size_t>(MiB));
  EXPECT_TRUE(store.head(location, "absent").empty());

  store.putHead(location, "h1", bytesOf(30 * MiB));
  store.putHead(location, "h2", bytesOf(30 * MiB));
  store.putHead(location, "h3", bytesOf(30 * MiB));
  EXPECT_EQ(store.headBytes(), 60 * MiB);
  EXPECT_TRUE(store.head(location, "h1").empty());
  EXPECT_FALSE(store.head(location, "h3").empty());

  ArchiveMemberStore lone;
  lone.putHead(location, "single", bytesOf(ArchiveMemberStore::kHeadBudget + 1));
  EXPECT_EQ(lone.head(location, "single").size(),
            static_cast<size_t>(ArchiveMemberStore::kHeadBudget + 1));
}

TEST_F(MemberStoreTest, OneOffMarkFollowsKindSizeAndUse) {
  // A one-off entry that does not fit removes itself; an ordinary one pushes others out.
  store.put(location, "ordinary", bytesOf(120 * MiB), ArchiveMemberStore::kOrdinary);
  store.put(location, "exact", bytesOf(ArchiveMemberStore::kOneOffThreshold),
            ArchiveMemberStore::kListing);
  // 128 MiB in all: nothing to trim yet.
  EXPECT_EQ(store.memberBytes(), 128 * MiB);
  store.put(location, "over", bytesOf(ArchiveMemberStore::kOneOffThreshold + 1),
            ArchiveMemberStore::kListing);
  EXPECT_FALSE(store.find(location, "over"));
  EXPECT_TRUE(store.find(location, "ordinary"));
  EXPECT_TRUE(store.find(location, "exact"));
}

TEST_F(MemberStoreTest, AHitClearsTheOneOffMark) {
  store.put(location, "listed", bytesOf(20 * MiB), ArchiveMemberStore::kListing);
  ASSERT_TRUE(store.find(location, "listed"));  // now in use
  store.put(location, "newer", bytesOf(9 * MiB), ArchiveMemberStore::kListing);
  store.put(location, "fill", bytesOf(100 * MiB), ArchiveMemberStore::kOrdinary);
  // 129 MiB: the one-off entry goes, the entry that was used stays.
  EXPECT_FALSE(store.find(location, "newer"));
  EXPECT_TRUE(store.find(location, "listed"));
  EXPECT_TRUE(store.find(location, "fill"));
}

TEST_F(MemberStoreTest, EvictionPrefersTheBestFittingOneOffEntry) {
  store.put(location, "o5", bytesOf(5 * MiB + 1), ArchiveMemberStore::kListing);
  store.put(location, "o12", bytesOf(12 * MiB), ArchiveMemberStore::kListing);
  store.put(location, "o30", bytesOf(30 * MiB), ArchiveMemberStore::kListing);
  store.put(location, "plain", bytesOf(128 * MiB - 47 * MiB - 1 + 10 * MiB),
            ArchiveMemberStore::kOrdinary);
  // 10 MiB over: the 12 MiB entry is the smallest that covers it.
  EXPECT_FALSE(store.find(location, "o12"));
  EXPECT_TRUE(store.find(location, "o5"));
  EXPECT_TRUE(store.find(location, "o30"));
  EXPECT_TRUE(store.find(location, "plain"));
}

TEST_F(MemberStoreTest, SmallOneOffEntriesGoLargestFirstThenLeastRecentlyUsed) {
  store.put(location, "old", bytesOf(40 * MiB), ArchiveMemberStore::kOrdinary);
  store.put(location, "young", bytesOf(40 * MiB), ArchiveMemberStore::kOrdinary);
  store.put(location, "o3", bytesOf(9 * MiB), ArchiveMemberStore::kListing);
  store.put(location, "o5", bytesOf(10 * MiB), ArchiveMemberStore::kListing);
  ASSERT_TRUE(store.find(location, "old"));  // old becomes the most recently used
  store.put(location, "new", bytesOf(60 * MiB), ArchiveMemberStore::kOrdinary);
  // 159 MiB: o5, then o3, then the least recently used ordinary entry ("young").
  EXPECT_FALSE(store.find(location, "o5"));
  EXPECT_FALSE(store.find(location, "o3"));
  EXPECT_FALSE(store.find(location, "young"));
  EXPECT_TRUE(store.find(location, "old"));
  EXPECT_TRUE(store.find(location, "new"));
  EXPECT_EQ(store.memberBytes(), 100 * MiB);
}

TEST_F(MemberStoreTest, PlansBelongToOneLocationAndEndWithItsMembers) {
  const ArchiveLocation other(wxString(dir.writeFile("b.tar", "other")));
  ArchiveMemberHeader header;
  header.path = "m";

  store.beginPlan(location);
  store.addPlanEntry(location, header, nullptr);
  store.addPlanEntry(other, header, nullptr);  // not this plan's location
  EXPECT_FALSE(store.plan(location));          // not complete yet
  store.completePlan(location);
  store.addPlanEntry(location, header, nullptr);  // after completion: ignored
  auto plan = store.plan(location);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->size(), 1u);
  EXPECT_FALSE(store.plan(other));

  // An evicted or stale member of the location drops its plan; another location's does not.
  store.put(other, "x", "bytes", 0);
  test::shiftMtime(dir / "b.tar", 3);
  EXPECT_FALSE(store.find(other, "x"));
  EXPECT_TRUE(store.plan(location));
  store.put(location, "m", "bytes", 0);
  test::shiftMtime(archivePath, 3);
  EXPECT_FALSE(store.find(location, "m"));
  EXPECT_FALSE(store.plan(location));

  // A changed archive also invalidates a complete plan on its own.
  store.beginPlan(location);
  store.completePlan(location);
  EXPECT_TRUE(store.plan(location));
  test::shiftMtime(archivePath, 3);
  EXPECT_FALSE(store.plan(location));
}

// Plans are kept in a compact form until they are asked for: every header must come back as
// it went in, in order, whatever its texts (a stored path apart from its normal form, link
// targets, names longer than the blocks the texts are kept in, names that are not ASCII).
TEST_F(MemberStoreTest, PlanHandsBackEveryHeaderAsRecorded) {
  std::vector<ArchiveMemberHeader> headers;
  for (int i = 0; i < 3000; ++i) {
    ArchiveMemberHeader& h = headers.emplace_back();
    h.path = wxString::Format("d%d/f%d", i % 7, i);
    h.storedPath = i % 3 == 0 ? h.path : "./" + h.path + (i % 2 ? "/" : "");
    if (i % 5 == 0) h.linkTarget = wxString::FromUTF8("../\xc3\xa9t\xc3\xa9");
    if (i % 11 == 0) h.hardlinkTarget = "d0/f0";
    if (i == 1234) h.path = h.storedPath = wxString(L'x', 40000);
    // Characters beyond one byte only in the stored path, and a value no UTF-8 can carry.
    if (i == 2001) h.storedPath = wxString(L"./\U0001F600/") + h.path;
    if (i == 2002) h.path = h.storedPath = wxString(L"bad\xD800name");
    h.unsafePath = i % 13 == 0;
    h.isDirectory = i % 4 == 0;
    h.isSymlink = i % 5 == 0;
    h.hardlinkOutside = i % 22 == 0;
    h.special = static_cast<ArchiveMemberHeader::Special>(i % 17 % 4);
    h.mode = i % 0777;
    h.mtime = -1 + i;
    h.size = std::int64_t{i} << 20;
  }
  store.beginPlan(location);
  for (size_t i = 0; i < headers.size(); ++i)
    store.addPlanEntry(location, headers[i],
                       i % 2 ? std::make_shared<const std::string>("b") : nullptr);
  store.completePlan(location);
  const auto plan = store.plan(location);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->size(), headers.size());
  for (size_t i = 0; i < headers.size(); ++i) {
    const ArchiveMemberHeader& got = (*plan)[i].header;
    const ArchiveMemberHeader& want = headers[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(got.path, want.path);
    EXPECT_EQ(got.storedPath, want.storedPath);
    EXPECT_EQ(got.linkTarget, want.linkTarget);
    EXPECT_EQ(got.hardlinkTarget, want.hardlinkTarget);
    EXPECT_EQ(got.unsafePath, want.unsafePath);
    EXPECT_EQ(got.isDirectory, want.isDirectory);
    EXPECT_EQ(got.isSymlink, want.isSymlink);
    EXPECT_EQ(got.hardlinkOutside, want.hardlinkOutside);
    EXPECT_EQ(got.special, want.special);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.mtime, want.mtime);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ((*plan)[i].bytes != nullptr, i % 2 == 1);
  }
  // The same plan is handed out again, not made twice.
  EXPECT_EQ(store.plan(location), plan);
}

// Distinct bytes per member, so that a read from the wrong place in the file shows.
std::string memberBytes(int i, size_t length) {
  std::string bytes(length, '\0');
  for (size_t k = 0; k < length; ++k)
    bytes[k] = static_cast<char>((k * 31 + i * 7 + k / 4096) & 0xff);
  return bytes;
}

TEST_F(MemberStoreTest, ListingBytesBeyondTheMemoryShareWaitInAFileAndComeBackExact) {
  store.beginPlan(location);
  ArchiveMemberStore::Pass pass(store, location);
  // 30 members of 700 KiB and more (one longer than a file segment): 8 MiB stay in memory.
  std::vector<std::string> kept;
  for (int i = 0; i < 30; ++i) {
    const size_t length = i == 17 ? 3 * MiB + 5 : 700 * 1024 + static_cast<size_t>(i);
    kept.push_back(memberBytes(i, length));
    ArchiveMemberHeader header;
    header.path = header.storedPath = wxString::Format("m%02d", i);
    header.size = static_cast<std::int64_t>(length);
    pass.addPlanEntry(header, header.path, header.storedPath,
                      pass.put(header.path, kept.back(), ArchiveMemberStore::kListing));
  }
  store.completePlan(location);
  std::int64_t total = 0;
  for (const std::string& bytes : kept) total += static_cast<std::int64_t>(bytes.size());
  EXPECT_EQ(store.memberBytes(), total);
  EXPECT_LE(store.memoryBytes(), ArchiveMemberStore::kListingInMemory);
  EXPECT_GT(store.spilledDiskBytes(), 0);

  for (int i = 0; i < 30; ++i) {
    const auto found = store.find(location, wxString::Format("m%02d", i));
    ASSERT_TRUE(found) << i;
    EXPECT_TRUE(*found == kept[i]) << i;
  }
  EXPECT_EQ(store.head(location, "m17"), kept[17].substr(0, 1048576));

  auto plan = store.plan(location);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->size(), 30u);
  size_t spilled = 0;
  for (size_t i = 0; i < plan->size(); ++i) {
    const auto bytes = (*plan)[i].contents();
    ASSERT_TRUE(bytes) << i;
    EXPECT_TRUE(*bytes == kept[i]) << i;
    spilled += (*plan)[i].bytes ? 0 : 1;
  }
  EXPECT_GT(spilled, 0u);

  // Once nothing refers to them, the spilled bytes give their disk space back.
  store.clear();
  EXPECT_GT(store.spilledDiskBytes(), 0);  // the plan handed out still holds its bytes
  plan.reset();
  EXPECT_EQ(store.spilledDiskBytes(), 0);
}

TEST_F(MemberStoreTest, WithoutATemporaryFileListingBytesStayInMemory) {
  const char* const saved = std::getenv("TMPDIR");
  const std::string restore = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", (dir / "missing").c_str(), 1);
  ArchiveMemberStore::Pass pass(store, location);
  for (int i = 0; i < 12; ++i)
    pass.put(wxString::Format("m%d", i), memberBytes(i, MiB), ArchiveMemberStore::kListing);
  if (saved != nullptr)
    ::setenv("TMPDIR", restore.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(store.memoryBytes(), 12 * MiB);
  EXPECT_EQ(store.memberBytes(), 12 * MiB);
  const auto last = store.find(location, "m11");
  ASSERT_TRUE(last);
  EXPECT_TRUE(*last == memberBytes(11, MiB));
}

TEST_F(MemberStoreTest, KeysKeepNestedLevelsApart) {
  const ArchiveLocation inner = location.child("in.zip");
  store.put(location, "in.zip/x", "outer", 0);
  store.put(inner, "x", "inner", 0);
  EXPECT_EQ(*store.find(location, "in.zip/x"), "outer");
  EXPECT_EQ(*store.find(inner, "x"), "inner");
}

}  // namespace
}  // namespace tsl
