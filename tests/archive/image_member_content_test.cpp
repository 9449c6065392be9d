// Members of a UDF disc image read through the same content paths as archive members: one
// member into a content buffer, one member under a spill policy, a walk of every member and a
// byte source. Each must give back exactly the bytes put on the disc, for the image on disk
// and for the same image inside a tar.
#include "archive/archive_model.h"
#include "archive/content_buffer.h"
#include "archive/content_ref.h"
#include "archive/member_byte_source.h"
#include "archive/member_contents.h"
#include "archive/member_extract.h"
#include "archive/member_store.h"
#include "archive/spill_extract.h"

#include "archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::patterned;

// files_ is both the source of the disc's tree and the expected result of the tests, so a file
// added there is checked by the buffer test and by the walk without further work. A new directory
// must also be added to the list the walk test expects.
class ImageMemberContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is one instance for the whole process, so it is emptied before each test to keep
    // entries of one test from answering another.
    ArchiveMemberStore::instance().clear();
    // Spans many reads of the archive layer and ends inside a sector.
    files_ = {{"big.bin", patterned(1500001, 3)},
              {"docs/note.txt", "a note on a disc\n"},
              {"docs/deeper/tiny", "x"},
              {"empty.txt", ""}};
    for (const auto& [path, bytes] : files_) dir_.writeFile("tree/" + path, bytes);
    // genisoimage puts the contents of tree, not tree itself, at the root of the disc. The member
    // paths are therefore the keys of files_: tree/docs/note.txt on disk is docs/note.txt in the
    // image.
    test::runIn(dir_.path(), "genisoimage -quiet -udf -o disc.iso tree");
    // tar stores the path as it is given, so the member is media/disc.iso, which the child() call
    // below must name exactly.
    test::runIn(dir_.path(),
                "mkdir media && cp disc.iso media/ && tar -cf outer.tar media/disc.iso");
    locations_ = {ArchiveLocation(wxString::FromUTF8(dir_ / "disc.iso")),
                  ArchiveLocation(wxString::FromUTF8(dir_ / "outer.tar")).child("media/disc.iso")};
  }

  static std::string where(const ArchiveLocation& location, const std::string& member) {
    return location.joinedPath().utf8_string() + " : " + member;
  }

  test::TempDir dir_;
  std::map<std::string, std::string> files_;
  std::vector<ArchiveLocation> locations_;
};

TEST_F(ImageMemberContentTest, ExtractIntoAContentBufferGivesTheMembersBytes) {
  for (const ArchiveLocation& location : locations_) {
    for (const auto& [path, bytes] : files_) {
      ContentBuffer buffer(64 << 20, "");
      // 1 TiB is requested before the extraction starts, more than any member holds, so the
      // request never decides where the bytes end.
      buffer.requestUpTo(1LL << 40);
      EXPECT_TRUE(extractInto(location, wxString::FromUTF8(path), buffer, {}))
          << where(location, path);
      // An ASSERT, since count() and memory() are compared as the final contents only once the
      // buffer is finished.
      ASSERT_TRUE(buffer.finished());
      EXPECT_TRUE(std::string(buffer.memory(), static_cast<size_t>(buffer.count())) == bytes)
          << where(location, path) << ": " << buffer.count() << " bytes";
    }
    ContentBuffer missing(1 << 20, "");
    EXPECT_FALSE(extractInto(location, "docs/absent", missing, {}));
    // A failed extraction must finish its buffer too: whoever waits for the end would otherwise
    // never learn that no bytes are coming.
    EXPECT_TRUE(missing.finished());
  }
}

TEST_F(ImageMemberContentTest, ExtractMemberKeepsOrSpillsTheWholeMember) {
  struct Case {
    std::int64_t memoryLimit;
    const char* prefix;
    bool spilled;
  };
  // big.bin has 1,500,001 bytes: it fits under 64 MiB and comes back in e.bytes, but exceeds
  // 100,000 and must go to a file. In both cases it has to arrive whole, so the limit decides
  // where the bytes are kept and not how many there are.
  const std::vector<Case> cases = {{64 << 20, "", false}, {100000, "tsl-test", true}};
  const std::string& big = files_.at("big.bin");
  for (const ArchiveLocation& location : locations_) {
    for (const Case& c : cases) {
      const SpillPolicy policy{c.memoryLimit, c.memoryLimit, c.prefix, false};
      Extraction e = extractMember(location, "big.bin", policy, {}, {}, {});
      EXPECT_TRUE(e.ok) << where(location, "big.bin");
      EXPECT_FALSE(e.truncated);
      EXPECT_EQ(e.spilled, c.spilled);
      EXPECT_EQ(e.received, static_cast<std::int64_t>(big.size()));
      const std::string got = e.spilled ? test::readFile(e.spillPath.utf8_string()) : e.bytes;
      EXPECT_TRUE(got == big) << where(location, "big.bin") << ": " << got.size() << " bytes";
      // The checks above are EXPECTs, so this removal is reached even after a mismatch and the
      // spill file does not outlive the test.
      if (e.spilled) std::remove(e.spillPath.utf8_string().c_str());
    }
  }
}

TEST_F(ImageMemberContentTest, WalkHandsOverEveryFileWithItsContents) {
  for (const ArchiveLocation& location : locations_) {
    std::map<std::string, std::string> seen;
    std::vector<std::string> directories;
    std::string current;
    std::string reading;
    // For each file the header callback sets current, the data callback collects its pieces, and
    // the end callback files them under that path. empty.txt gets its entry only if the end
    // callback also runs for a member without data.
    const bool walked = forEachMemberContent(
        location,
        [&](const char* data, size_t length) {
          reading.append(data, length);
          return true;
        },
        [&] {
          seen[current] = std::move(reading);
          // A moved-from string has no specified contents, so it is cleared before the next member
          // appends to it.
          reading.clear();
          return true;
        },
        {},
        [&](const ArchiveMemberHeader& header) {
          if (header.isDirectory) directories.push_back(header.path.utf8_string());
          current = header.path.utf8_string();
          return MemberAction::Read;
        });
    EXPECT_TRUE(walked);
    // The directories were answered with Read as well, so four entries also show that the end
    // callback did not run for them; otherwise docs and docs/deeper would make it six.
    EXPECT_EQ(seen.size(), files_.size()) << location.joinedPath();
    for (const auto& [path, bytes] : files_) {
      // Looked up before the indexing below, which would insert an empty string for a missing path
      // and so let an absent empty.txt pass.
      ASSERT_TRUE(seen.count(path)) << where(location, path);
      EXPECT_TRUE(seen[path] == bytes)
          << where(location, path) << ": " << seen[path].size() << " bytes";
    }
    std::sort(directories.begin(), directories.end());
    EXPECT_EQ(directories, (std::vector<std::string>{"docs", "docs/deeper"}));
  }
}

TEST_F(ImageMemberContentTest, ByteSourceReadsTheMemberAtAnyOffset) {
  const std::string& big = files_.at("big.bin");
  for (const ArchiveLocation& location : locations_) {
    std::unique_ptr<ByteSource> source =
        openContentBytes(ContentRef::member(location, "big.bin"), {}, {});
    ASSERT_TRUE(source) << location.joinedPath();
    ASSERT_TRUE(source->randomAccess());
    EXPECT_TRUE(source->sizeKnown());
    EXPECT_EQ(source->size(), static_cast<std::int64_t>(big.size()));

    // Odd read lengths cross every sector and read boundary at another place.
    std::string all;
    std::vector<char> chunk(70001);
    // The offset advances by what was returned, so short reads are allowed. With full reads, 21 of
    // 70,001 bytes reach 1,470,021, the 22nd gives the last 29,980 and the next gives 0. An error
    // ends the loop too and shows as a shorter result.
    for (std::int64_t offset = 0;;) {
      const std::int64_t got =
          source->readAt(offset, chunk.data(), static_cast<std::int64_t>(chunk.size()));
      if (got <= 0) break;
      all.append(chunk.data(), static_cast<size_t>(got));
      offset += got;
    }
    EXPECT_TRUE(all == big) << location.joinedPath() << ": " << all.size() << " bytes";

    struct Case {
      std::int64_t offset;
      std::int64_t length;
      std::int64_t expected;
    };
    const auto size = static_cast<std::int64_t>(big.size());
    // The first read takes the last byte before the 1 MiB mark and two after it. The second asks
    // for 10 bytes where 2 are left. At the end, and before the start, the answer is 0 bytes and
    // not a negative error.
    for (const Case c :
         {Case{1048575, 3, 3}, Case{size - 2, 10, 2}, Case{size, 10, 0}, Case{-1, 10, 0}}) {
      std::vector<char> out(static_cast<size_t>(c.length));
      ASSERT_EQ(source->readAt(c.offset, out.data(), c.length), c.expected) << c.offset;
      // Without this condition the offset -1 would become a huge unsigned position, and substr
      // would throw.
      if (c.expected > 0) {
        EXPECT_EQ(std::string(out.data(), static_cast<size_t>(c.expected)),
                  big.substr(static_cast<size_t>(c.offset), static_cast<size_t>(c.expected)));
      }
    }

    std::unique_ptr<ByteSource> small =
        openContentBytes(ContentRef::member(location, "docs/note.txt"), {}, {});
    ASSERT_TRUE(small);
    std::string note(64, '\0');
    // The note has 17 bytes, so the 64-byte buffer is cut to what the read returned before it is
    // compared.
    note.resize(static_cast<size_t>(small->readAt(0, note.data(), 64)));
    EXPECT_EQ(note, files_.at("docs/note.txt"));
  }
}

}  // namespace
}  // namespace tsl
