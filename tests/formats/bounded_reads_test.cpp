// Describing a large file reads only the bytes the probes' limits allow: each fixture's head
// is stretched into a sparse 4 GiB file and every byte fetched from it is counted.
#include "formats/media/audio_probe.h"
#include "formats/media/media_probe.h"
#include "formats/media/probe_reader.h"

#include "formats/ffprobe_answers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace tsl {
namespace {

class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(ByteSource& inner) : inner_(inner) {}
  std::int64_t size() const override { return inner_.size(); }
  bool sizeKnown() const override { return true; }
  bool randomAccess() const override { return true; }
  std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) override {
    const std::int64_t got = inner_.readAt(offset, buffer, length);
    fetched += got > 0 ? static_cast<std::uint64_t>(got) : 0;
    return got;
  }
  const std::uint8_t* data() const override { return nullptr; }
  bool backingFileShrank() const override { return false; }
  wxString name() const override { return {}; }

  std::uint64_t fetched = 0;

 private:
  ByteSource& inner_;
};

constexpr std::int64_t kFourGiB = std::int64_t{4} << 30;
// The largest bounded reads: a transport stream's 4,000 packets twice and 2,000 from the tail,
// each read through 64 KiB windows.
constexpr std::uint64_t kReadBound = 3u << 20;

std::string stretched(const test::TempDir& dir, const std::filesystem::path& fixture) {
  const std::string path = dir / fixture.filename().string();
  std::filesystem::copy_file(fixture, path);
  const int fd = ::open(path.c_str(), O_WRONLY);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, kFourGiB), 0);
  ::close(fd);
  return path;
}

TEST(BoundedReads, FourGibFilesCostOnlyTheirHeadersAndTails) {
  test::TempDir dir;
  for (const char* folder : {"video", "audio"}) {
    for (const auto& fixture : test::fixturesWithAnswers(folder)) {
      SCOPED_TRACE(fixture.filename().string());
      const std::string path = stretched(dir, fixture);
      const std::unique_ptr<ByteSource> file = openProbeFile(path);
      ASSERT_NE(file, nullptr);
      CountingSource counted(*file);
      bool described;
      if (std::string(folder) == "video")
        described = probeMediaBytes(counted, path).found;
      else
        described = probeAudioBytes(counted).valid;
      EXPECT_TRUE(described);
      EXPECT_LE(counted.fetched, kReadBound);
      std::printf("%-24s %9llu bytes read of 4 GiB\n", fixture.filename().c_str(),
                  static_cast<unsigned long long>(counted.fetched));
      std::filesystem::remove(path);
    }
  }
}

}  // namespace
}  // namespace tsl
