// Every check that covers a member's bytes holds, wherever it lies: a cpio sum inside a
// compressed stream, the trailer of a compressed tar that an archive is read out of, the end
// of an xz stream behind a nested archive, the stream's end behind a member shown on its own.
// Also: compressed tars of every kind inside a tar or a zip are archives, and a cpio whose
// header is damaged says where, in every header form.
#include "archive/archive_model.h"
#include "archive/archive_recognition.h"
#include "archive/content_buffer.h"
#include "archive/member_contents.h"
#include "archive/member_extract.h"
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
namespace covering_check {

// A walk as a copy makes it: every member, held until settled when the walk says so. What
// each member came to, in order ("whole", "held", "damaged: …", "cut: …"), and each settling
// ("passed" or "failed: …").
struct Walked {
  bool completed = false;
  std::vector<std::string> events;
  // Whether an event starts with what and holds words.
  bool any(const std::string& what, const std::string& words = {}) const {
    for (const std::string& event : events)
      if (event.rfind(what, 0) == 0 && event.find(words) != std::string::npos) return true;
    return false;
  }
};

Walked walk(const ArchiveLocation& location) {
  Walked w;
  bool holding = false;
  MemberChecks checks;
  checks.holding = [&holding] { holding = true; };
  checks.settled = [&w](bool passed, const MemberBreak& why) {
    w.events.push_back(passed ? "passed" : "failed: " + why.detail);
    return true;
  };
  w.completed = forEachMemberContent(
      location, [](const char*, size_t) { return true; },
      [&] {
        w.events.push_back(holding ? "held" : "whole");
        return true;
      },
      CancelToken{}, {},
      [&](const MemberBreak& why) {
        const char* kinds[] = {"cut", "damaged", "encrypted"};
        w.events.push_back(std::string(kinds[static_cast<int>(why.kind)]) + ": " + why.detail);
        return true;
      },
      &checks);
  return w;
}

std::string joined(const std::vector<std::string>& events) {
  std::string all;
  for (const std::string& event : events) all += "[" + event + "] ";
  return all;
}

class CoveringCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ArchiveMemberStore::instance().clear();
    // Random bytes, stored as they are by every compressor, so that a byte flipped in the
    // compressed file is a byte flipped in the data, which only a check reveals.
    test::runPython(dir_.path(), R"(
import random
for i in (1, 2, 3):
    open('r%d.bin' % i, 'wb').write(random.Random(i).randbytes(100000))
)");
    test::runIn(dir_.path(), R"((set -e
for form in crc newc odc bin; do ls r1.bin r2.bin r3.bin | cpio --quiet -o -H $form > $form.cpio; done
zip -q -0 inner.zip r1.bin
tar -cf inner.tar inner.zip && gzip -1nc inner.tar > inner.tar.gz && xz -c inner.tar > inner.tar.xz
tar -cf three.tar r1.bin r2.bin r3.bin && gzip -1nc three.tar > three.tar.gz
xz -c three.tar > three.tar.xz && cp three.tar.xz three.txz && bzip2 -c three.tar > three.tar.bz2
zstd -q -c three.tar > three.tar.zst && lzip -c three.tar > three.tar.lz
))");
    test::runPython(dir_.path(), R"(
def damage(source, target, at):
    d = bytearray(open(source, 'rb').read())
    d[at] ^= 0x55
    open(target, 'wb').write(d)
def inData(source, name):
    d = open(source, 'rb').read()
    at = d.find(open(name, 'rb').read()[50000:50032])
    assert at >= 0, source
    return at
damage('crc.cpio', 'bad.cpio', inData('crc.cpio', 'r2.bin'))
damage('inner.tar.gz', 'badcrc.tar.gz', -8)      # the gzip CRC-32 alone
damage('inner.tar.xz', 'badend.tar.xz', -12)     # the xz stream footer's CRC-32 alone
damage('three.tar.gz', 'bad1.tar.gz', inData('three.tar.gz', 'r1.bin'))
damage('three.tar.xz', 'bad1.tar.xz', -12)
# The binary form with the most significant byte of each word first, as cpio writes it on
# such a machine: every header's words swapped.
d = bytearray(open('bin.cpio', 'rb').read())
at = 0
while at + 26 <= len(d):
    word = lambda i: d[at + i] | d[at + i + 1] << 8
    name, size = word(20), word(22) << 16 | word(24)
    trailer = d[at + 26:at + 26 + name] == b'TRAILER!!!\0'
    for i in range(at, at + 26, 2):
        d[i], d[i + 1] = d[i + 1], d[i]
    if trailer:
        break
    at += 26 + name + name % 2 + size + size % 2
open('binbe.cpio', 'wb').write(d)
# The second header of each cpio form, made no header.
for form, size in (('newc', 110), ('crc', 110), ('odc', 76), ('bin', 26), ('binbe', 26)):
    d = bytearray(open(form + '.cpio', 'rb').read())
    at = d.find(b'r2.bin') - size
    d[at:at + 2] = b'\x00\x00'
    open(form + '-cut.cpio', 'wb').write(d)
)");
    test::runIn(dir_.path(), R"((set -e
gzip -c bad.cpio > bad.cpio.gz && xz -c bad.cpio > bad.cpio.xz
gzip -c crc.cpio > crc.cpio.gz && xz -c crc.cpio > crc.cpio.xz
gzip -c bin-cut.cpio > bin-cut.cpio.gz && gzip -c bin.cpio > bin.cpio.gz
bsdtar -tf binbe.cpio | tr '\n' ' ' | grep -qx 'r1.bin r2.bin r3.bin '
zip -q -0 zgz.zip badcrc.tar.gz && zip -q -0 zgood.zip inner.tar.gz && zip -q -0 zxz.zip badend.tar.xz && zip -q -0 zxzgood.zip inner.tar.xz
tar -cf tgz.tar badcrc.tar.gz
tar -cf kinds.tar three.tar.xz three.txz three.tar.bz2 three.tar.zst three.tar.lz
zip -q -0 kinds.zip three.tar.xz three.txz three.tar.bz2 three.tar.zst three.tar.lz
! gzip -t badcrc.tar.gz 2>/dev/null && ! xz -t badend.tar.xz 2>/dev/null && ! gzip -t bad1.tar.gz 2>/dev/null
cpio -i --only-verify-crc < bad.cpio 2>&1 | grep -q 'checksum error'
for kind in gz xz bz2 zst lz; do head -c 30000 three.tar.$kind > cut.tar.$kind; done
head -c 30000 three.txz > cut.txz
))");
  }

  ArchiveLocation at(const std::string& file) const {
    return ArchiveLocation(wxString::FromUTF8(dir_ / file));
  }

  test::TempDir dir_;
};

// A check that fails names what it covers, however the archive is wrapped: the copy walk
// fails the member by name, a member extracted on its own is no extraction; the same archives
// whole come out whole. Listing the archives around first (which keeps nested members' bytes)
// changes nothing.
TEST_F(CoveringCheckTest, AFailedCheckFailsWhatItCoversAtEveryDepth) {
  struct Case {
    std::vector<std::string> chain;  // the file, then the members down to the archive walked
    const char* member;
    bool damaged;
    // Words of the failure; null where the damage stops the reading before any member (the
    // archive library gives nothing of the xz block that fails its check).
    const char* reason;
  };
  const Case cases[] = {
      {{"bad.cpio.gz"}, "r2.bin", true, "cpio checksum error"},
      {{"bad.cpio.xz"}, "r2.bin", true, "cpio checksum error"},
      {{"crc.cpio.gz"}, "r2.bin", false, ""},
      {{"crc.cpio.xz"}, "r2.bin", false, ""},
      {{"zgz.zip", "badcrc.tar.gz", "inner.zip"}, "r1.bin", true, "gzip CRC-32"},
      {{"tgz.tar", "badcrc.tar.gz", "inner.zip"}, "r1.bin", true, "gzip CRC-32"},
      {{"zxz.zip", "badend.tar.xz", "inner.zip"}, "r1.bin", true, nullptr},
      {{"zgood.zip", "inner.tar.gz", "inner.zip"}, "r1.bin", false, ""},
      {{"zxzgood.zip", "inner.tar.xz", "inner.zip"}, "r1.bin", false, ""},
  };
  for (const bool listedFirst : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.chain.back() + (listedFirst ? ", listed first" : ""));
      ArchiveMemberStore::instance().clear();
      ArchiveLocation location = at(c.chain[0]);
      for (size_t i = 1; i < c.chain.size(); ++i) {
        if (listedFirst) {
          ArchiveFileSystemModel model;
          model.open(location, CancelToken{}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse);
        }
        location = location.child(wxString::FromUTF8(c.chain[i]));
      }
      if (listedFirst) {
        ArchiveFileSystemModel model;
        model.open(location, CancelToken{}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse);
      }
      const Walked w = walk(location);
      const Extraction read =
          extractMember(location, wxString::FromUTF8(c.member), SpillPolicy{}, {}, {}, {});
      if (c.damaged && c.reason == nullptr) {
        EXPECT_FALSE(w.completed);
      } else if (c.damaged) {
        EXPECT_TRUE(w.any("damaged: ", c.reason) || w.any("failed: ", c.reason))
            << joined(w.events);
        // A member's own sum fails that member alone: the others held pass with the stream.
        if (c.chain.size() == 1) {
          EXPECT_FALSE(w.any("failed")) << joined(w.events);
          EXPECT_EQ(w.events.back(), "passed");
        }
      }
      if (c.damaged) {
        EXPECT_FALSE(w.any("whole")) << joined(w.events);
        EXPECT_FALSE(read.ok);
      } else {
        EXPECT_TRUE(w.completed);
        EXPECT_FALSE(w.any("damaged") || w.any("failed") || w.any("cut")) << joined(w.events);
        EXPECT_TRUE(read.ok);
      }
    }
  }
}

// The member shown on its own is held to the checks behind it: the stream's end of a tar.gz
// or tar.xz whose first member is the one shown, and the trailer of a tar.gz a zip is read
// out of.
TEST_F(CoveringCheckTest, AMemberShownAloneIsHeldToTheChecksBehindIt) {
  struct Case {
    std::vector<std::string> chain;
    const char* member;
    bool damaged;
  };
  const Case cases[] = {
      {{"bad1.tar.gz"}, "r1.bin", true},
      {{"bad1.tar.xz"}, "r1.bin", true},
      {{"three.tar.gz"}, "r1.bin", false},
      {{"three.tar.xz"}, "r1.bin", false},
      {{"zgz.zip", "badcrc.tar.gz", "inner.zip"}, "r1.bin", true},
      {{"zgood.zip", "inner.tar.gz", "inner.zip"}, "r1.bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chain.back());
    ArchiveMemberStore::instance().clear();
    ArchiveLocation location = at(c.chain[0]);
    for (size_t i = 1; i < c.chain.size(); ++i)
      location = location.child(wxString::FromUTF8(c.chain[i]));
    ContentBuffer buffer(1 << 30, "");
    EXPECT_TRUE(extractInto(location, wxString::FromUTF8(c.member), buffer, CancelToken{}));
    EXPECT_EQ(buffer.count(), 100000);
    const std::optional<MemberBreak> why = buffer.breakReason();
    EXPECT_EQ(why.has_value(), c.damaged);
    if (why) {
      EXPECT_EQ(why->kind, MemberBreak::Kind::Damaged) << why->detail;
    }
  }
}

// Every kind of compressed tar is an archive inside a plain tar and a zip, known before the
// archive around it is listed or after, and lists its members.
TEST_F(CoveringCheckTest, CompressedTarsOfEveryKindOpenInsideAnArchive) {
  for (const char* outer : {"kinds.tar", "kinds.zip"}) {
    for (const char* inner :
         {"three.tar.xz", "three.txz", "three.tar.bz2", "three.tar.zst", "three.tar.lz"}) {
      for (const bool listedFirst : {false, true}) {
        SCOPED_TRACE(std::string(outer) + " / " + inner + (listedFirst ? ", listed first" : ""));
        ArchiveMemberStore::instance().clear();
        const ArchiveLocation location = at(outer);
        if (listedFirst) {
          ArchiveFileSystemModel model;
          EXPECT_TRUE(model.open(location, CancelToken{}, {}, {},
                                 ArchiveFileSystemModel::OpenScope::Browse));
        }
        EXPECT_TRUE(
            isArchiveMember(location, wxString::FromUTF8(inner), wxString::FromUTF8(inner)));
        ArchiveFileSystemModel model;
        ASSERT_TRUE(model.open(location.child(wxString::FromUTF8(inner)), CancelToken{}, {}, {},
                               ArchiveFileSystemModel::OpenScope::Browse));
        EXPECT_EQ(model.rowCount(), 4u);  // with the row of the folder above
        EXPECT_FALSE(model.damagedAfter());
      }
    }
  }
}

// A compressed tar cut short before anything of it can be read is an archive, damaged before
// its first member, as a tar.gz cut there is: never some other kind of file.
TEST_F(CoveringCheckTest, ACompressedTarCutBeforeItsFirstMemberIsDamaged) {
  for (const char* file :
       {"cut.tar.gz", "cut.tar.xz", "cut.txz", "cut.tar.bz2", "cut.tar.zst", "cut.tar.lz"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(probeArchive(wxString::FromUTF8(dir_ / file)));
    ArchiveFileSystemModel model;
    model.open(at(file), CancelToken{}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse);
    ASSERT_TRUE(model.damagedAfter());
    EXPECT_LE(model.rowCount(), 2u);  // the folder above, and the member cut short
  }
}

// A cpio whose second header is no header says the archive is damaged after the first member,
// in the listing and in a walk, whatever its header form (the binary one in either byte order,
// compressed too), and what lies past it is still reached where the library finds it.
TEST_F(CoveringCheckTest, ADamagedCpioHeaderSaysWhereInEveryForm) {
  for (const char* file : {"newc-cut.cpio", "crc-cut.cpio", "odc-cut.cpio", "bin-cut.cpio",
                           "binbe-cut.cpio", "bin-cut.cpio.gz"}) {
    SCOPED_TRACE(file);
    const ArchiveLocation location = at(file);
    ArchiveFileSystemModel model;
    model.open(location, CancelToken{}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse);
    ASSERT_TRUE(model.damagedAfter());
    EXPECT_EQ(*model.damagedAfter(), "r1.bin");
    EXPECT_FALSE(walk(location).completed);
  }
  // The same archives whole have no damage to tell.
  for (const char* file :
       {"newc.cpio", "crc.cpio", "odc.cpio", "bin.cpio", "binbe.cpio", "bin.cpio.gz"}) {
    SCOPED_TRACE(file);
    const ArchiveLocation location = at(file);
    ArchiveFileSystemModel model;
    model.open(location, CancelToken{}, {}, {}, ArchiveFileSystemModel::OpenScope::Browse);
    EXPECT_FALSE(model.damagedAfter());
    const Walked w = walk(location);
    EXPECT_TRUE(w.completed);
    EXPECT_FALSE(w.any("damaged") || w.any("failed") || w.any("cut")) << joined(w.events);
  }
}

}  // namespace covering_check
}  // namespace
}  // namespace tsl
