#include "archive/archive_recognition.h"

#include "archive/container_image.h"
#include "archive/member_store.h"
#include "archive_fixtures.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

using test::TempDir;

TEST(ArchiveRecognition, ExtensionsByName) {
  const struct {
    const char* path;
    bool expected;
  } cases[] = {
      {"a.tar.gz", true},      {"B.ZIP", true},      {"x.7z", true},   {"photo.Tbz2", true},
      {"dir/file.iso", true},  {"n.z", true},        {"w.warc", true}, {"dir\\.zip", true},
      {".zip", false},         {"dir/.zip", false},  {"name.", false}, {"dir.zip/readme", false},
      {"a.zi\u00e9", false},   {"a.tar.gz2", false}, {"noext", false}, {"", false},
      {"a.toolongext", false}, {"a.txt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hasArchiveExtension(wxString::FromUTF8(c.path)), c.expected) << c.path;
}

TEST(ArchiveRecognition, CompressedTarNames) {
  const struct {
    const char* name;
    bool compressed;
    const char* stripped;
  } cases[] = {
      {"backup.tar.gz", true, "backup.tar"},
      {".tar.gz", true, ".tar"},
      {"x.tar.Z", true, "x.tar"},
      {"x.tar.lzma", true, "x.tar"},
      {"archive.TAR.Bz2", true, "archive.TAR"},
      {"Data.TAR.GZ", true, "Data.TAR"},
      {"x.tar.zst", true, "x.tar"},
      {"tar.gz", false, "tar.gz"},
      {"backup.tgz", false, "backup.tgz"},
      {"notes.gz", false, "notes.gz"},
      {"x.tlz", false, "x.tlz"},
      {"x.gz", false, "x.gz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isCompressedTarName(c.name), c.compressed) << c.name;
    EXPECT_EQ(stripCompressionSuffix(c.name), c.stripped) << c.name;
  }
}

class ProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    ArchiveMemberStore::instance().clear();
    dir.writeFile("src/a.txt", "alpha");
    dir.writeFile("src/b/c.txt", "gamma");
  }
  std::string make(const std::string& name, const std::string& command) {
    test::runIn(dir / "src", command);
    return dir / name;
  }

  TempDir dir;
};

TEST_F(ProbeTest, FixturesOfEveryKind) {
  const ArchiveProbe cheap{true, true, false};
  const ArchiveProbe compressed{true, false, false};
  const ArchiveProbe none{};
  std::string udf(40000, '\0');
  udf.replace(32768 + 1, 5, "CD001");
  udf.replace(32768 + 2048 + 1, 5, "BEA01");
  udf.replace(32768 + 4096 + 1, 5, "NSR02");
  std::string iso9660(40000, '\0');
  iso9660.replace(32768 + 1, 5, "CD001");
  test::writeBytes(dir / "disc.iso", udf);
  test::writeBytes(dir / "plain.iso", iso9660);
  test::writeBytes(dir / "fake.zip", "PK\x03\x04 but nothing after that looks like a zip");
  test::writeBytes(dir / "empty.tar", "");
  test::writeBytes(dir / "wim.wim", std::string("MSWIM\0\0\0", 8) + std::string(100, 'w'));

  const struct {
    std::string path;
    ArchiveProbe expected;
  } cases[] = {
      {make("p.tar", "tar -cf ../p.tar a.txt b"), cheap},
      {make("p.zip", "zip -qr ../p.zip a.txt b"), cheap},
      {make("p.7z", "7z a -bd ../p.7z a.txt b"), cheap},
      {make("p.tar.gz", "tar -czf ../p.tar.gz a.txt b"), compressed},
      {make("p.tar.bz2", "tar -cjf ../p.tar.bz2 a.txt b"), compressed},
      {make("p.tar.xz", "tar -cJf ../p.tar.xz a.txt b"), compressed},
      {make("p.tar.zst", "tar --zstd -cf ../p.tar.zst a.txt b"), compressed},
      {dir / "disc.iso", ArchiveProbe{true, true, true}},
      // A WIM is an image by its signature even with no WIM library present; with the
      // library its members are read through it, which is not cheap.
      {dir / "wim.wim", isWimFile(wxString(dir / "wim.wim")) ? ArchiveProbe{true, false, true}
                                                             : ArchiveProbe{true, true, true}},
      {dir / "fake.zip", none},
      {dir / "empty.tar", none},
      {dir / "src/a.txt", none},
      {dir / "src", none},
      {dir / "missing.zip", none},
      {"", none},
  };
  for (const auto& c : cases) {
    const ArchiveProbe probe = probeArchiveDetails(wxString(c.path), nullptr);
    EXPECT_EQ(probe, c.expected) << c.path;
    EXPECT_EQ(probeArchive(wxString(c.path)), c.expected.isArchive) << c.path;
  }
  // A descriptor run that stops at an empty sector is plain ISO 9660: not recognised as an
  // image (and the library finds no ISO 9660 tree in this fixture either).
  EXPECT_FALSE(probeArchiveDetails(wxString(dir / "plain.iso"), nullptr).isImage);
}

// A 7z whose list of members is encrypted is no readable archive, and says why; one whose
// members alone are encrypted lists as any other.
TEST_F(ProbeTest, EncryptedHeadersAreToldApartFromDamage) {
  const std::string hidden = make("hidden.7z", "7z a -bd -psecret -mhe=on ../hidden.7z a.txt");
  const std::string members = make("members.7z", "7z a -bd -psecret ../members.7z a.txt");
  const std::string damaged = make("damaged.7z", "head -c 40 ../members.7z > ../damaged.7z");
  EXPECT_FALSE(probeArchive(wxString::FromUTF8(hidden)));
  EXPECT_TRUE(archiveHeadersEncrypted(wxString::FromUTF8(hidden)));
  EXPECT_TRUE(probeArchive(wxString::FromUTF8(members)));
  EXPECT_FALSE(archiveHeadersEncrypted(wxString::FromUTF8(members)));
  EXPECT_FALSE(probeArchive(wxString::FromUTF8(damaged)));
  EXPECT_FALSE(archiveHeadersEncrypted(wxString::FromUTF8(damaged)));
}

TEST_F(ProbeTest, GivenInputIsReadInsteadOfTheFile) {
  const std::string tar = make("p.tar", "tar -cf ../p.tar a.txt");
  test::writeBytes(dir / "other.bin", test::readFile(tar));
  auto input = FileInput::open(wxString(tar));
  ASSERT_TRUE(input);
  EXPECT_TRUE(probeArchiveInput(wxString(dir / "other.bin"), input.get()));
}

TEST_F(ProbeTest, CacheAnswersUntilSizeOrTimeChange) {
  const std::string zip = make("p.zip", "zip -q ../p.zip a.txt");
  const size_t before = probeCacheEntryCount();
  ASSERT_TRUE(probeArchive(wxString(zip)));
  EXPECT_EQ(probeCacheEntryCount(), before + 1);

  // Same size and second: the cached answer stands without reading the file.
  test::scrambleKeepingStamp(zip);
  EXPECT_TRUE(probeArchive(wxString(zip)));
  // A new time: probed again.
  test::shiftMtime(zip, 2);
  EXPECT_FALSE(probeArchive(wxString(zip)));
  // Negative answers are cached too, and a change of size re-probes.
  test::runIn(dir / "src", "rm -f ../p.zip && zip -q ../p.zip a.txt b/c.txt");
  EXPECT_TRUE(probeArchive(wxString(zip)));

  // Directories and missing paths leave the cache alone.
  const size_t now = probeCacheEntryCount();
  EXPECT_FALSE(probeArchive(wxString(dir / "src")));
  EXPECT_FALSE(probeArchive(wxString(dir / "nothing")));
  EXPECT_EQ(probeCacheEntryCount(), now);
}

TEST_F(ProbeTest, AFullCacheStartsOver) {
  const std::string file = dir.writeFile("x.txt", "x");
  // Distinct spellings of one file are distinct keys.
  for (int n = 0; probeCacheEntryCount() < kProbeCacheLimit; ++n)
    probeArchive(wxString(dir.path() + "/" + std::to_string(n) + "/../x.txt"));
  EXPECT_EQ(probeCacheEntryCount(), kProbeCacheLimit);
  probeArchive(wxString(file));
  EXPECT_EQ(probeCacheEntryCount(), 1u);
}

TEST_F(ProbeTest, MembersByContentOrByName) {
  // A zip stored as data.bin inside a plain zip: recognised by its bytes.
  make("inner.zip", "zip -q ../inner.zip a.txt");
  test::runIn(
      dir.path(),
      "cp inner.zip data.bin && cp src/a.txt fake.zip && zip -q outer.zip data.bin fake.zip");
  const ArchiveLocation outerZip(wxString(dir / "outer.zip"));
  EXPECT_TRUE(isArchiveMember(outerZip, "data.bin", "data.bin"));
  EXPECT_FALSE(isArchiveMember(outerZip, "fake.zip", "fake.zip"));
  // The head read for the test is kept for the next time.
  EXPECT_FALSE(ArchiveMemberStore::instance().head(outerZip, "data.bin").empty());

  // Behind a compression stream nothing is read: the name decides.
  test::runIn(dir.path(), "tar -czf outer.tar.gz data.bin fake.zip");
  const ArchiveLocation outerTgz(wxString(dir / "outer.tar.gz"));
  EXPECT_FALSE(isArchiveMember(outerTgz, "data.bin", "data.bin"));
  EXPECT_TRUE(isArchiveMember(outerTgz, "fake.zip", "fake.zip"));
  // Unless the member store already holds its bytes.
  ArchiveMemberStore::instance().put(outerTgz, "data.bin", test::readFile(dir / "data.bin"), 0);
  EXPECT_TRUE(isArchiveMember(outerTgz, "data.bin", "data.bin"));
}

TEST_F(ProbeTest, MemberProbeReadsNestedMembersAndCachesTheAnswer) {
  make("inner.zip", "zip -q ../inner.zip a.txt");
  test::runIn(dir.path(),
              "cp inner.zip data.bin && zip -q mid.zip data.bin && tar -cf outer.tar mid.zip");
  const ArchiveLocation mid = ArchiveLocation(wxString(dir / "outer.tar")).child("mid.zip");
  EXPECT_TRUE(probeArchiveMember(mid, "data.bin"));
  EXPECT_FALSE(probeArchiveMember(mid, "absent"));
  EXPECT_FALSE(probeArchiveMember(mid, ""));
  // Answered from the cache: the outer file's bytes are no longer needed.
  ArchiveMemberStore::instance().clear();
  test::scrambleKeepingStamp(dir / "outer.tar");
  EXPECT_TRUE(probeArchiveMember(mid, "data.bin"));
}

TEST(LooksLikeArchive, BytesInMemory) {
  EXPECT_FALSE(looksLikeArchive("", 0));
  EXPECT_FALSE(looksLikeArchive("plain text", 10));
  EXPECT_TRUE(looksLikeArchive("WLPWM\0\0\0", 8));
  EXPECT_FALSE(looksLikeArchive("MSWIM\0\0", 7));
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

TEST(ArchiveRecognitionSpecialFiles, AFifoIsNoArchiveAndIsNeverOpened) {
  test::TempDir dir;
  const std::string fifo = dir / "pipe.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(probeArchive(wxString(fifo)));
  EXPECT_TRUE(readMemberHead(ArchiveLocation(wxString(fifo)), "a.txt").empty());
  EXPECT_FALSE(probeArchiveMember(ArchiveLocation(wxString(fifo)), "a.txt"));
  EXPECT_FALSE(isArchiveMember(ArchiveLocation(wxString(fifo)), "a.txt", "a.txt"));
}

}  // namespace
}  // namespace tsl
