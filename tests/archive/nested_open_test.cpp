/*
 * Checks how an archive inside other archives is opened, either as a libarchive reader by
 * openArchiveAt or as a stream of member bytes by openArchiveInput. The first tests feed
 * PeekedInput from a forward-only source in memory. The others share a fixture that builds
 * outer.tar.gz around mid.zip around inner.tar, where child() steps one level inward per call. The
 * process-wide ArchiveMemberStore can stand in for the outer file, so the fixture empties it
 * before each test. Failure shows as an empty result, be it for a wrong name, a cancel, an
 * unreadable file or an image over the memory bound.
 */
#include "archive/nested_open.h"

#include "archive/archive_entry.h"
#include "archive/member_store.h"
#include "archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace tsl {
namespace {

using test::TempDir;

// Bytes in memory that can only be read forward, in pieces of at most `piece` bytes.
class ForwardInput final : public ArchiveInput {
 public:
  ForwardInput(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool seekable() const override { return false; }
  std::int64_t position() const override { return static_cast<std::int64_t>(at_); }
  bool seek(std::int64_t) override { return false; }
  std::int64_t read(void* buffer, size_t count) override {
    // At the end the remaining length is 0, so read returns 0, which callers take as the end. at_
    // never passes the size, so the unsigned subtraction cannot wrap.
    const size_t n = std::min({count, piece_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }

 private:
  std::string bytes_;
  size_t piece_;
  size_t at_ = 0;
};

std::string readAll(ArchiveInput& input) {
  std::string all;
  char buffer[7000];
  for (std::int64_t got; (got = input.read(buffer, sizeof buffer)) > 0;)
    all.append(buffer, static_cast<size_t>(got));
  return all;
}

TEST(PeekedInput, ReplaysThePeekedBytesThenTheStream) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>('a' + i % 26);
  auto inner = std::make_unique<ForwardInput>(data, 5000);
  // Taken before inner is moved away; PeekedInput needs both the bytes already read and the stream
  // that now stands behind them.
  std::string head = readUpTo(*inner, 1000);
  PeekedInput peeked(std::move(inner), head);
  // The size still counts the peeked bytes: 100000, not the 99000 left in the stream.
  EXPECT_EQ(peeked.size(), 100000);
  EXPECT_FALSE(peeked.seekable());

  char buffer[4096];
  EXPECT_EQ(peeked.read(buffer, 600), 600);
  // Asking past the peeked bytes gives only their rest; the next read goes to the stream.
  EXPECT_EQ(peeked.read(buffer, 4096), 400);
  EXPECT_EQ(peeked.position(), 1000);
  EXPECT_EQ(peeked.read(buffer, 4096), 4096);
  EXPECT_EQ(std::string(buffer, 4), data.substr(1000, 4));
  EXPECT_EQ(peeked.position(), 5096);
}

TEST(PeekedInput, AShortStreamIsReplayedWhole) {
  auto inner = std::make_unique<ForwardInput>("short stream", 3);
  // The source gives at most 3 bytes a time, so its 12 bytes take several reads to gather, and the
  // stream is then at its end.
  std::string head = readUpTo(*inner, kPeekSize);
  PeekedInput peeked(std::move(inner), head);
  EXPECT_EQ(readAll(peeked), "short stream");
  char c;
  EXPECT_EQ(peeked.read(&c, 1), 0);
}

// Uses up the reader: a second call on the same archive would find no entries. opened.reader must
// not be null.
std::vector<wxString> entriesOf(OpenedArchive& opened) {
  std::vector<wxString> names;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(opened.reader, &entry) == ARCHIVE_OK)
    names.push_back(normalizeMemberPath(archiveEntryPath(entry)));
  return names;
}

class NestedOpenTest : public testing::Test {
 protected:
  void SetUp() override {
    ArchiveMemberStore::instance().clear();
    // outer.tar.gz > mid.zip > inner.tar > deep.txt
    dir.writeFile("work/deep.txt", "three levels down");
    test::runIn(dir / "work", "tar -cf inner.tar deep.txt");
    test::runIn(dir / "work", "zip -q mid.zip inner.tar");
    // Needs a file system that tells case apart, or this would overwrite mid.zip.
    dir.writeFile("work/Mid.zip", "a case twin, not a zip");
    // The twin is packed first, so a search that ignored case would stop at the wrong member.
    test::runIn(dir / "work", "tar -czf ../outer.tar.gz Mid.zip mid.zip");
    outer = ArchiveLocation(wxString(dir / "outer.tar.gz"));
  }

  TempDir dir;
  ArchiveLocation outer;
};

TEST_F(NestedOpenTest, TwoLevelsDownThroughAChainOfInputs) {
  const ArchiveLocation inner = outer.child("mid.zip").child("inner.tar");
  auto opened = openArchiveAt(inner, {});
  ASSERT_TRUE(opened);
  ASSERT_NE(opened->reader, nullptr);
  EXPECT_EQ(entriesOf(*opened), std::vector<wxString>{"deep.txt"});

  auto input = openArchiveInput(inner.child("deep.txt"), {});
  ASSERT_TRUE(input);
  // Unpacked through three archives as it is read, the member cannot seek, though its size of 17
  // is known before reading.
  EXPECT_FALSE(input->seekable());
  EXPECT_EQ(input->size(), 17);
  EXPECT_EQ(readAll(*input), "three levels down");
}

TEST_F(NestedOpenTest, MemberNamesMatchExactlyAndCaseCounts) {
  auto opened = openArchiveAt(outer.child("mid.zip"), {});
  ASSERT_TRUE(opened);
  EXPECT_EQ(entriesOf(*opened), std::vector<wxString>{"inner.tar"});
  // Mid.zip is the text twin: the library cannot read it.
  EXPECT_FALSE(openArchiveAt(outer.child("Mid.zip"), {}));
  EXPECT_FALSE(openArchiveInput(outer.child("MID.ZIP"), {}));
  EXPECT_FALSE(openArchiveInput(outer.child("absent"), {}));
}

TEST_F(NestedOpenTest, FirstOfTwoEntriesWithOneNormalisedPathWins) {
  test::runPython(dir.path(), R"(
import tarfile, io
with tarfile.open('dup.tar', 'w') as t:
    for name, data in (('./d//x.txt', b'first'), ('d/x.txt', b'second!')):
        i = tarfile.TarInfo(name); i.size = len(data); t.addfile(i, io.BytesIO(data))
)");
  auto input = openArchiveInput(ArchiveLocation(wxString(dir / "dup.tar")).child("d/x.txt"), {});
  ASSERT_TRUE(input);
  // Both names normalise to d/x.txt; the differing contents show which entry was taken.
  EXPECT_EQ(readAll(*input), "first");
}

TEST_F(NestedOpenTest, CachedMemberBytesAreUsedWithoutTheOuterFile) {
  const std::string zipBytes = test::readFile(dir / "work/mid.zip");
  ArchiveMemberStore::instance().put(outer, "mid.zip", zipBytes, ArchiveMemberStore::kOrdinary);
  // Size and time stay the same, so the store still takes its bytes as current although the file
  // can no longer be read as an archive.
  test::scrambleKeepingStamp(dir / "outer.tar.gz");

  auto input = openArchiveInput(outer.child("mid.zip"), {});
  ASSERT_TRUE(input);
  EXPECT_TRUE(input->seekable());
  auto opened = openArchiveAt(outer.child("mid.zip").child("inner.tar"), {});
  ASSERT_TRUE(opened);
  EXPECT_EQ(entriesOf(*opened), std::vector<wxString>{"deep.txt"});
  // The outer file itself is no archive any more.
  EXPECT_FALSE(openArchiveAt(outer, {}));
}

TEST_F(NestedOpenTest, ACancelStopsTheSearchForAMember) {
  CancelSource cancelled;
  cancelled.cancel();
  EXPECT_FALSE(openArchiveInput(outer.child("mid.zip"), cancelled.token()));
  // The same member opens without the cancel, so the refusal above came from the token alone.
  EXPECT_TRUE(openArchiveInput(outer.child("mid.zip"), {}));
}

TEST_F(NestedOpenTest, PlainLocationsAndDirectories) {
  EXPECT_FALSE(openArchiveAt(ArchiveLocation(wxString(dir.path())), {}));
  EXPECT_FALSE(openArchiveAt(ArchiveLocation(wxString(dir / "missing.zip")), {}));
  auto opened = openArchiveAt(ArchiveLocation(wxString(dir / "work/mid.zip")), {});
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->input->seekable());
}

// A member whose first 64 KiB carry the UDF recognition text must be held in memory (images
// need random access), up to 128 MiB. Sparse members keep the fixtures small on disk.
TEST_F(NestedOpenTest, ImageLookingMembersAreReadIntoMemoryWithinTheBound) {
  // 134217728 is 128 * 1048576, exactly the bound; the other size is one byte more.
  for (const auto& [name, size] :
       {std::pair<std::string, long>{"limit.iso", 134217728L}, {"over.iso", 134217729L}}) {
    const std::string path = dir.makeDir("img") + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    // The length 6 is explicit because the text begins with a zero byte. Offset 32768 lies within
    // the first 64 KiB, and the rest of the file stays a hole.
    ASSERT_EQ(::pwrite(fd, "\0NSR02", 6, 32768), 6);
    ::close(fd);
  }
  test::runIn(dir / "img", "tar -cSf ../images.tar limit.iso over.iso");
  const ArchiveLocation images(wxString(dir / "images.tar"));

  auto held = openArchiveAt(images.child("limit.iso"), {});
  ASSERT_TRUE(held);
  // No image library here: the copy in memory goes to the archive library instead.
  ASSERT_TRUE(held->input);
  EXPECT_TRUE(held->input->seekable());
  EXPECT_EQ(held->input->size(), 134217728);

  EXPECT_FALSE(openArchiveAt(images.child("over.iso"), {}));
}

}  // namespace
}  // namespace tsl
