/*
 * Builds Ogg and FLAC files in memory, byte by byte, and checks what the probes read back from
 * them. The small writers nest: a codec header or a comment block becomes a packet, the packet
 * goes into an Ogg page or a FLAC block, and the joined string is handed to a reader. Expected
 * lengths and rates follow from the same numbers that went into the writers, so a change to a
 * writer's layout also moves the offsets that some tests patch or cut at.
 */
#include "formats/media/flac_ogg_audio.h"
#include "formats/media/ogg.h"

#include "formats/media_bytes.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

using namespace std::string_literals;
using test::bytes;
using test::le32;
using test::oggPage;

// The page takes 27 header bytes, the lacing values and the packet. A four-byte packet needs one
// lacing value, so its page is 27 + 1 + 4 = 32 bytes.
std::string onePacketPage(std::uint32_t serial, std::int64_t granule, const std::string& packet) {
  return oggPage(serial, granule, test::lacingFor(packet.size()), packet);
}

// The granule shift is a five-bit number split over the last two bytes: its upper two bits end
// byte 40 and its lower three begin byte 41. A shift of 6 gives 0x00 and 0xC0.
std::string theoraHeader(std::uint32_t width, std::uint32_t height, std::uint32_t num,
                         std::uint32_t den, int shift) {
  std::string p = "\x80theora"s + bytes({3, 2, 1}) + test::zeros(4);  // version, macroblocks
  p += test::be24(width) + test::be24(height) + test::zeros(2);
  p += test::be32(num) + test::be32(den);
  p += test::zeros(10);
  p += static_cast<char>((shift >> 3) & 0x03);
  p += static_cast<char>((shift & 0x07) << 5);
  return p;  // 42 bytes
}

// Seven marker bytes, version, channels, rate, three bit rates (nominal in the middle) and two
// closing bytes make 30 bytes, the length that the short-header test cuts by one.
std::string vorbisHeader(std::uint8_t channels, std::uint32_t rate, std::uint32_t nominal = 0) {
  return "\x01vorbis"s + le32(0) + static_cast<char>(channels) + le32(rate) + le32(0) +
         le32(nominal) + le32(0) + bytes({0xB8, 1});
}

// The 44,100 written here is the rate of the original input. Opus granules count at 48,000 Hz
// whatever it says, which is why the audio test expects 48,000.
std::string opusHead(std::uint8_t channels, std::uint16_t preSkip) {
  return "OpusHead"s + bytes({1, channels}) + test::le16(preSkip) + le32(44'100) + bytes({0, 0, 0});
}

// The vendor string and its length take ten bytes, so the entry count sits at offset 10, where a
// later test overwrites it.
std::string comments(const std::vector<std::string>& entries) {
  std::string block = le32(6) + "vendor" + le32(static_cast<std::uint32_t>(entries.size()));
  for (const std::string& e : entries) block += le32(static_cast<std::uint32_t>(e.size())) + e;
  return block;
}

AudioInfo commentsInfo(const std::vector<std::string>& entries) {
  const std::string block = comments(entries);
  AudioInfo info;
  readVorbisComments(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), info);
  return info;
}

// A lacing value of 255 means the packet goes on, so "a" and "b" run over into the third page,
// where 90 ends the packet. The granule is that of the page where the packet ends, 42.
TEST(OggPacket, SpansPagesAndSkipsEmptyPages) {
  const std::string file = oggPage(7, -1, {}, "") + oggPage(7, -1, {255}, std::string(255, 'a')) +
                           oggPage(7, -1, {255}, std::string(255, 'b')) +
                           oggPage(7, 42, {90, 10}, std::string(90, 'c') + std::string(10, 'd')) +
                           onePacketPage(7, 50, "next");
  test::BytesReader bytesReader(file);
  OggPacket packet;
  ASSERT_TRUE(readOggPacket(bytesReader.reader, 0, packet));
  EXPECT_EQ(packet.bytes, std::string(255, 'a') + std::string(255, 'b') + std::string(90, 'c'));
  EXPECT_EQ(packet.granule, 42);
  EXPECT_EQ(packet.serial, 7u);
  // The next page is the one after the page where the packet ended, so the ten "d" bytes that
  // share that page are passed over.
  EXPECT_EQ(packet.nextPage, static_cast<std::int64_t>(file.size() - 27 - 1 - 4));
  ASSERT_TRUE(readOggPacket(bytesReader.reader, packet.nextPage, packet));
  EXPECT_EQ(packet.bytes, "next");
  // Offset 1 is not the start of a page.
  EXPECT_FALSE(readOggPacket(bytesReader.reader, 1, packet));
  // A packet whose last page is missing is not returned.
  test::BytesReader cut(file.substr(0, 27 + 28 + 255));
  EXPECT_FALSE(readOggPacket(cut.reader, 0, packet));
}

// A granule of -1 means that no packet ends on the page, so stream 1 keeps its earlier 1000.
// Asking for serial 0 takes pages of either stream, and a serial that is absent gives 0.
TEST(OggPacket, LastGranuleSkipsPagesWithoutOneAndOtherStreams) {
  const std::string file =
      onePacketPage(1, 1000, "a") + onePacketPage(2, 5000, "b") + onePacketPage(1, -1, "c");
  test::BytesReader bytesReader(file);
  EXPECT_EQ(lastOggGranule(bytesReader.reader, 1), 1000u);
  EXPECT_EQ(lastOggGranule(bytesReader.reader, 2), 5000u);
  EXPECT_EQ(lastOggGranule(bytesReader.reader, 0), 5000u);
  EXPECT_EQ(lastOggGranule(bytesReader.reader, 3), 0u);
}

TEST(OggProbe, TheoraWithAndWithoutSound) {
  // Theora and Vorbis: the play time comes from the sound's last granule.
  const std::string both = onePacketPage(1, 0, theoraHeader(320, 240, 25, 1, 6)) +
                           onePacketPage(2, 0, vorbisHeader(2, 44'100)) +
                           onePacketPage(2, 88'200, "sound") + onePacketPage(1, 100 << 6, "pic");
  test::BytesReader withSound(both);
  MediaInfo info = probeOgg(withSound.reader);
  ASSERT_TRUE(info.found);
  EXPECT_EQ(info.format, "Ogg");
  EXPECT_EQ(info.video.codec, "Theora");
  EXPECT_EQ(info.video.width, 320);
  EXPECT_EQ(info.video.height, 240);
  EXPECT_DOUBLE_EQ(info.video.fps, 25.0);
  EXPECT_EQ(info.audio.codec, "Vorbis");
  EXPECT_EQ(info.audioTrackCount, 1);
  // 88,200 samples at 44,100 Hz are 2,000 ms. The picture's 100 frames at 25 a second would give
  // 4,000 ms, so the two sources can be told apart.
  EXPECT_EQ(info.durationMs, 2000u);
  EXPECT_EQ(info.bitrate, both.size() * 8000 / 2000);

  // Theora alone: frames from the granule, (100 << 6) + 5 with a shift of 6 is frame 105.
  const std::string alone =
      onePacketPage(1, 0, theoraHeader(64, 48, 25, 1, 6)) + onePacketPage(1, (100 << 6) + 5, "pic");
  test::BytesReader video(alone);
  EXPECT_EQ(probeOgg(video.reader).durationMs, 105u * 1000 / 25);

  // A stream numbered 0 has no granule to ask for.
  const std::string serialZero =
      onePacketPage(0, 0, theoraHeader(64, 48, 25, 1, 6)) + onePacketPage(0, 500, "pic");
  test::BytesReader zero(serialZero);
  EXPECT_EQ(probeOgg(zero.reader).durationMs, 0u);

  // Sound only is left to the audio probe.
  test::BytesReader sound(onePacketPage(2, 0, vorbisHeader(2, 44'100)));
  const MediaInfo none = probeOgg(sound.reader);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.format, "");
  // One byte short of a Vorbis header is none.
  std::string shortHeader = vorbisHeader(2, 44'100).substr(0, 29);
  test::BytesReader tooShort(onePacketPage(2, 0, shortHeader) + onePacketPage(2, 1, "x"));
  EXPECT_FALSE(readOgg(tooShort.reader).valid);
}

TEST(OggAudio, OpusAndVorbisFactsCommentsAndRates) {
  const std::string opusHeaders = onePacketPage(9, 0, opusHead(2, 312)) +
                                  onePacketPage(9, 0, "OpusTags"s + comments({"TITLE=Song"}));
  const std::string opus = opusHeaders + onePacketPage(9, 48'312, std::string(2000, 'x'));
  test::BytesReader opusReader(opus);
  AudioInfo info = readOgg(opusReader.reader);
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.stream.codec, "Opus");
  EXPECT_EQ(info.stream.sampleRate, 48'000u);
  EXPECT_EQ(info.stream.channels, 2u);
  EXPECT_EQ(info.title, "Song");
  // The pre-skip comes off the granule first: 48,312 - 312 = 48,000 samples, one second at 48,000
  // Hz.
  EXPECT_EQ(info.durationMs, 1000u);
  // Header pages are left out of the average. As the sound lasts one second, the bit rate is the
  // size of the remaining page times eight.
  EXPECT_EQ(info.stream.bitrate, (opus.size() - opusHeaders.size()) * 8u);
  // An average below one kilobit per second is not shown; Opus has no nominal rate.
  const std::string tiny = opusHeaders + onePacketPage(9, 48'312, "x");
  // The sound page is 27 + 1 + 1 = 29 bytes over one second, or 232 bits per second.
  test::BytesReader tinyReader(tiny);
  EXPECT_EQ(readOgg(tinyReader.reader).stream.bitrate, 0u);

  const std::string vorbis = onePacketPage(4, 0, vorbisHeader(1, 22'050, 64'000)) +
                             onePacketPage(4, 0, "\x03vorbis"s + comments({"ARTIST=Me"}));
  test::BytesReader vorbisReader(vorbis);
  info = readOgg(vorbisReader.reader);
  EXPECT_EQ(info.stream.codec, "Vorbis");
  EXPECT_EQ(info.stream.channels, 1u);
  EXPECT_EQ(info.stream.sampleRate, 22'050u);
  EXPECT_EQ(info.artist, "Me");
  // Both pages have granule 0, so there is no play time to average over and the header's nominal
  // rate is reported instead.
  EXPECT_EQ(info.durationMs, 0u);
  EXPECT_EQ(info.stream.bitrate, 64'000u);
}

TEST(VorbisComments, TotalsKeysAndSkippedEntries) {
  // A total is joined to a number that has already been read, so the order of the entries matters:
  // a total that comes first is lost. A number that brings its own total does not get a second
  // one.
  EXPECT_EQ(commentsInfo({"TRACKNUMBER=3", "TRACKTOTAL=12"}).track, "3/12");
  EXPECT_EQ(commentsInfo({"TRACKTOTAL=12", "TRACKNUMBER=3"}).track, "3");
  EXPECT_EQ(commentsInfo({"TRACKNUMBER=3/12", "TOTALTRACKS=12"}).track, "3/12");
  EXPECT_EQ(commentsInfo({"DISCNUMBER=1", "DISCTOTAL=2"}).disc, "1/2");
  EXPECT_EQ(commentsInfo({"title=Lower"}).title, "Lower");
  EXPECT_EQ(commentsInfo({"DATE=2021-03-04"}).year, "2021");
  EXPECT_EQ(commentsInfo({"DESCRIPTION=Text"}).comment, "Text");
  const AudioInfo sort = commentsInfo({"ALBUM ARTIST SORT=Sorted", "ALBUM ARTIST=Both"});
  EXPECT_EQ(sort.album, "Sorted");
  EXPECT_EQ(sort.albumArtist, "Both");
  // An empty key, an entry without an equals sign and an empty value are each passed over, and the
  // empty title does not keep the later one from being taken.
  const AudioInfo skipped = commentsInfo({"=x", "NOEQUALS", "TITLE=", "TITLE=Kept"});
  EXPECT_EQ(skipped.title, "Kept");
  // A lone E9 byte is not valid UTF-8, and it comes out as the UTF-8 form of the accented letter.
  EXPECT_EQ(commentsInfo({"GENRE=Caf\xE9"}).genre, "Caf\u00e9");

  // An entry longer than the block ends the reading; one before it stands.
  std::string block = comments({"TITLE=A"}) + le32(1000) + "ARTIST=B";
  // Raises the entry count from 1 to 2, so that the reader goes on to the entry claiming 1,000
  // bytes.
  block.replace(10, 4, le32(2));
  AudioInfo info;
  readVorbisComments(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), info);
  EXPECT_EQ(info.title, "A");
  EXPECT_EQ(info.artist, "");
  // A vendor length past the block ends it at once.
  const std::string lying = le32(1000) + "vendor";
  readVorbisComments(reinterpret_cast<const std::uint8_t*>(lying.data()), lying.size(), info);
}

// The top bit of the first byte marks the last block and the other seven hold the type. The length
// that follows does not count these four header bytes.
std::string flacBlock(int type, const std::string& content, bool last = false) {
  return static_cast<char>((last ? 0x80 : 0) | type) +
         test::be24(static_cast<std::uint32_t>(content.size())) + content;
}

// The packed eight bytes hold 20 bits of rate, 3 of channels less one, 5 of sample bits less one
// and 36 of total samples. A total of 2^36 or more would spill into the sample bits.
std::string streamInfo(std::uint32_t rate, int channels, int bits, std::uint64_t total) {
  const std::uint64_t packed = (std::uint64_t{rate} << 44) | (std::uint64_t(channels - 1) << 41) |
                               (std::uint64_t(bits - 1) << 36) | total;
  return test::zeros(10) + test::be64(packed) + test::zeros(16);
}

std::string flacPicture(int type, const std::string& mime, const std::string& data) {
  return test::be32(type) + test::be32(static_cast<std::uint32_t>(mime.size())) + mime +
         test::be32(4) + "desc" + test::zeros(16) +
         test::be32(static_cast<std::uint32_t>(data.size())) + data;
}

// 441,000 samples at 44,100 Hz make 10,000 ms. Among the pictures type 3, the front cover, is
// taken over type 0, and a later front cover replaces an earlier one. The artist stays empty
// because its block follows the one marked last.
TEST(Flac, StreamInfoCommentsAndFrontCovers) {
  const std::string file = "fLaC" + flacBlock(0, streamInfo(44'100, 2, 16, 441'000)) +
                           flacBlock(1, "") + flacBlock(4, comments({"TITLE=T"})) +
                           flacBlock(6, flacPicture(0, "image/png", "other")) +
                           flacBlock(6, flacPicture(3, "image/jpeg", "front")) +
                           flacBlock(6, flacPicture(3, "image/gif", "second front"), true) +
                           flacBlock(4, comments({"ARTIST=after the last block"}));
  test::BytesReader bytesReader(file);
  const AudioInfo info = readFlac(bytesReader.reader);
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(describeAudioStream(info.stream), "FLAC, 44.1 kHz, 16-bit, stereo");
  EXPECT_EQ(info.durationMs, 10'000u);
  EXPECT_EQ(info.title, "T");
  EXPECT_EQ(info.artist, "");
  EXPECT_EQ(info.coverBytes, "second front");
  EXPECT_EQ(info.coverMime, "image/gif");

  // A picture whose data length runs past its block is dropped; a cut block ends the walk.
  std::string lying = flacPicture(3, "image/png", "abc");
  // The length field lies seven bytes from the end, four of its own and three of data. It now
  // claims four bytes where three are left.
  lying.replace(lying.size() - 7, 4, test::be32(4));
  const std::string broken =
      "fLaC" + flacBlock(6, lying) + flacBlock(0, streamInfo(8000, 1, 8, 8000)).substr(0, 20);
  test::BytesReader brokenReader(broken);
  const AudioInfo partial = readFlac(brokenReader.reader);
  // The stream info is cut to 20 of its 38 bytes, so no codec is known, yet the file still counts
  // as valid FLAC.
  EXPECT_TRUE(partial.valid);
  EXPECT_EQ(partial.coverBytes, "");
  EXPECT_EQ(partial.stream.codec, "");
}

}  // namespace
}  // namespace tsl
