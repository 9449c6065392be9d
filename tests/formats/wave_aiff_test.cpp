/*
 * Checks the WAVE and AIFF readers against small files built in memory, so each expected value can
 * be worked out from the bytes. Helpers nest chunks inside a RIFF or FORM header, and the two read
 * functions pass the result to the real readers through an in-memory reader. The WAVE tests cover
 * format, play time, tags and damaged lengths. The AIFF tests cover the common chunk, compression
 * names and text chunks.
 */
#include "formats/media/wave_aiff.h"

#include "formats/media_bytes.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

using namespace std::string_literals;
using test::aiffChunk;
using test::le16;
using test::le32;
using test::riffChunk;

// The RIFF length counts the four bytes of "WAVE" and the chunks, but not the eight bytes of
// "RIFF" and the length itself.
std::string wave(const std::string& chunks) {
  return "RIFF" + le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

// The block size is worked out from channels and bits: 2 channels of 16 bits give 4 bytes.
// Anything in extra follows the 16 fixed bytes directly, so an extension must begin with its own
// length field.
std::string fmtChunk(int tag, int channels, std::uint32_t rate, std::uint32_t bytesPerSecond,
                     int bits, const std::string& extra = "") {
  return riffChunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(bytesPerSecond) +
                               le16(channels * bits / 8) + le16(bits) + extra);
}

AudioInfo readWaveBytes(const std::string& bytes) {
  test::BytesReader reader(bytes);
  return readWave(reader.reader);
}

AudioInfo readAiffBytes(const std::string& bytes) {
  test::BytesReader reader(bytes);
  return readAiff(reader.reader);
}

TEST(Wave, FormatsDurationAndRate) {
  // 1,764,000 bytes of sound at 176,400 bytes a second last 10 seconds.
  const AudioInfo pcm = readWaveBytes(
      wave(fmtChunk(1, 2, 44'100, 176'400, 16) + riffChunk("data", std::string(1'764'000, '\0'))));
  ASSERT_TRUE(pcm.valid);
  EXPECT_EQ(pcm.stream.codec, "PCM");
  EXPECT_EQ(pcm.durationMs, 10'000u);
  EXPECT_EQ(pcm.stream.bitsPerSample, 16u);
  EXPECT_EQ(pcm.stream.bitrate, 0u);

  const AudioInfo alaw =
      readWaveBytes(wave(fmtChunk(6, 1, 8000, 8000, 8) + riffChunk("data", "ab")));
  EXPECT_EQ(alaw.stream.codec, "A-law");
  // 8,000 bytes a second times 8 gives 64,000 bits. Compressed sound reports this rate and no
  // sample depth, although the chunk says 8 bits; PCM does the reverse.
  EXPECT_EQ(alaw.stream.bitrate, 64'000u);
  EXPECT_EQ(alaw.stream.bitsPerSample, 0u);

  // The extensible form names its real format in the sub-format's first two bytes.
  const std::string extensible = le16(22) + le16(24) + le32(3) + le16(1) + std::string(14, 'g');
  const AudioInfo ext = readWaveBytes(wave(fmtChunk(0xFFFE, 2, 48'000, 288'000, 24, extensible)));
  EXPECT_EQ(ext.stream.codec, "PCM");
  EXPECT_EQ(ext.stream.bitsPerSample, 24u);
  // Here the extension stops after the channel mask, so there is no sub-format to read and the
  // outer tag 0xFFFE is shown as 65534.
  EXPECT_EQ(
      readWaveBytes(wave(fmtChunk(0xFFFE, 2, 48'000, 288'000, 24, le16(22) + le16(24) + le32(3))))
          .stream.codec,
      "format 65534");
  EXPECT_EQ(readWaveBytes(wave(fmtChunk(2, 2, 44'100, 22'000, 4))).stream.codec, "format 2");
  // A format chunk too short to hold its fields is ignored.
  EXPECT_EQ(readWaveBytes(wave(riffChunk("fmt ", le16(1) + le16(2)))).stream.codec, "");
}

TEST(Wave, InfoListAndId3Chunk) {
  // The byte E9 is é in Latin-1 and is not valid UTF-8 here, so the title also checks the
  // conversion of the text.
  const std::string info = "INFO" + riffChunk("ICRD", "1999-12-31") + riffChunk("ITRK", "4") +
                           riffChunk("IPRT", "5") + riffChunk("INAM", "Caf\xE9"s) +
                           riffChunk("IART", "") + riffChunk("IGNR", "Rock");
  // Each frame size counts the encoding byte and the text, not the two flag bytes before them:
  // "96" gives 3.
  const std::string frames =
      "TBPM" + test::be32(3) + "\0\0\0"s + "96" + "TIT2" + test::be32(2) + "\0\0\0X"s;
  // The last size byte holds 25, which fits the seven bits ID3 allows per size byte; longer frames
  // would need the other size bytes too.
  const std::string id3 = "ID3\3\0\0\0\0\0"s + static_cast<char>(frames.size()) + frames;
  const AudioInfo tags = readWaveBytes(
      wave(fmtChunk(1, 1, 8000, 16'000, 16) + riffChunk("LIST", info) + riffChunk("id3 ", id3)));
  EXPECT_EQ(tags.year, "1999");
  EXPECT_EQ(tags.track, "4");
  // The title from INFO stays although the later ID3 tag says "X", while that tag still supplies
  // the tempo.
  EXPECT_EQ(tags.title, "Caf\u00e9");
  EXPECT_EQ(tags.genre, "Rock");
  EXPECT_EQ(tags.bpm, "96");
}

TEST(Wave, SoundLongerThanTheWalkWindowStillGivesThePlayTime) {
  // The header's length makes a window of 100 bytes; the sound chunk runs past it.
  std::string file =
      wave(fmtChunk(1, 1, 8000, 16'000, 16) + riffChunk("data", std::string(32'000, '\0')));
  // Sound data starts at byte 44, so only 56 of its 32,000 bytes lie inside the window.
  file.replace(4, 4, le32(92));
  const AudioInfo info = readWaveBytes(file);
  EXPECT_EQ(info.durationMs, 2000u);
  // A file cut short counts only the sound it holds.
  EXPECT_EQ(readWaveBytes(file.substr(0, file.size() - 16'000)).durationMs, 1000u);
}

TEST(Wave, AChunkPastTheEndStopsTheWalk) {
  // The oversized LIST hides the well-formed one behind it, yet the format read earlier is kept.
  std::string file = wave(fmtChunk(1, 2, 44'100, 176'400, 16) + "LIST" + le32(1'000'000) + "xx" +
                          riffChunk("LIST", "INFO" + riffChunk("INAM", "never")));
  const AudioInfo info = readWaveBytes(file);
  EXPECT_EQ(info.stream.codec, "PCM");
  EXPECT_EQ(info.title, "");
  EXPECT_FALSE(readWaveBytes("RIFF\0\0\0\0AVI "s).valid);
}

// An 80-bit extended number: sign, 15-bit exponent, 64-bit mantissa with its integer bit.
std::string extended(std::uint32_t value) {
  // Starts as if bit 31 of the value were set, then lowers the exponent for each shift: 44,100 has
  // its top bit at 15, so 16 shifts give 16383 + 15. The value must not be zero, as the loop ends
  // only when a set bit reaches bit 63.
  int exponent = 16383 + 31;
  std::uint64_t mantissa = std::uint64_t{value} << 32;
  while (!(mantissa >> 63)) {
    mantissa <<= 1;
    --exponent;
  }
  return test::be16(static_cast<std::uint32_t>(exponent)) + test::be64(mantissa);
}

std::string aiff(const std::string& type, const std::string& chunks) {
  return "FORM" + test::be32(static_cast<std::uint32_t>(chunks.size() + 4)) + type + chunks;
}

// Play time follows from frames over rate: 441,000 at 44,100 is 10 seconds.
std::string comm(int channels, std::uint32_t frames, int bits, std::uint32_t rate,
                 const std::string& compression = "") {
  return aiffChunk("COMM", test::be16(channels) + test::be32(frames) + test::be16(bits) +
                               extended(rate) + compression);
}

TEST(Aiff, CommonChunkCompressionAndTexts) {
  const AudioInfo pcm = readAiffBytes(aiff("AIFF", comm(2, 441'000, 16, 44'100)));
  ASSERT_TRUE(pcm.valid);
  EXPECT_EQ(pcm.stream.sampleRate, 44'100u);
  EXPECT_EQ(pcm.durationMs, 10'000u);
  EXPECT_EQ(describeAudioStream(pcm.stream), "PCM, 44.1 kHz, 16-bit, stereo");

  EXPECT_EQ(readAiffBytes(aiff("AIFC", comm(1, 10, 16, 8000, "sowt"))).stream.codec, "PCM");
  // An unnamed compression keeps its four-letter code as the codec, and the 16 bits in the chunk
  // are not reported.
  const AudioInfo ima = readAiffBytes(aiff("AIFC", comm(1, 10, 16, 8000, "ima4")));
  EXPECT_EQ(ima.stream.codec, "ima4");
  EXPECT_EQ(ima.stream.bitsPerSample, 0u);
  // An AIFF (not AIFC) ignores what follows the sample rate.
  EXPECT_EQ(readAiffBytes(aiff("AIFF", comm(1, 10, 16, 8000, "ima4"))).stream.codec, "PCM");

  const std::string id3 = "ID3\3\0\0\0\0\0\x0C"s + "TIT2" + test::be32(2) + "\0\0\0I"s;
  // The texts are read without a common chunk, and NAME holds against the "I" of the later ID3
  // title.
  const AudioInfo texts =
      readAiffBytes(aiff("AIFF", aiffChunk("NAME", "Named") + aiffChunk("ID3 ", id3) +
                                     aiffChunk("AUTH", "Author") + aiffChunk("ANNO", "Note")));
  EXPECT_EQ(texts.title, "Named");
  EXPECT_EQ(texts.artist, "Author");
  EXPECT_EQ(texts.comment, "Note");
  EXPECT_FALSE(readAiffBytes("FORM\0\0\0\0WAVE"s).valid);
}

}  // namespace
}  // namespace tsl
