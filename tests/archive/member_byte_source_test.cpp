// Byte sources over archive members: large members of compressed archives read by range at
// their start, end and in between, backwards too; small ones held in memory; temporary files
// that vanish with their source and never crash a reader when they shrink.
#include "archive/content_ref.h"
#include "archive/member_byte_source.h"

#include "archive/archive_model.h"
#include "archive/member_store.h"
#include "platform/mapped_file.h"

#include "archive_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

namespace tsl {
namespace {

constexpr std::int64_t kOneMiB = 1048576;
// Has to stay above the 64 MiB up to which members are held in memory, and a multiple of 4 MiB,
// since the fixture writes whole pieces of that size: here 25 of them.
constexpr std::int64_t kLarge = 100 * kOneMiB;

// Every 4 KiB block starts with its own offset (8 bytes, little-endian); the rest is a
// pattern of the position, so any range can be checked on its own.
std::string expected(std::int64_t offset, std::int64_t length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  for (std::int64_t i = 0; i < length; ++i) {
    const std::int64_t at = offset + i;
    const std::int64_t inBlock = at % 4096;
    const std::int64_t block = at - inBlock;
    // At 4097 the block is 4096 and inBlock is 1, so the byte is (4096 >> 8) & 0xff = 0x10, part
    // of the stamp. At 4104 inBlock is 8 and the pattern gives (28728 + 1) & 0xff = 57. Adding the
    // block number keeps the pattern from repeating identically in each block.
    bytes[static_cast<size_t>(i)] = inBlock < 8 ? static_cast<char>((block >> (8 * inBlock)) & 0xff)
                                                : static_cast<char>((at * 7 + block / 4096) & 0xff);
  }
  return bytes;
}

// Turns a source's progress calls into something a test can wait on. The callback holds a bare
// this, so a Progress must outlive the sources given it; the tests declare it before them, which
// destroys it after them.
class Progress {
 public:
  std::function<void()> callback() {
    return [this] {
      std::lock_guard<std::mutex> guard(lock_);
      ++ticks_;
      wake_.notify_all();
    };
  }
  // Reads exactly length bytes at offset, waiting for the decoder; fails after a time-out.
  std::string read(ByteSource& source, std::int64_t offset, std::int64_t length) {
    std::string out(static_cast<size_t>(length), '\0');
    std::int64_t have = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (have < length) {
      std::unique_lock<std::mutex> guard(lock_);
      // The count is taken before the read. If the decoder reports between a read that gave
      // nothing and the wait below, ticks_ already differs from seen and the wait returns at once;
      // a snapshot taken after the read would miss that report.
      const long seen = ticks_;
      // Released during the read, because callback() takes the same lock from the decoder's side.
      guard.unlock();
      const std::int64_t got = source.readAt(offset + have, out.data() + have, length - have);
      if (got > 0) {
        have += got;
        continue;
      }
      guard.lock();
      // One deadline covers the whole range, however many waits it takes. On a time-out the string
      // comes back short, so the caller's comparison fails instead of the test hanging.
      if (!wake_.wait_until(guard, deadline, [&] { return ticks_ != seen; })) break;
    }
    out.resize(static_cast<size_t>(have));
    return out;
  }

  // Waits until done() holds, checked at every progress call: a source that has finished
  // reports once more, so the wait never outlives the decoder.
  bool waitUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> guard(lock_);
    // done runs with lock_ held, so it must not itself lead to callback(), which would lock the
    // same non-recursive mutex again.
    return wake_.wait_until(guard, std::chrono::steady_clock::now() + std::chrono::seconds(60),
                            done);
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  long ticks_ = 0;
};

// The archives are costly to build, so they are made once for the suite and only read by the
// tests. What a test may change, its temporary folder and the member store, is fresh for each one.
class MemberByteSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    {
      // The inner scope closes the stream, so all bytes are flushed before Python opens the file.
      std::ofstream out(*dir_ / "big.bin", std::ios::binary);
      for (std::int64_t at = 0; at < kLarge; at += 4 * kOneMiB) {
        const std::string piece = expected(at, 4 * kOneMiB);
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      }
    }
    // exact.bin and over.bin are prefixes of big.bin, one byte apart in length around 64 MiB, so
    // expected() describes them from offset 0 as well.
    test::runPython(dir_->path(), R"(
import tarfile, zipfile, io
data = open('big.bin', 'rb').read()
info = tarfile.TarInfo('big.bin'); info.size = len(data)
with tarfile.open('big.tar.gz', 'w:gz', compresslevel=1) as t:
    t.addfile(info, io.BytesIO(data))
with zipfile.ZipFile('big.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    z.writestr('big.bin', data)
    z.writestr('exact.bin', data[:64 * 1048576])
    z.writestr('over.bin', data[:64 * 1048576 + 1])
    z.writestr('small.txt', b'small member')
)");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    // The store is shared by the whole process; without this a member kept by an earlier test
    // could answer here instead of the archive.
    ArchiveMemberStore::instance().clear();
  }
  static ArchiveLocation at(const char* name) {
    return ArchiveLocation(wxString::FromUTF8(*dir_ / name));
  }

  static test::TempDir* dir_;
  test::TempDir tmp_;
  // Built before SetUp changes the variable, and destroyed before tmp_, being declared after it.
  test::SavedEnv savedTmpdir_{"TMPDIR"};
};
test::TempDir* MemberByteSourceTest::dir_ = nullptr;

TEST_F(MemberByteSourceTest, LargeMembersReadByRangeForwardsAndBackwards) {
  for (const char* archive : {"big.tar.gz", "big.zip"}) {
    Progress progress;
    std::unique_ptr<ByteSource> source =
        openContentBytes(ContentRef::member(at(archive), "big.bin"), {}, progress.callback());
    ASSERT_TRUE(source) << archive;
    EXPECT_FALSE(source->randomAccess());
    EXPECT_EQ(source->name(), "big.bin");
    // The order matters: to the end first, then back, and on in both directions. 50 MiB + 3 starts
    // inside a block's stamp, and 20 MiB - 1 takes one pattern byte before crossing into the next
    // block.
    const std::vector<std::int64_t> offsets = {
        0,           kLarge - 4096, 50 * kOneMiB + 3, 10 * kOneMiB, 70 * kOneMiB, 20 * kOneMiB - 1,
        kLarge - 100};
    for (std::int64_t offset : offsets) {
      // Cuts the range at the member's end: 4096 bytes at kLarge - 4096 and 100 at the last
      // offset, 70000 elsewhere.
      const std::int64_t length = std::min<std::int64_t>(kLarge - offset, 70000);
      EXPECT_TRUE(progress.read(*source, offset, length) == expected(offset, length))
          << archive << " at " << offset;
    }
    // Past the end nothing comes, and the size is then exact.
    char byte = 0;
    EXPECT_EQ(source->readAt(kLarge, &byte, 1), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The size may not be known yet after the backward reads, so the last byte is asked for until
    // the decoder has met the end.
    while (!source->sizeKnown() && std::chrono::steady_clock::now() < deadline)
      progress.read(*source, kLarge - 1, 1);
    EXPECT_TRUE(source->sizeKnown());
    EXPECT_EQ(source->size(), kLarge);
  }
}

TEST_F(MemberByteSourceTest, MembersUpTo64MiBAreHeldInMemory) {
  Progress progress;
  std::unique_ptr<ByteSource> exact =
      openContentBytes(ContentRef::member(at("big.zip"), "exact.bin"), {}, progress.callback());
  ASSERT_TRUE(exact);
  EXPECT_TRUE(exact->randomAccess());
  EXPECT_NE(exact->data(), nullptr);
  EXPECT_EQ(exact->size(), 64 * kOneMiB);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(exact->data()) + 64 * kOneMiB - 5000,
                          5000) == expected(64 * kOneMiB - 5000, 5000));
  // Frees the 64 MiB held in memory before the next member is opened.
  exact.reset();

  std::unique_ptr<ByteSource> over =
      openContentBytes(ContentRef::member(at("big.zip"), "over.bin"), {}, progress.callback());
  ASSERT_TRUE(over);
  EXPECT_FALSE(over->randomAccess());
  // These 11 bytes run through offset 64 MiB, the single byte that puts this member over the
  // limit.
  EXPECT_TRUE(progress.read(*over, 64 * kOneMiB - 10, 11) == expected(64 * kOneMiB - 10, 11));
}

TEST_F(MemberByteSourceTest, MissingMembersAndEmptyPaths) {
  // An empty path or location is refused at once. A name the archive lacks does open, below, and
  // its absence shows only later as a known size of 0.
  EXPECT_FALSE(openContentBytes(ContentRef::member(at("big.zip"), ""), {}, {}));
  EXPECT_FALSE(openContentBytes(ContentRef::member(ArchiveLocation(), "big.bin"), {}, {}));
  Progress progress;
  std::unique_ptr<ByteSource> missing =
      openContentBytes(ContentRef::member(at("big.zip"), "nothing"), {}, progress.callback());
  ASSERT_TRUE(missing);
  EXPECT_TRUE(progress.waitUntil([&] { return missing->sizeKnown(); }));
  EXPECT_EQ(missing->size(), 0);
  std::unique_ptr<ByteSource> small =
      openContentBytes(ContentRef::member(at("big.zip"), "small.txt"), {}, {});
  ASSERT_TRUE(small);
  char buffer[64] = {};
  // "small member" has 12 bytes, so 64 asked for at offset 6 give the 6 that are left. There is no
  // callback to wait on: the bytes must be there as soon as the source is open.
  EXPECT_EQ(small->readAt(6, buffer, 64), 6);
  EXPECT_EQ(std::string(buffer, 6), "member");
  EXPECT_EQ(small->readAt(-1, buffer, 1), 0);
  EXPECT_EQ(small->readAt(12, buffer, 1), 0);
}

// One reference names a file on disk or a member; what cannot be shown opens as nothing, and
// nothing is read once the job asked to stop.
TEST_F(MemberByteSourceTest, AReferenceOpensTheBytesOfAFileOrAMemberOrNothing) {
  const std::string file = tmp_ / "plain.txt";
  test::writeBytes(file, "on disk");
  const std::string fifo = tmp_ / "pipe";
  // Opening a FIFO to read normally blocks until a writer comes, and none ever does here, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto stopped = std::make_shared<JobControl>();
  stopped->cancel.store(true);
  const CancelToken cancelled(stopped);

  std::unique_ptr<ByteSource> local =
      openContentBytes(ContentRef::local(wxString::FromUTF8(file)), {});
  ASSERT_TRUE(local);
  char buffer[16] = {};
  EXPECT_EQ(local->readAt(0, buffer, 16), 7);
  EXPECT_EQ(std::string(buffer, 7), "on disk");

  EntryFacts folder;
  folder.valid = true;
  folder.isDirectory = true;
  struct Case {
    const char* what;
    ContentRef content;
    CancelToken cancel;
  };
  // The last two rows name content that opens without a stop: the file just above, the member in
  // the previous test. Only the cancelled token can make them fail.
  const Case nothing[] = {
      {"no reference", ContentRef(), {}},
      {"a folder", ContentRef::local(wxString::FromUTF8(tmp_.path()), folder), {}},
      {"a FIFO, never blocked on", ContentRef::local(wxString::FromUTF8(fifo)), {}},
      {"a missing file", ContentRef::local(wxString::FromUTF8(tmp_ / "gone")), {}},
      {"a file after a stop", ContentRef::local(wxString::FromUTF8(file)), cancelled},
      {"a member after a stop", ContentRef::member(at("big.zip"), "small.txt"), cancelled},
  };
  for (const Case& c : nothing) EXPECT_FALSE(openContentBytes(c.content, c.cancel)) << c.what;
}

TEST_F(MemberByteSourceTest, DestroyingAStreamingSourceWhileItsDecoderWaitsReturns) {
  auto source = openContentBytes(ContentRef::member(at("big.zip"), "big.bin"), {}, {});
  ASSERT_TRUE(source);
  // The decoder holds back 48 MiB ahead of the last read; destruction must wake and join it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Nothing is read, so the window stays anchored at offset 0, and size() grows with what has been
  // decoded until the decoder stops at exactly 48 MiB.
  while (source->size() < 48 * kOneMiB && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(source->size(), 48 * kOneMiB);
  // No check follows: a decoder that was not woken would show as a hang here.
  source.reset();
}

TEST_F(MemberByteSourceTest, ASpilledFileIsDeletedWithItsSourceAndSurvivesShrinking) {
  const std::string path = tmp_ / "tsl-memberXXXX";
  const std::string bytes = expected(0, 3 * 65536);
  test::writeBytes(path, bytes);
  auto mapped = MappedByteSource::openPath(path);
  ASSERT_TRUE(mapped);
  SpilledFileSource* raw = nullptr;
  {
    // The source takes over the mapping and, with the path, the duty to delete the file. raw is
    // valid only inside this block.
    auto source = std::make_unique<SpilledFileSource>(std::move(mapped), wxString::FromUTF8(path));
    raw = source.get();
    std::string head(100, '\0');
    EXPECT_EQ(raw->readAt(0, head.data(), 100), 100);
    EXPECT_EQ(head, bytes.substr(0, 100));
    // Another program cuts the file short underneath the mapping.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    std::string tail(100, '\0');
    // Touching a mapped page past the file's new end raises SIGBUS, so the source has to notice
    // the cut and give 0 bytes.
    EXPECT_EQ(raw->readAt(2 * 65536, tail.data(), 100), 0);
    // The same offset gave 100 bytes before the cut; having been read once does not keep it
    // readable.
    EXPECT_EQ(raw->readAt(0, tail.data(), 100), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tsl
