// A format's own check of a member's data holds at every depth: a damaged zip, gzip, xz or
// bzip2 inside a tar, a tar.gz or a zip fails as the same file on its own fails, whether it
// is walked for a copy or read on its own, and whether the archive around it was listed
// first (which keeps the bytes of nested members) or not.
#include "archive/archive_model.h"
#include "archive/member_contents.h"
#include "archive/member_store.h"
#include "archive/spill_extract.h"

#include "archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsl {
namespace {
// Its own names: the test programs compile their files in batches.
namespace nested_check {

// Walks the archive for every member; what each member came to, in order: "whole" with its
// bytes, or "damaged" / "cut" / "encrypted" with the reader's reason.
struct Walked {
  bool completed = false;
  std::vector<std::string> ends;
  std::vector<std::string> bytes;
};

Walked walk(const ArchiveLocation& location) {
  Walked w;
  std::string current;
  w.completed = forEachMemberContent(
      location,
      [&](const char* data, size_t length) {
        current.append(data, length);
        return true;
      },
      [&] {
        w.ends.push_back("whole");
        w.bytes.push_back(std::move(current));
        current.clear();
        return true;
      },
      CancelToken{}, {},
      [&](const MemberBreak& why) {
        const char* kinds[] = {"cut", "damaged", "encrypted"};
        w.ends.push_back(std::string(kinds[static_cast<int>(why.kind)]) + ": " + why.detail);
        w.bytes.push_back(std::move(current));
        current.clear();
        return true;
      });
  return w;
}

// The containers that hold a file are named after it: "bad.zip" lies in bad-zip.tar,
// bad-zip.tar.gz and bad-zip.zip.
std::string containerStem(std::string name) {
  for (char& c : name)
    if (c == '.') c = '-';
  return name;
}

// One checked file put in the containers, and the member it holds.
struct Inner {
  const char* file;
  const char* member;
  bool damaged;
};

constexpr Inner kInner[] = {
    {"good.zip", "r1.bin", false},       {"bad.zip", "r1.bin", true},
    {"good.bin.gz", "good.bin", false},  {"bad.bin.gz", "bad.bin", true},
    {"good.bin.xz", "good.bin", false},  {"bad.bin.xz", "bad.bin", true},
    {"good.bin.bz2", "good.bin", false}, {"bad.bin.bz2", "bad.bin", true},
    {"good.bin.lz", "good.bin", false},  {"bad.bin.lz", "bad.bin", true},
    {"good.cpio", "r1.bin", false},      {"bad.cpio", "r1.bin", true},
};
// "" is the file on its own.
constexpr const char* kOuter[] = {"", ".tar", ".tar.gz", ".zip"};

class NestedCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ArchiveMemberStore::instance().clear();
    // Random bytes, so that every compressor stores them as they are and a byte flipped in
    // the compressed file is a byte flipped in the data, which only the check reveals.
    test::runPython(dir_.path(), R"(
import random
original = random.Random(1).randbytes(100000)
open('r1.bin', 'wb').write(original)
open('good.bin', 'wb').write(original)
)");
    test::runIn(dir_.path(),
                "(zip -q -0 good.zip r1.bin && gzip -1nk good.bin && xz -k good.bin && "
                "bzip2 -k good.bin && lzip -k good.bin && echo r1.bin | cpio --quiet -o -H crc > "
                "good.cpio)");
    test::runPython(dir_.path(), R"(
original = open('r1.bin', 'rb').read()
def damage(source, target, at=None):
    d = bytearray(open(source, 'rb').read())
    if at is None:
        at = d.find(original[50000:50032])
        assert at >= 0, source
    d[at] ^= 0x55
    open(target, 'wb').write(d)
damage('good.zip', 'bad.zip')
damage('good.bin.gz', 'bad.bin.gz')
damage('good.bin.xz', 'bad.bin.xz')
damage('good.bin.bz2', 'bad.bin.bz2', 10)  # the block's CRC
damage('good.bin.lz', 'bad.bin.lz', -20)  # the member's CRC
damage('good.cpio', 'bad.cpio')
)");
    // The tools' own tests agree that each is damaged.
    test::runIn(dir_.path(),
                "(! gzip -t bad.bin.gz && ! xz -t bad.bin.xz && ! bzip2 -t bad.bin.bz2 && "
                "! unzip -tq bad.zip && cpio --quiet -i --only-verify-crc < good.cpio && "
                "cpio -i --only-verify-crc < bad.cpio 2>&1 | grep -q 'checksum error')");
    for (const Inner& inner : kInner) {
      const std::string name = inner.file;
      const std::string stem = containerStem(name);
      test::runIn(dir_.path(), "(tar -cf " + stem + ".tar " + name + " && gzip -c " + stem +
                                   ".tar > " + stem + ".tar.gz && zip -q -0 " + stem + ".zip " +
                                   name + ")");
    }
    original_ = test::readFile(dir_ / "r1.bin");
  }

  test::TempDir dir_;
  std::string original_;
};

// Walked for a copy and read on its own (as a viewer reads it), with the archive around it
// listed first or not: a damaged member fails by its check, an undamaged one comes out whole.
TEST_F(NestedCheckTest, AMemberIsCheckedInsideEveryContainer) {
  for (const bool listedFirst : {false, true}) {
    for (const Inner& inner : kInner) {
      for (const char* outer : kOuter) {
        const bool alone = *outer == '\0';
        const std::string archive = alone ? inner.file : containerStem(inner.file) + outer;
        SCOPED_TRACE(archive + (alone ? "" : std::string(" / ") + inner.file) +
                     (listedFirst ? ", listed first" : ""));
        ArchiveMemberStore::instance().clear();
        ArchiveLocation location(wxString::FromUTF8(dir_ / archive));
        if (!alone) location = location.child(wxString::FromUTF8(inner.file));
        if (listedFirst) {
          ArchiveFileSystemModel model;
          EXPECT_TRUE(model.open(location, CancelToken{}, {}, {},
                                 ArchiveFileSystemModel::OpenScope::Browse));
        }
        const Walked w = walk(location);
        ASSERT_EQ(w.ends.size(), 1u);
        const Extraction read =
            extractMember(location, wxString::FromUTF8(inner.member), SpillPolicy{}, {}, {}, {});
        if (inner.damaged) {
          EXPECT_EQ(w.ends[0].rfind("damaged", 0), 0u) << w.ends[0];
          EXPECT_NE(w.bytes[0], original_);
          EXPECT_FALSE(read.ok) << read.bytes.size() << " bytes";
        } else {
          EXPECT_TRUE(w.completed);
          EXPECT_EQ(w.ends[0], "whole");
          EXPECT_TRUE(w.bytes[0] == original_) << w.bytes[0].size() << " bytes";
          EXPECT_TRUE(read.ok);
          EXPECT_TRUE(read.bytes == original_) << read.bytes.size() << " bytes";
        }
        // A listing keeps the members of an undamaged nested archive for the copy, and
        // none of a damaged one.
        if (listedFirst && !alone) {
          EXPECT_EQ(ArchiveMemberStore::instance().plan(location) != nullptr, !inner.damaged);
        }
      }
    }
  }
}

}  // namespace nested_check
}  // namespace
}  // namespace tsl
