// Members read out of archives through every path: streamed into a content buffer, walked
// with their contents and extracted under a spill policy. Every path must give the bytes
// that went in.
#include "archive/archive_model.h"
#include "archive/content_buffer.h"
#include "archive/member_contents.h"
#include "archive/member_extract.h"
#include "archive/member_store.h"
#include "archive/spill_extract.h"

#include "archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Deterministic bytes that no two offsets share by accident.
std::string pattern(size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 16);
  }
  return bytes;
}

class MemberContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("TMPDIR");
    hadTmpdir_ = previous != nullptr;
    if (previous) previousTmpdir_ = previous;
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    ArchiveMemberStore::instance().clear();
    big_ = pattern(1500000, 7);
    dir_.writeFile("src/big.bin", big_);
    dir_.writeFile("src/a.txt", "alpha\n");
    dir_.writeFile("src/empty", "");
    dir_.writeFile("src/first", "first copy");
    dir_.writeFile("src/second", "second copy");
    test::runPython(dir_.path(), R"(
import tarfile, zipfile, gzip, shutil
def add(t, src, name):
    t.add('src/' + src, arcname=name)
with tarfile.open('plain.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    add(t, 'a.txt', './a.txt')
    d = tarfile.TarInfo('dir'); d.type = tarfile.DIRTYPE; d.mode = 0o755; t.addfile(d)
    add(t, 'big.bin', 'dir/big.bin')
    add(t, 'empty', 'empty')
    add(t, 'first', 'dup')
    add(t, 'second', 'dup')
with zipfile.ZipFile('plain.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.write('src/a.txt', 'a.txt')
    z.writestr('dir/', '')
    z.write('src/big.bin', 'dir/big.bin')
with open('src/big.bin', 'rb') as f, gzip.open('big.bin.gz', 'wb') as g:
    shutil.copyfileobj(f, g)
with tarfile.open('outer.tar', 'w') as t:
    t.add('plain.zip', arcname='in/inner.zip')
)");
    tar_ = ArchiveLocation(wxString::FromUTF8(dir_ / "plain.tar"));
    zip_ = ArchiveLocation(wxString::FromUTF8(dir_ / "plain.zip"));
    nested_ = ArchiveLocation(wxString::FromUTF8(dir_ / "outer.tar")).child("in/inner.zip");
  }

  // Later fixtures make their folders under TMPDIR, so it must not point at this test's
  // folder once that is gone.
  void TearDown() override {
    if (hadTmpdir_)
      setenv("TMPDIR", previousTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  size_t filesInTmp() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp_.path())) ++n;
    return n;
  }

  test::TempDir tmp_;
  test::TempDir dir_;
  std::string big_;
  bool hadTmpdir_ = false;
  std::string previousTmpdir_;
  ArchiveLocation tar_, zip_, nested_;
};

std::string streamInto(const ArchiveLocation& location, const wxString& member, bool* found,
                       std::int64_t limit = 64 << 20) {
  ContentBuffer buffer(limit, "tsl-view");
  buffer.requestUpTo(1LL << 40);
  *found = extractInto(location, member, buffer, {});
  EXPECT_TRUE(buffer.finished());
  if (buffer.spilled()) return test::readFile(buffer.spillPath().ToStdString());
  return std::string(buffer.memory(), static_cast<size_t>(buffer.count()));
}

TEST_F(MemberContentTest, ExtractIntoFindsMembersByTheirNormalisedPath) {
  struct Case {
    const ArchiveLocation* location;
    const char* member;
    bool found;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {&tar_, "a.txt", true, "alpha\n"},   // stored as "./a.txt"
      {&tar_, "A.txt", false, ""},         // letter case counts
      {&tar_, "dup", true, "first copy"},  // the first occurrence wins
      {&tar_, "dir/big.bin", true, big_},
      {&tar_, "missing", false, ""},
      {&zip_, "dir/big.bin", true, big_},
      {&nested_, "dir/big.bin", true, big_},  // through the outer tar
      {&nested_, "", false, ""},
  };
  for (const Case& c : cases) {
    bool found = false;
    const std::string got = streamInto(*c.location, wxString::FromUTF8(c.member), &found);
    EXPECT_EQ(found, c.found) << c.member;
    EXPECT_TRUE(got == c.bytes) << c.member << ": " << got.size() << " bytes";
  }
}

TEST_F(MemberContentTest, ExtractIntoReadsTheRawStreamOfACompressedFile) {
  bool found = false;
  EXPECT_TRUE(streamInto(ArchiveLocation(wxString::FromUTF8(dir_ / "big.bin.gz")), "", &found) ==
              big_);
  EXPECT_TRUE(found);
}

TEST_F(MemberContentTest, ExtractIntoSpillsPastTheLimitAndLeavesNothingBehind) {
  bool found = false;
  EXPECT_TRUE(streamInto(tar_, "dir/big.bin", &found, 1000) == big_);
  EXPECT_TRUE(found);
  EXPECT_EQ(filesInTmp(), 0u);
}

TEST_F(MemberContentTest, ExtractIntoStopsOnACancel) {
  ContentBuffer buffer(64 << 20, "");
  buffer.requestUpTo(1LL << 40);
  // Cancelled as soon as bytes arrive: the extraction stops after that piece.
  CancelSource source;
  buffer.setListener([&source] { source.cancel(); });
  EXPECT_TRUE(extractInto(tar_, "dir/big.bin", buffer, source.token()));
  EXPECT_TRUE(buffer.finished());
  EXPECT_GT(buffer.count(), 0);
  EXPECT_LT(buffer.count(), static_cast<std::int64_t>(big_.size()));
  EXPECT_EQ(std::string(buffer.memory(), static_cast<size_t>(buffer.count())),
            big_.substr(0, static_cast<size_t>(buffer.count())));
}

// A member over the size limit is refused: from its header when that tells the size (nothing
// is copied), else once the copy would pass the limit. Either way the flag is up by the time
// the buffer is finished.
TEST_F(MemberContentTest, ExtractIntoRefusesAMemberOverTheSizeLimit) {
  const ArchiveLocation gz(wxString::FromUTF8(dir_ / "big.bin.gz"));
  const struct {
    const ArchiveLocation* location;
    const char* member;
    bool exceeded;
    std::int64_t count;  // -1: at most the limit
  } cases[] = {
      {&tar_, "dir/big.bin", true, 0},    {&zip_, "dir/big.bin", true, 0},
      {&nested_, "dir/big.bin", true, 0}, {&gz, "", true, -1},
      {&tar_, "a.txt", false, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location->joinedPath().utf8_string() + " " + c.member);
    ContentBuffer buffer(64 << 20, "");
    buffer.requestUpTo(1LL << 40);
    MemberSizeLimit limit;
    limit.bytes = 1 << 20;
    bool flagAtFinish = false;
    buffer.setListener([&] {
      if (buffer.finished()) flagAtFinish = limit.exceeded.load();
    });
    EXPECT_TRUE(extractInto(*c.location, c.member, buffer, {}, &limit));
    EXPECT_EQ(limit.exceeded.load(), c.exceeded);
    EXPECT_EQ(flagAtFinish, c.exceeded);
    if (c.count >= 0)
      EXPECT_EQ(buffer.count(), c.count);
    else
      EXPECT_LE(buffer.count(), limit.bytes);
  }
}

// The archive file is replaced by one of another size while the producer is held back: it
// ends once the consumer asks for more, keeping what was delivered.
TEST_F(MemberContentTest, ExtractIntoEndsWhenTheArchiveChangesWhileHeldBack) {
  const std::string large = pattern(20 << 20, 3);
  dir_.writeFile("src/large.bin", large);
  test::runIn(dir_.path(), "tar -cf large.tar -C src large.bin");
  ContentBuffer buffer(64 << 20, "");
  bool replaced = false;
  const std::string path = dir_ / "large.tar";
  buffer.setListener([&] {
    if (!replaced && buffer.count() >= ContentBuffer::readAheadWindow) {
      replaced = true;
      test::writeBytes(path, "short");
      buffer.requestUpTo(ContentBuffer::readAheadWindow * 2);
    }
  });
  EXPECT_TRUE(extractInto(ArchiveLocation(wxString::FromUTF8(path)), "large.bin", buffer, {}));
  EXPECT_TRUE(replaced);
  // What the reader had in hand when the file was cut (one piece at most) still comes; nothing
  // read after it does.
  EXPECT_GE(buffer.count(), ContentBuffer::readAheadWindow);
  EXPECT_LE(buffer.count(), ContentBuffer::readAheadWindow + 131072);
  EXPECT_EQ(std::string(buffer.memory(), 100), large.substr(0, 100));
}

struct Walked {
  std::vector<std::string> contents;
  int done = 0;
  std::string current;
};

MemberByteSink collect(Walked& w) {
  return [&w](const char* d, size_t n) {
    w.current.append(d, n);
    return true;
  };
}
MemberDoneCallback finishMember(Walked& w) {
  return [&w] {
    w.contents.push_back(std::move(w.current));
    w.current.clear();
    ++w.done;
    return true;
  };
}

TEST_F(MemberContentTest, WalkDeliversEveryFileOnceAndSkipsDirectories) {
  for (const ArchiveLocation* location : {&tar_, &nested_}) {
    Walked w;
    EXPECT_TRUE(forEachMemberContent(*location, collect(w), finishMember(w), {}, {}));
    if (location == &tar_) {
      EXPECT_EQ(w.contents,
                (std::vector<std::string>{"alpha\n", big_, "", "first copy", "second copy"}));
    } else {
      EXPECT_EQ(w.contents, (std::vector<std::string>{"alpha\n", big_}));
    }
  }
}

TEST_F(MemberContentTest, WalkFollowsTheAction) {
  {  // Stop at once: nothing delivered.
    Walked w;
    EXPECT_TRUE(
        forEachMemberContent(tar_, collect(w), finishMember(w), {},
                             [](const ArchiveMemberHeader&) { return MemberAction::Stop; }));
    EXPECT_EQ(w.done, 0);
    EXPECT_TRUE(w.current.empty());
  }
  {  // Read everything: directories end with no content, the empty file with none either.
    Walked w;
    std::vector<std::string> paths;
    EXPECT_TRUE(forEachMemberContent(tar_, collect(w), finishMember(w), {},
                                     [&](const ArchiveMemberHeader& h) {
                                       paths.push_back(h.path.ToStdString());
                                       return MemberAction::Read;
                                     }));
    EXPECT_EQ(paths,
              (std::vector<std::string>{"a.txt", "dir", "dir/big.bin", "empty", "dup", "dup"}));
    EXPECT_EQ(w.contents,
              (std::vector<std::string>{"alpha\n", "", big_, "", "first copy", "second copy"}));
  }
  {  // A sink refusing in the middle of a member ends the walk without its memberDone.
    int pieces = 0, done = 0;
    EXPECT_TRUE(forEachMemberContent(
        tar_, [&](const char*, size_t) { return ++pieces < 2; }, [&] { return ++done, true; }, {},
        {}));
    EXPECT_EQ(done, 1);  // a.txt only
    EXPECT_EQ(pieces, 2);
  }
}

TEST_F(MemberContentTest, WalkOfADamagedArchiveDeliversWhatCameBeforeAndFails) {
  std::string bytes = test::readFile(dir_ / "plain.tar");
  // Keep a.txt and the directory, then garbage where the next header should be.
  const size_t cut = 512 * 2 + 512;
  bytes.resize(cut);
  bytes += std::string(2048, 'Z');
  test::writeBytes(dir_ / "broken.tar", bytes);
  Walked w;
  EXPECT_FALSE(forEachMemberContent(ArchiveLocation(wxString::FromUTF8(dir_ / "broken.tar")),
                                    collect(w), finishMember(w), {}, {}));
  EXPECT_EQ(w.contents, (std::vector<std::string>{"alpha\n"}));
  EXPECT_FALSE(forEachMemberContent(ArchiveLocation(wxString::FromUTF8(dir_ / "nothing.tar")), {},
                                    {}, {}, {}));
}

TEST_F(MemberContentTest, WalkServesACachedPlan) {
  ArchiveMemberStore& store = ArchiveMemberStore::instance();
  store.beginPlan(zip_);
  ArchiveMemberHeader dir;
  dir.path = "d";
  dir.isDirectory = true;
  ArchiveMemberHeader file;
  file.path = "d/f";
  store.addPlanEntry(zip_, dir, nullptr);
  store.addPlanEntry(zip_, file, std::make_shared<const std::string>(big_));
  store.completePlan(zip_);
  Walked w;
  EXPECT_TRUE(forEachMemberContent(zip_, collect(w), finishMember(w), {}, {}));
  EXPECT_EQ(w.contents, (std::vector<std::string>{big_}));
  store.clear();
}

TEST_F(MemberContentTest, ExtractMemberUnderPolicies) {
  struct Case {
    const char* what;
    SpillPolicy policy;
    bool ok, truncated, spilled;
    size_t held;
  };
  const std::vector<Case> cases = {
      {"no limit", {0, 0, "tsl-member", false}, true, false, false, big_.size()},
      {"spill", {200000, 200000, "tsl-member", false}, true, false, true, 0},
      {"no prefix, hard limit", {100000, 300000, "", false}, true, true, false, 300000},
      {"hard limit below memory limit", {250000, 10, "", false}, true, true, false, 250000},
      {"pass through", {10, 10, "tsl-member", true}, true, false, false, 0},
  };
  for (const Case& c : cases) {
    std::string chunks, spilledTo;
    int spillCalls = 0;
    Extraction e = extractMember(
        tar_, "dir/big.bin", c.policy, [&](const char* d, size_t n) { chunks.append(d, n); }, {},
        [&](const wxString&) { ++spillCalls; });
    EXPECT_EQ(e.ok, c.ok) << c.what;
    EXPECT_EQ(e.truncated, c.truncated) << c.what;
    EXPECT_EQ(e.spilled, c.spilled) << c.what;
    EXPECT_EQ(e.bytes.size(), c.held) << c.what;
    EXPECT_EQ(e.bytes, big_.substr(0, c.held)) << c.what;
    if (c.spilled) {
      EXPECT_TRUE(test::readFile(e.spillPath.ToStdString()) == big_) << c.what;
      EXPECT_EQ(static_cast<size_t>(e.received), big_.size());
      // The piece that crossed the limit and all after it went to the file.
      EXPECT_EQ(chunks, big_.substr(0, chunks.size()));
      EXPECT_LE(chunks.size(), 200000u);
      EXPECT_GT(spillCalls, 0);
      struct stat st {};
      ASSERT_EQ(::stat(e.spillPath.ToStdString().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      std::filesystem::remove(e.spillPath.ToStdString());
    } else if (c.policy.passThrough || c.policy.memoryLimit == 0) {
      EXPECT_TRUE(chunks == big_) << c.what;
      EXPECT_EQ(static_cast<size_t>(e.received), big_.size());
    }
  }
  EXPECT_EQ(filesInTmp(), 0u);
}

TEST_F(MemberContentTest, ExtractMemberStopsOnEveryEighthPieceAndFindsRawStreams) {
  // The caller cancels as soon as data flows; the cancel is only tested again after every
  // eighth piece, so at most 8 pieces of 128 KiB arrive.
  CancelSource source;
  Extraction e = extractMember(tar_, "dir/big.bin", {0, 0, "", true},
                               [&](const char*, size_t) { source.cancel(); }, source.token(), {});
  EXPECT_TRUE(e.ok);
  EXPECT_TRUE(e.cancelled);
  EXPECT_GT(e.received, 0);
  EXPECT_LE(e.received, 8 * 131072);
  EXPECT_LT(e.received, static_cast<std::int64_t>(big_.size()));

  e = extractMember(ArchiveLocation(wxString::FromUTF8(dir_ / "big.bin.gz")), "", {}, {}, {}, {});
  EXPECT_TRUE(e.ok);
  EXPECT_TRUE(e.bytes == big_);

  e = extractMember(nested_, "dir/big.bin", {}, {}, {}, {});
  EXPECT_TRUE(e.ok);
  EXPECT_TRUE(e.bytes == big_);
  for (const char* member : {"", "missing"}) {
    e = extractMember(nested_, member, {}, {}, {}, {});
    EXPECT_FALSE(e.ok) << member;
  }
}

TEST_F(MemberContentTest, ExtractMemberOfABrokenStreamFailsAndLeavesNoFile) {
  std::string tar = test::readFile(dir_ / "plain.tar");
  tar.resize(tar.size() / 2);  // inside dir/big.bin
  dir_.writeFile("cut.tar", tar);
  std::string gz = test::readFile(dir_ / "big.bin.gz");
  gz[gz.size() - 8] = static_cast<char>(gz[gz.size() - 8] ^ 0x01);  // the trailer's CRC-32
  dir_.writeFile("crc.bin.gz", gz);
  struct Case {
    const char* archive;
    const char* member;
  };
  for (const Case& c : {Case{"cut.tar", "dir/big.bin"}, Case{"crc.bin.gz", "crc.bin"}}) {
    for (const SpillPolicy& policy :
         {SpillPolicy{0, 0, "tsl-member", false}, SpillPolicy{200000, 0, "tsl-member", false}}) {
      Extraction e = extractMember(ArchiveLocation(wxString::FromUTF8(dir_ / c.archive)), c.member,
                                   policy, {}, {}, {});
      EXPECT_FALSE(e.ok) << c.archive << " held up to " << policy.memoryLimit;
      EXPECT_EQ(filesInTmp(), 0u) << c.archive;
    }
  }
  // The same member whole still extracts through the checked reader.
  Extraction whole = extractMember(ArchiveLocation(wxString::FromUTF8(dir_ / "big.bin.gz")),
                                   "big.bin", {}, {}, {}, {});
  EXPECT_TRUE(whole.ok);
  EXPECT_TRUE(whole.bytes == big_);
}

// A member that breaks off, fails the archive's check or cannot be read without its password
// is streamed as far as it goes, and the buffer says why it is not the member as stored. The
// archives come from the real tools, damaged where only a check tells.
TEST_F(MemberContentTest, ExtractIntoSaysWhyAMemberIsNotWhole) {
  // Lines of text as the viewer shows them: 150,000 bytes, long enough for two pieces.
  std::string text;
  for (int i = 0; text.size() < 150000; ++i) text += "line " + std::to_string(i) + " of the text\n";
  text.resize(150000);
  dir_.writeFile("t/page.txt", text);
  test::runIn(dir_ / "t",
              "zip -q deflated.zip page.txt && zip -q -0 stored.zip page.txt && "
              "gzip -nc page.txt > flipped.txt.gz && cp flipped.txt.gz crc.txt.gz && "
              "bzip2 -c page.txt > crc.txt.bz2 && lzip -c page.txt > crc.txt.lz && "
              "cp deflated.zip good.zip && gzip -nc page.txt > good.txt.gz && "
              "zip -q -P secret crypto.zip page.txt && "
              "7z a -bd -tzip -mem=AES256 -psecret aes.zip page.txt >/dev/null && "
              "echo page.txt | cpio -o -H crc > sum.cpio && "
              "7z a -bd -psecret -mhe=off locked.7z page.txt >/dev/null");
  const auto flip = [&](const std::string& name, std::int64_t at) {
    std::string bytes = test::readFile(dir_ / ("t/" + name));
    const size_t offset = at >= 0 ? static_cast<size_t>(at) : bytes.size() + at;
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x20);
    dir_.writeFile("t/" + name, bytes);
  };
  flip("deflated.zip", 5000);
  flip("stored.zip", 5000);
  flip("flipped.txt.gz", 5000);
  flip("crc.txt.gz", -8);   // the trailer's CRC-32 alone
  flip("crc.txt.bz2", 10);  // the first block's CRC, after "BZh9" and the block magic
  flip("crc.txt.lz", -20);  // the member trailer's CRC-32 alone
  flip("sum.cpio", 5000);   // data: only the header's sum tells
  using Kind = MemberBreak::Kind;
  struct Case {
    const char* archive;
    const char* member;
    std::optional<Kind> broken;
  };
  for (const Case& c :
       {Case{"good.zip", "page.txt", std::nullopt}, Case{"good.txt.gz", "good.txt", std::nullopt},
        Case{"good.txt.gz", "", std::nullopt}, Case{"deflated.zip", "page.txt", Kind::Damaged},
        Case{"stored.zip", "page.txt", Kind::Damaged},
        Case{"flipped.txt.gz", "flipped.txt", Kind::Damaged},
        Case{"crc.txt.gz", "crc.txt", Kind::Damaged}, Case{"crc.txt.gz", "", Kind::Damaged},
        Case{"crc.txt.bz2", "crc.txt", Kind::Damaged}, Case{"crc.txt.lz", "crc.txt", Kind::Damaged},
        Case{"sum.cpio", "page.txt", Kind::Damaged},
        Case{"crypto.zip", "page.txt", Kind::Encrypted},
        Case{"locked.7z", "page.txt", Kind::Encrypted}}) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.member);
    ContentBuffer buffer(64 << 20, "tsl-view");
    buffer.requestUpTo(1LL << 40);
    EXPECT_TRUE(
        extractInto(ArchiveLocation(wxString::FromUTF8(dir_ / (std::string("t/") + c.archive))),
                    wxString::FromUTF8(c.member), buffer, {}));
    ASSERT_TRUE(buffer.finished());
    const std::optional<MemberBreak> why = buffer.breakReason();
    const std::string got(buffer.memory(), static_cast<size_t>(buffer.count()));
    if (!c.broken) {
      EXPECT_FALSE(why.has_value()) << why->detail;
      EXPECT_TRUE(got == text) << got.size();
      continue;
    }
    ASSERT_TRUE(why.has_value()) << got.size() << " bytes, as if whole";
    EXPECT_EQ(why->kind, *c.broken) << why->detail;
    if (*c.broken == Kind::Encrypted) {
      EXPECT_EQ(got.size(), 0u);
    }
  }
}

// A member listed past a header that fails its own check is reached, as the listing and a
// copy reach it; one that the archive cannot be read as far as is a read that failed, with the
// reader's reason, where an absent member of a whole archive has none.
TEST_F(MemberContentTest, ExtractIntoReadsPastADamagedHeaderAndSaysWhyAMemberIsOutOfReach) {
  // Each member's header and data take two blocks of 512 bytes.
  test::runPython(dir_.path(), R"(
import io, tarfile
out = io.BytesIO()
with tarfile.open(fileobj=out, mode='w', format=tarfile.GNU_FORMAT) as t:
    for name in ('a.txt', 'b.txt', 'c.txt'):
        text = (name + ' of the tar\n').encode() * 10
        info = tarfile.TarInfo(name)
        info.size = len(text)
        t.addfile(info, io.BytesIO(text))
whole = out.getvalue()
open('three.tar', 'wb').write(whole)
bad = bytearray(whole)
bad[1024 + 148] ^= 1  # b.txt's header sum
open('bad-sum.tar', 'wb').write(bad)
open('cut.tar', 'wb').write(whole[:2048 + 200])  # inside c.txt's header
)");
  std::string third;
  for (int i = 0; i < 10; ++i) third += "c.txt of the tar\n";
  const struct {
    const char* archive;
    bool found;
    bool reason;
  } cases[] = {
      {"three.tar", true, false},
      {"bad-sum.tar", true, false},
      {"cut.tar", false, true},
  };
  for (const auto& c : cases) {
    for (const char* member : {"c.txt", "d.txt"}) {
      SCOPED_TRACE(std::string(c.archive) + " " + member);
      const bool present = std::string(member) == "c.txt";
      ContentBuffer buffer(64 << 20, "tsl-view");
      buffer.requestUpTo(1LL << 40);
      EXPECT_EQ(
          extractInto(ArchiveLocation(wxString::FromUTF8(dir_ / c.archive)), member, buffer, {}),
          present && c.found);
      ASSERT_TRUE(buffer.finished());
      const std::string got(buffer.memory(), static_cast<size_t>(buffer.count()));
      EXPECT_EQ(got, present && c.found ? third : std::string());
      const std::optional<MemberBreak> why = buffer.breakReason();
      EXPECT_EQ(why.has_value(), c.reason);
      if (why) {
        EXPECT_EQ(why->kind, MemberBreak::Kind::Cut);
        EXPECT_FALSE(why->detail.empty());
      }
    }
  }
}

}  // namespace
}  // namespace tsl
