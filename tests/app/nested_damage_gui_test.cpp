// Members whose own check fails, copied out with F5 in the real program from inside another
// archive, keys only: Enter on the container, Enter on the damaged file in it, Down to its
// member, F5, Enter. A zip member with a bad CRC and a gzip, xz or bzip2 file that fails its
// check, each inside a tar, a tar.gz and a zip, and a cpio archive of the "crc" form whose
// member fails its sum, on its own and inside a tar, leave no file and say so; the undamaged
// files in the same containers copy out whole. A check that covers the member from further
// out counts too: the trailer of a tar.gz a zip is read out of, the sums of a compressed cpio;
// and F3 of a tar.gz's first member waits for the stream's check behind it.
#include "app/real_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include "app/program_on_folders.h"

namespace {

namespace fs = std::filesystem;

using tsl::test::pollFor;
using tsl::test::succeedsIn;

class NestedDamage : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(sources);
    // Random bytes: every compressor stores them as they are, so a byte flipped in the file is
    // a byte flipped in the data, which only the format's own check reveals.
    ASSERT_TRUE(
        succeedsIn(sources,
                   "python3 -c \"import random; d = random.Random(1).randbytes(100000); "
                   "open('r1.bin', 'wb').write(d); open('good.bin', 'wb').write(d)\" && "
                   "zip -q -0 good.zip r1.bin && gzip -1nk good.bin && xz -k good.bin && "
                   "bzip2 -k good.bin && echo r1.bin | cpio --quiet -o -H crc > good.cpio && "
                   "python3 -c \"\n"
                   "original = open('r1.bin', 'rb').read()\n"
                   "def damage(source, target, at=None):\n"
                   "    d = bytearray(open(source, 'rb').read())\n"
                   "    d[d.find(original[50000:50032]) if at is None else at] ^= 0x55\n"
                   "    open(target, 'wb').write(d)\n"
                   "damage('good.zip', 'bad.zip')\n"
                   "damage('good.bin.gz', 'bad.bin.gz')\n"
                   "damage('good.bin.xz', 'bad.bin.xz')\n"
                   "damage('good.bin.bz2', 'bad.bin.bz2', 10)\n"
                   "damage('good.cpio', 'bad.cpio')\n\" && "
                   "! unzip -tq bad.zip && ! gzip -t bad.bin.gz && ! xz -t bad.bin.xz && "
                   "! bzip2 -t bad.bin.bz2 && "
                   "cpio -i --only-verify-crc < bad.cpio 2>&1 | grep -q 'checksum error'"))
        << "python3, zip, unzip, gzip, xz, bzip2 and cpio come from scripts/install-deps --tests";
  }

  // A fresh start on a folder holding archive; Enter on it, Enter on each of the steps, Down
  // to member, F5, Enter. The member must come out as the bytes of r1.bin, or not at all.
  void copyOut(const std::string& archive, const std::vector<std::string>& steps,
               const std::string& member, bool damaged) {
    SCOPED_TRACE(archive + (steps.empty() ? "" : " / " + steps[0]));
    const fs::path left = scratch.path() / fs::path("in-" + std::to_string(++round_));
    const fs::path right = scratch.path() / fs::path("out-" + std::to_string(round_));
    fs::create_directories(left);
    fs::create_directories(right);
    fs::copy_file(sources / archive, left / archive);

    tsl::test::ProgramOnFolders app(scratch, left, right, {{"layout", "2LR"}});
    ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                             << app.program->log();
    // The cursor starts on "..": Down reaches the archive, and in each archive its one member.
    ASSERT_TRUE(app.entersArchive(archive));
    for (const std::string& inner : steps) ASSERT_TRUE(app.entersArchive(inner));
    ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
    std::vector<Window> shown;
    ASSERT_TRUE(app.copiesWithF5("operation finished: Copying from archive", shown));

    const fs::path copied = right / member;
    if (!damaged) {
      ASSERT_TRUE(fs::exists(copied)) << app.program->log();
      EXPECT_TRUE(tsl::test::readFile(copied.string()) ==
                  tsl::test::readFile((sources / "r1.bin").string()));
    } else {
      EXPECT_FALSE(fs::exists(copied)) << fs::file_size(copied) << " bytes";
      EXPECT_TRUE(fs::is_empty(right));
      // The log of the operation comes up; the summary counts nothing copied.
      ASSERT_TRUE(app.closesTheLogShownSince(shown));
      EXPECT_NE(app.program->log().find("operation finished: Copying from archive: Copied 0 of 1"),
                std::string::npos)
          << app.program->log();
    }
    EXPECT_TRUE(app.endsCleanly());
  }

  tsl::test::TempDir scratch;
  const fs::path sources = fs::path(scratch.path()) / "sources";

 private:
  int round_ = 0;
};

TEST_F(NestedDamage, F5OfADamagedMemberInsideAnotherArchiveLeavesNoFile) {
  struct Inner {
    const char* file;
    const char* member;
  };
  const Inner inners[] = {{"bad.zip", "r1.bin"},
                          {"bad.bin.gz", "bad.bin"},
                          {"bad.bin.xz", "bad.bin"},
                          {"bad.bin.bz2", "bad.bin"}};
  // One container per file, so that the file is its container's only member.
  for (const Inner& inner : inners) {
    for (const char* outer : {".tar", ".tar.gz", ".zip"}) {
      const std::string file = inner.file;
      const std::string container = "in-" + file + outer;
      const std::string make =
          std::string(outer) == ".zip"   ? "zip -q -0 '" + container + "' " + file
          : std::string(outer) == ".tar" ? "tar -cf '" + container + "' " + file
                                         : "tar -czf '" + container + "' " + file;
      ASSERT_TRUE(succeedsIn(sources, make)) << make;
      copyOut(container, {file}, inner.member, true);
    }
  }
  // The same files undamaged, in one kind of container each, come out whole.
  ASSERT_TRUE(
      succeedsIn(sources, "tar -cf good-zip.tar good.zip && zip -q -0 good-gz.zip good.bin.gz"));
  copyOut("good-zip.tar", {"good.zip"}, "r1.bin", false);
  copyOut("good-gz.zip", {"good.bin.gz"}, "good.bin", false);
}

TEST_F(NestedDamage, F5OfACpioMemberThatFailsItsSumLeavesNoFile) {
  ASSERT_TRUE(
      succeedsIn(sources, "tar -cf in-cpio.tar bad.cpio && tar -cf good-cpio.tar good.cpio"));
  copyOut("bad.cpio", {}, "r1.bin", true);
  copyOut("in-cpio.tar", {"bad.cpio"}, "r1.bin", true);
  copyOut("good.cpio", {}, "r1.bin", false);
  copyOut("good-cpio.tar", {"good.cpio"}, "r1.bin", false);
}

// A tar whose second header fails its checksum, entered with Enter: the listing goes on past
// it to the third member, as bsdtar lists it (the header says the archive is damaged after the
// first; the panel's own test reads it), and F5 of that member copies it whole.
TEST_F(NestedDamage, ATarWithADamagedHeaderIsListedPastIt) {
  ASSERT_TRUE(
      succeedsIn(sources,
                 "cp r1.bin r2.bin && cp r1.bin r3.bin && tar --format=gnu -cf t.tar r1.bin "
                 "r2.bin r3.bin && python3 -c \"d = bytearray(open('t.tar', 'rb').read()); "
                 "d[197 * 512 + 148] ^= 1; open('sum.tar', 'wb').write(d)\" && "
                 "bsdtar -tf sum.tar 2>&1 | grep -q 'Damaged tar archive'"));
  const fs::path left = scratch.path() / fs::path("in");
  const fs::path right = scratch.path() / fs::path("out");
  fs::create_directories(left);
  fs::create_directories(right);
  fs::copy_file(sources / "sum.tar", left / "sum.tar");
  tsl::test::ProgramOnFolders app(scratch, left, right, {{"layout", "2LR"}});
  ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                           << app.program->log();
  // "..", r1.bin and r3.bin.
  ASSERT_TRUE(app.entersArchive("sum.tar: 3 rows"));
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}, {XK_Down}}));
  std::vector<Window> shown;
  ASSERT_TRUE(app.copiesWithF5("operation finished: Copying from archive: Copied 1 of 1", shown));
  EXPECT_TRUE(tsl::test::readFile((right / "r3.bin").string()) ==
              tsl::test::readFile((sources / "r1.bin").string()));
  EXPECT_TRUE(app.endsCleanly());
}

// Checks that lie outside the member's own archive: a zip inside a tar.gz inside a zip, whose
// gzip CRC alone is wrong (the inner zip's bytes and its CRC are right), and cpio sums inside
// a gzip or xz stream. A compressed tar of each kind inside a tar or a zip opens with Enter.
TEST_F(NestedDamage, F5HoldsAMemberToEveryCheckThatCoversIt) {
  ASSERT_TRUE(succeedsIn(
      sources,
      "tar -cf inner.tar good.zip && gzip -1nc inner.tar > good.tar.gz && "
      "cp good.tar.gz badcrc.tar.gz && python3 -c \"d = bytearray(open('badcrc.tar.gz', 'rb')"
      ".read()); d[-8] ^= 0x55; open('badcrc.tar.gz', 'wb').write(d)\" && ! gzip -t "
      "badcrc.tar.gz && zip -q -0 zgz.zip badcrc.tar.gz && zip -q -0 zgood.zip good.tar.gz && "
      "gzip -k bad.cpio && xz -k bad.cpio && xz -c inner.tar > good.tar.xz && "
      "bzip2 -c inner.tar > good.tar.bz2 && zstd -q -c inner.tar > good.tar.zst && "
      "lzip -c inner.tar > good.tar.lz && cp good.tar.xz good.txz && "
      "for k in good.tar.xz good.txz good.tar.bz2 good.tar.zst good.tar.lz; do "
      "tar -cf in-$k.tar $k; done && zip -q -0 in-bz2.zip good.tar.bz2"))
      << "zstd and lzip come from scripts/install-deps --tests";
  copyOut("zgz.zip", {"badcrc.tar.gz", "good.zip"}, "r1.bin", true);
  copyOut("zgood.zip", {"good.tar.gz", "good.zip"}, "r1.bin", false);
  copyOut("bad.cpio.gz", {}, "r1.bin", true);
  copyOut("bad.cpio.xz", {}, "r1.bin", true);
  for (const std::string kind :
       {"good.tar.xz", "good.txz", "good.tar.bz2", "good.tar.zst", "good.tar.lz"})
    copyOut("in-" + kind + ".tar", {kind, "good.zip"}, "r1.bin", false);
  copyOut("in-bz2.zip", {"good.tar.bz2", "good.zip"}, "r1.bin", false);
}

// F3 of the first member of a tar.gz whose text has a byte flipped shows the text and, once
// the stream's check behind it has been read, the notice that it is damaged. The gzip keeps
// its data in stored blocks, so that only its CRC tells.
TEST_F(NestedDamage, F3OfADamagedTarGzsFirstMemberPutsUpTheNotice) {
  ASSERT_TRUE(
      succeedsIn(sources,
                 "python3 -c \"\n"
                 "import zlib\n"
                 "text = ''.join('line %d of a text that is read out of an archive\\\\n' % i\n"
                 "               for i in range(3000)).encode()\n"
                 "open('page.txt', 'wb').write(text)\n\" && tar -cf two.tar page.txt r1.bin && "
                 "python3 -c \"\n"
                 "import zlib\n"
                 "packer = zlib.compressobj(0, zlib.DEFLATED, 31)\n"
                 "d = bytearray(packer.compress(open('two.tar', 'rb').read()) + packer.flush())\n"
                 "d[d.find(b'line 2000 of')] ^= 0x20\n"
                 "open('bad1.tar.gz', 'wb').write(d)\n\" && ! gzip -t bad1.tar.gz"));
  const fs::path left = scratch.path() / fs::path("in");
  const fs::path right = scratch.path() / fs::path("out");
  fs::create_directories(left);
  fs::create_directories(right);
  fs::copy_file(sources / "bad1.tar.gz", left / "bad1.tar.gz");
  tsl::test::ProgramOnFolders app(scratch, left, right, {{"layout", "2LR"}});
  ASSERT_TRUE(app.start()) << "no X server with the XTEST extension, or no main window\n"
                           << app.program->log();
  ASSERT_TRUE(app.entersArchive("bad1.tar.gz"));
  // page.txt comes first, below "..".
  ASSERT_TRUE(app.keys(app.main, {{XK_Down}}));
  const std::size_t from = app.logSize();
  const Window viewer = app.opens(app.main, {{XK_F3}});
  ASSERT_NE(viewer, 0u) << app.program->log().substr(from);
  EXPECT_TRUE(pollFor(
      [&] {
        return app.program->log().find(
                   "notice \"page.txt is damaged: its data fails the archive's own check", from) !=
               std::string::npos;
      },
      std::chrono::seconds(60)))
      << app.program->log().substr(from);
  ASSERT_TRUE(app.closes(viewer, {{XK_Escape}}));
  EXPECT_TRUE(app.endsCleanly());
}

}  // namespace
