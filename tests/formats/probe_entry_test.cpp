/*
 * Checks audio probing at two levels. The first tests call helpers directly: the reader that
 * fetches data through a moving window, the texts for a video stream, and the matching of a
 * track's language tag with the user's locale. The later ones put files into a temporary
 * directory, pass their paths to probeAudio or findFolderArt, and judge the returned AudioInfo or
 * path.
 */
#include "formats/media/audio_probe.h"
#include "formats/media/media_info.h"
#include "formats/media/probe_reader.h"

#include "formats/media_bytes.h"
#include "support/private_locale.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tsl {
namespace {

using namespace std::string_literals;

TEST(ProbeReader, ReadsOnlyWhatTheFileHas) {
  std::string data(200'000, '\0');
  // Seven is odd, so the low byte runs through 256 different values before repeating; a read that
  // is off by less than 256 bytes shows in the comparisons.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  test::BytesReader bytes(data);
  ProbeReader& reader = bytes.reader;
  EXPECT_EQ(reader.read(0, 0), nullptr);
  EXPECT_EQ(reader.read(-1, 4), nullptr);
  // 199,996 + 8 passes the end by four bytes, and the whole read is refused, not shortened. The
  // read at 199,992 ends exactly at 200,000 and succeeds.
  EXPECT_EQ(reader.read(199'996, 8), nullptr);
  EXPECT_EQ(reader.read(0, ProbeReader::kMaxRead + 1), nullptr);
  const std::uint8_t* tail = reader.read(199'992, 8);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail), 8), data.substr(199'992));
  // Far in, then back: the window starts again at the earlier offset.
  ASSERT_NE(reader.read(150'000, 4), nullptr);
  const std::uint8_t* early = reader.read(10, 4);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(early), 4), data.substr(10, 4));
  // Runs of small reads ahead are served by one window.
  const std::uint64_t fetched = reader.bytesFetched();
  // These reads cover offsets 20 to 819, inside the window that the read at 10 began, so the
  // fetched count must stand still.
  for (int i = 0; i < 100; ++i) ASSERT_NE(reader.read(20 + i * 8, 8), nullptr);
  EXPECT_EQ(reader.bytesFetched(), fetched);
  ProbeReader none(nullptr);
  EXPECT_EQ(none.read(0, 1), nullptr);
}

TEST(MediaTexts, VideoLineCodecNamesAndLanguages) {
  EXPECT_EQ(describeVideoStream({"H.264", 1920, 1080, 25}), "H.264, 1920\u00d71080, 25 fps");
  EXPECT_EQ(describeVideoStream({"H.264", 1920, 1080, 24000.0 / 1001}),
            "H.264, 1920\u00d71080, 23.976 fps");
  // A zero size, a zero rate or an empty codec drops its part of the line, but a frame rate alone
  // gives an empty text.
  EXPECT_EQ(describeVideoStream({"VP9", 0, 0, 30}), "VP9, 30 fps");
  EXPECT_EQ(describeVideoStream({"", 640, 480, 0}), "640\u00d7480");
  EXPECT_EQ(describeVideoStream({"", 0, 0, 30}), "");

  // codecDisplayName gets a bare pointer without a length, so each literal supplies four
  // characters, padding included.
  const auto name = [](const char* code) {
    return codecDisplayName(reinterpret_cast<const std::uint8_t*>(code));
  };
  EXPECT_EQ(name("AVC1"), "H.264");
  EXPECT_EQ(name("XVID"), "MPEG-4");
  EXPECT_EQ(name("wmv3"), "wmv3");
  EXPECT_EQ(name("mp2 "), "mp2");
  EXPECT_EQ(name(" ab\t"), "ab");

  // German has two three-letter codes, ger and deu. Region suffixes and letter case make no
  // difference.
  for (const char* tag : {"ger", "deu", "de", "de-AT", "DE_ch"})
    EXPECT_TRUE(languageMatches(tag, "de")) << tag;
  for (const char* tag : {"eng", "gsw", ""}) EXPECT_FALSE(languageMatches(tag, "de")) << tag;
  // An empty tag passes as English but not as German. The three-letter epo is not tied to eo, and
  // an empty wanted language does not match eng.
  EXPECT_TRUE(languageMatches("", "en"));
  EXPECT_TRUE(languageMatches("eo", "eo"));
  EXPECT_FALSE(languageMatches("epo", "eo"));
  EXPECT_FALSE(languageMatches("eng", ""));
  EXPECT_EQ(normalizeLanguageCode("pt-BR"), "pt");
  EXPECT_EQ(localeLanguageCode("POSIX"), "en");
  EXPECT_EQ(localeLanguageCode("C"), "en");
}

// The track chosen first is the one in the user's own language, so the language must come
// from the locale the user runs, and a C locale must read as English.
TEST(UserLanguage, FollowsTheRunningLocale) {
  test::LocaleRestorer restore;
  EXPECT_EQ(userLanguageCode(), "en");
  EXPECT_EQ(userLanguageName(), "English");

  test::TempDir dir;
  if (!test::buildPrivateLocale(dir, "de_DE")) GTEST_SKIP() << "localedef cannot build de_DE";
  ASSERT_TRUE(test::switchToPrivateLocale(dir, "de_DE"));
  EXPECT_EQ(userLanguageCode(), "de");
  EXPECT_EQ(userLanguageName(), "German");
  EXPECT_TRUE(languageMatches("ger", userLanguageCode()));
}

// GoogleTest builds a new fixture object for each test, so these tests do not share a directory.
class AudioProbeFiles : public testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(AudioProbeFiles, NothingToDescribe) {
  EXPECT_FALSE(probeAudio("").valid);
  EXPECT_FALSE(probeAudio(dir / "missing.mp3").valid);
  EXPECT_FALSE(probeAudio(dir.path()).valid);
  EXPECT_FALSE(probeAudio(dir.writeFile("empty.mp3")).valid);
  // An ID3v2 header has ten bytes and this one stops at nine. The s suffix keeps the zero bytes in
  // the string.
  EXPECT_FALSE(probeAudio(dir.writeFile("short.mp3", "ID3\3\0\0\0\0\0"s)).valid);
  EXPECT_FALSE(
      probeAudio(dir.writeFile("text.mp3", std::string(5000, 'x') + "\nplain text\n")).valid);
}

TEST_F(AudioProbeFiles, SpecialFilesAreRefusedWithoutBlocking) {
  // A FIFO with no writer would block an open for reading forever.
  const std::string fifo = dir / "pipe.mp3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(probeAudio(fifo).valid);
  const std::string socketPath = dir / "socket.mp3";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_FALSE(probeAudio(socketPath).valid);
  ::close(fd);
  // /dev/zero opens at once and yields zeros without end, so reading it to the end would not
  // return.
  EXPECT_FALSE(probeAudio("/dev/zero").valid);
}

TEST_F(AudioProbeFiles, TagsAroundMpegAndAdtsStreams) {
  // A 2 MiB ID3v2 tag, frames after it, and an ID3v1 tag at the end: only the frames between
  // the tags are counted.
  const std::string body =
      "TIT2" + test::be32(3) + "\0\0\0T2"s + std::string(2 * 1024 * 1024, '\0');
  // ID3v2 stores its size in four groups of seven bits. The body has 4 + 4 + 5 + 2,097,152 =
  // 2,097,165 bytes, which is 2^21 + 13 and gives the bytes 1, 0, 0, 13.
  const std::uint32_t size = static_cast<std::uint32_t>(body.size());
  const std::string tag =
      "ID3\3\0\0"s +
      test::bytes({static_cast<int>((size >> 21) & 0x7F), static_cast<int>((size >> 14) & 0x7F),
                   static_cast<int>((size >> 7) & 0x7F), static_cast<int>(size & 0x7F)}) +
      body;
  std::string frames;
  // The header stands for 128 kbit/s at 44,100 Hz without padding: 144 * 128,000 / 44,100 is 417
  // whole bytes, 4 of header and 413 more.
  for (int i = 0; i < 100; ++i)
    frames += test::bytes({0xFF, 0xFB, 0x90, 0x00}) + std::string(413, '\0');
  // The title field stays empty here, so the title must come from the front tag and the artist
  // from this one.
  std::string v1 = "TAG" + std::string(30, '\0') + "V1 Artist" + std::string(21, '\0');
  v1.resize(128, '\0');
  AudioInfo info = probeAudio(dir.writeFile("big-tag.mp3", tag + frames + v1));
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.title, "T2");
  EXPECT_EQ(info.artist, "V1 Artist");
  EXPECT_EQ(info.stream.codec, "MP3");
  // 115,200,000 / 44,100 gives 2612 ms. Counting the 2 MiB tag as sound would add about 131
  // seconds.
  EXPECT_EQ(info.durationMs, 100u * 1152 * 1000 / 44'100);

  // Raw AAC behind a tag keeps the tag's texts.
  std::string adts;
  for (int i = 0; i < 4; ++i) {
    // The frame length is spread over three bytes: 0x0C << 3 is 96, and 0x9F >> 5 adds 4.
    std::string frame = test::bytes({0xFF, 0xF1, 0x50, 0x80, 0x0C, 0x9F, 0xFC});  // 100 bytes
    frame.resize(100, '\x22');
    adts += frame;
  }
  const std::string small = "ID3\3\0\0\0\0\0\x0D"s + "TPE1" + test::be32(3) + "\0\0\0AB"s;
  info = probeAudio(dir.writeFile("tagged.aac", small + adts));
  EXPECT_EQ(info.artist, "AB");
  EXPECT_EQ(info.stream.codec, "AAC");
  EXPECT_EQ(info.stream.sampleRate, 44'100u);

  // A tag without any audio is still a description.
  info = probeAudio(dir.writeFile("only-tag.mp3", small));
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.artist, "AB");
  EXPECT_EQ(info.stream.codec, "");
}

TEST_F(AudioProbeFiles, FolderPictureNames) {
  EXPECT_EQ(findFolderArt(""), "");
  EXPECT_EQ(findFolderArt(dir.path()), "");
  dir.writeFile("Cover.JPG", "j");
  dir.makeDir("folder.png");
  // A directory called folder.png exists, as the exact names only ask for.
  EXPECT_EQ(findFolderArt(dir.path()), dir / "folder.png");
  test::TempDir other;
  other.writeFile("Cover.JPG", "j");
  other.writeFile("FOLDER.jpg", "j");
  // With no exact lower-case name present, a differently cased one is taken. Below, folder.png
  // displaces it and folder.jpg in turn displaces folder.png.
  EXPECT_EQ(findFolderArt(other.path()), other / "Cover.JPG");
  other.writeFile("folder.png", "p");
  EXPECT_EQ(findFolderArt(other.path() + "/"), other.path() + "/folder.png");
  other.writeFile("folder.jpg", "j");
  EXPECT_EQ(findFolderArt(other.path()), other / "folder.jpg");
}

}  // namespace
}  // namespace tsl
