#include "archive/archive_input.h"

#include "index_test_support.h"
#include "support/temp_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime answers it; the compiler ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tsl {
namespace {

using test::TempDir;

std::string sampleBytes(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// Wraps another input: may hide its seeking, fail after a number of bytes, deliver at most a
// few bytes per read, and counts what it delivered.
class TestInput final : public ArchiveInput {
 public:
  explicit TestInput(std::unique_ptr<ArchiveInput> inner) : inner_(std::move(inner)) {}
  std::int64_t size() const override { return inner_->size(); }
  bool seekable() const override { return canSeek; }
  std::int64_t position() const override { return inner_->position(); }
  bool seek(std::int64_t offset) override { return canSeek && inner_->seek(offset); }
  std::int64_t read(void* buffer, size_t count) override {
    if (delivered >= failAfter) return -1;
    const std::int64_t got = inner_->read(buffer, std::min(count, maxPerRead));
    if (got > 0) delivered += got;
    return got;
  }

  bool canSeek = true;
  std::int64_t failAfter = INT64_MAX;
  size_t maxPerRead = SIZE_MAX;
  std::int64_t delivered = 0;

 private:
  std::unique_ptr<ArchiveInput> inner_;
};

std::unique_ptr<ArchiveInput> memoryOf(const std::string& bytes) {
  return MemoryInput::open(std::make_shared<const std::string>(bytes));
}

TEST(ArchiveInput, FileAndMemoryInputsSeekWithinTheirBytesOnly) {
  TempDir dir;
  const std::string bytes = sampleBytes(1000);
  const std::string path = dir.writeFile("data.bin", bytes);
  std::unique_ptr<ArchiveInput> inputs[] = {FileInput::open(wxString::FromUTF8(path)),
                                            memoryOf(bytes)};
  for (auto& input : inputs) {
    ASSERT_TRUE(input);
    EXPECT_EQ(input->size(), 1000);
    EXPECT_TRUE(input->seekable());
    EXPECT_EQ(input->position(), 0);

    char buffer[16] = {};
    ASSERT_TRUE(input->seek(990));
    EXPECT_EQ(input->read(buffer, sizeof buffer), 10);  // short at the end, not an error
    EXPECT_EQ(std::string(buffer, 10), bytes.substr(990));
    EXPECT_EQ(input->position(), 1000);

    ASSERT_TRUE(input->seek(1000));
    EXPECT_EQ(input->read(buffer, sizeof buffer), 0);
    ASSERT_TRUE(input->seek(500));
    EXPECT_FALSE(input->seek(1001));
    EXPECT_FALSE(input->seek(-1));
    EXPECT_EQ(input->position(), 500);
    EXPECT_EQ(input->read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), bytes.substr(500, 4));
  }
}

TEST(ArchiveInput, OnlyExistingRegularFilesOpen) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string target = dir.writeFile("target.bin", "xyz");
  ASSERT_EQ(symlink(target.c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);

  EXPECT_FALSE(FileInput::open(wxString::FromUTF8(dir.path())));
  EXPECT_FALSE(FileInput::open(wxString::FromUTF8(dir / "missing")));
  EXPECT_FALSE(FileInput::open(wxString::FromUTF8(dir / "dangling")));
  EXPECT_FALSE(FileInput::open(wxString::FromUTF8(fifo)));  // refused, never blocks
  EXPECT_FALSE(FileInput::open(wxString()));
  std::unique_ptr<ArchiveInput> viaLink = FileInput::open(wxString::FromUTF8(dir / "link"));
  ASSERT_TRUE(viaLink);
  EXPECT_EQ(viaLink->size(), 3);
  EXPECT_FALSE(MemoryInput::open(nullptr));
}

TEST(ArchiveInput, ReadAtOffsetFillsAcrossShortReadsAndStopsAtTheEnd) {
  const std::string bytes = sampleBytes(100);
  TestInput input(memoryOf(bytes));
  input.maxPerRead = 3;
  char buffer[16] = {};
  EXPECT_EQ(input.readAtOffset(10, buffer, 10), 10u);
  EXPECT_EQ(std::string(buffer, 10), bytes.substr(10, 10));
  EXPECT_EQ(input.readAtOffset(97, buffer, 8), 3u);
  EXPECT_EQ(std::string(buffer, 3), bytes.substr(97));
  EXPECT_EQ(input.readAtOffset(101, buffer, 8), 0u);

  input.canSeek = false;
  EXPECT_EQ(input.readAtOffset(0, buffer, 8), 0u);
}

TEST(ArchiveInput, ReadUpToCollectsShortReadsAndCutsAtTheEnd) {
  const std::string bytes = sampleBytes(5000);
  TestInput input(memoryOf(bytes));
  input.maxPerRead = 7;
  EXPECT_EQ(readUpTo(input, 100), bytes.substr(0, 100));
  EXPECT_EQ(readUpTo(input, size_t{1} << 62),
            bytes.substr(100));  // a claimed size is never reserved whole
  EXPECT_EQ(readUpTo(input, 10), "");
}

// Bytes that do not compress.
std::string noiseBytes(size_t n) {
  std::string bytes(n, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A gzip-compressed tar with a large first member and a small second one.
std::string makeTarGz(const TempDir& dir) {
  dir.writeFile("tree/big.bin", noiseBytes(3 << 20));
  dir.writeFile("tree/small.txt", "small");
  EXPECT_EQ(
      test::runToolIn(dir.path(), {"tar", "czf", "x.tar.gz", "-C", "tree", "big.bin", "small.txt"}),
      0);
  return test::readFile(dir / "x.tar.gz");
}

std::vector<std::string> memberNames(archive* handle) {
  std::vector<std::string> names;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(handle, &entry) == ARCHIVE_OK) {
    names.emplace_back(archive_entry_pathname(entry));
    archive_read_data_skip(handle);
  }
  return names;
}

TEST(OpenArchiveReader, ReadsSeekableAndStreamedInputsAlike) {
  TempDir dir;
  const std::string bytes = makeTarGz(dir);
  for (bool seekable : {true, false}) {
    TestInput input(memoryOf(bytes));
    input.canSeek = seekable;
    archive* handle = openArchiveReader(input);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(memberNames(handle), (std::vector<std::string>{"big.bin", "small.txt"}));
    archive_read_free(handle);
  }
}

TEST(OpenArchiveReader, SkippingMemberDataSeeksPastItOnAPlainTar) {
  TempDir dir;
  dir.writeFile("tree/big.bin", std::string(8 << 20, 'b'));
  dir.writeFile("tree/small.txt", "small");
  ASSERT_EQ(
      test::runToolIn(dir.path(), {"tar", "cf", "x.tar", "-C", "tree", "big.bin", "small.txt"}), 0);
  TestInput input(FileInput::open(wxString::FromUTF8(dir / "x.tar")));
  archive* handle = openArchiveReader(input);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(memberNames(handle), (std::vector<std::string>{"big.bin", "small.txt"}));
  archive_read_free(handle);
  EXPECT_LT(input.delivered, 1 << 20);  // the 8 MiB member was never read
}

TEST(OpenArchiveReader, AnInputThatFailsMidwayFailsTheLibraryCallWithItsMessage) {
  TempDir dir;
  dir.writeFile("tree/big.bin", noiseBytes(1 << 20));
  ASSERT_EQ(test::runToolIn(dir.path(), {"tar", "cf", "x.tar", "-C", "tree", "big.bin"}), 0);
  const std::string bytes = test::readFile(dir / "x.tar");
  TestInput input(memoryOf(bytes));
  input.failAfter = 200000;
  archive* handle = openArchiveReader(input);
  ASSERT_NE(handle, nullptr);
  archive_entry* entry = nullptr;
  ASSERT_EQ(archive_read_next_header(handle, &entry), ARCHIVE_OK);
  char buffer[65536];
  la_ssize_t got = 0;
  while ((got = archive_read_data(handle, buffer, sizeof buffer)) > 0) {
  }
  EXPECT_EQ(got, ARCHIVE_FATAL);
  EXPECT_EQ(archive_errno(handle), EIO);
  EXPECT_STREQ(archive_error_string(handle), "the archive's bytes could not be read");
  archive_read_free(handle);
}

// A "new" cpio member: the magic, thirteen eight-digit hex fields, the name with its NUL padded
// to four bytes, then the data, padded likewise. claimedName replaces the name size written.
std::string newcMember(const std::string& name, const std::string& data, unsigned mode,
                       std::uint32_t claimedName = 0) {
  const auto nameSize = static_cast<std::uint32_t>(name.size() + 1);
  std::string bytes = fmt::format(
      "070701{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}"
      "{:08X}",
      1, mode, 0, 0, 1, 0, data.size(), 0, 0, 0, 0, claimedName != 0 ? claimedName : nameSize, 0);
  bytes += name;
  bytes.push_back('\0');
  bytes.append((4 - bytes.size() % 4) % 4, '\0');
  bytes += data;
  bytes.append((4 - bytes.size() % 4) % 4, '\0');
  return bytes;
}

struct CpioRead {
  std::vector<std::string> names;
  std::vector<std::string> contents;
  std::size_t heapGrowth = 0;  // what the library held at most while reading, past its start
};

CpioRead readCpio(ArchiveInput& input) {
  CpioRead read;
  archive* handle = openArchiveReader(input);
  if (handle == nullptr) return read;
#if defined(__SANITIZE_ADDRESS__)
  const std::size_t start = __sanitizer_get_current_allocated_bytes();
#endif
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(handle, &entry);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) break;
    read.names.emplace_back(archive_entry_pathname(entry));
    std::string& content = read.contents.emplace_back();
    char buffer[4096];
    la_ssize_t got = 0;
    while ((got = archive_read_data(handle, buffer, sizeof buffer)) > 0)
      content.append(buffer, static_cast<size_t>(got));
  }
#if defined(__SANITIZE_ADDRESS__)
  // The library keeps its read-ahead buffer until the handle is freed.
  const std::size_t now = __sanitizer_get_current_allocated_bytes();
  read.heapGrowth = now > start ? now - start : 0;
#endif
  archive_read_free(handle);
  return read;
}

// The library's cpio reader grows its read-ahead buffer to the name size a header claims before
// it reads the name: a header claiming 4 GiB ends the archive instead, wherever it falls in the
// blocks read and however the input hands its bytes over. Headers across block boundaries still
// read whole, and member data passes unchanged.
TEST(OpenArchiveReader, ACpioHeaderClaimingAHugeNameEndsTheArchive) {
  // The first member's data ends 60 bytes before the 128 KiB mark, so the second header lies
  // across the first block's end.
  const std::string first = sampleBytes(131072 - 60 - 112 - 12);
  const std::string second = noiseBytes(70000);
  const std::string good =
      newcMember("first.txt", first, 0100644) + newcMember("second.bin", second, 0100644);
  const std::string trailer = newcMember("TRAILER!!!", "", 0);
  const std::string huge = newcMember("third.txt", "abc", 0100644, 0xFFFFFFF0u);
  struct Case {
    std::string bytes;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {good + trailer, {"first.txt", "second.bin"}},
      {good + huge + trailer, {"first.txt", "second.bin"}},
      {huge + trailer, {}},
  };
  for (const Case& c : cases) {
    for (const size_t perRead : {SIZE_MAX, size_t{7}}) {
      for (const bool seekable : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes, " << perRead
                                        << " per read, seekable " << seekable);
        TestInput input(memoryOf(c.bytes));
        input.maxPerRead = perRead;
        input.canSeek = seekable;
        const CpioRead read = readCpio(input);
        EXPECT_EQ(read.names, c.names);
        if (read.contents.size() == 2) {
          EXPECT_TRUE(read.contents[0] == first) << "first member's data changed";
          EXPECT_TRUE(read.contents[1] == second) << "second member's data changed";
        }
        EXPECT_LT(read.heapGrowth, std::size_t{64} << 20);
      }
    }
  }
}

TEST(OpenArchiveReader, RefusesAnInputWhoseFirstReadFails) {
  TestInput failing(memoryOf(sampleBytes(100)));
  failing.failAfter = 0;
  EXPECT_EQ(openArchiveReader(failing), nullptr);
}

}  // namespace
}  // namespace tsl
