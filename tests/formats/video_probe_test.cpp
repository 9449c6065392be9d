/*
 * Builds tiny Matroska, AVI, H.264, HEVC and MPEG streams byte by byte in memory and checks what
 * the probes and parameter-set parsers read from them. Helpers nest from the inside out: elements
 * or chunks go into tracks or stream lists, and those into whole files, which a reader object then
 * serves to the probe. BitWriter does the same for fields that are not byte aligned. Expected
 * values can be worked out by hand from the numbers passed in, and many cases damage or reorder
 * one part to show what is refused or skipped.
 */
#include "formats/media/avi.h"
#include "formats/media/matroska.h"
#include "formats/media/media_probe.h"
#include "formats/media/mpeg_system.h"
#include "formats/media/video_params.h"

#include "formats/media_bytes.h"

#include <gtest/gtest.h>

#include <bit>

namespace tsl {
namespace {

using namespace std::string_literals;
using test::bytes;
using test::le16;
using test::le32;
using test::riffChunk;

// An EBML element with a one-byte-marker size of eight bytes (any ID length).
std::string ebml(std::uint64_t id, const std::string& payload) {
  std::string out;
  // Leading zero bytes of the ID are dropped, so 0x4282 is written as 42 82; the shift == 0 test
  // makes sure at least one byte comes out.
  for (int shift = 56; shift >= 0; shift -= 8)
    if ((id >> shift) || !out.empty() || shift == 0) out += static_cast<char>(id >> shift);
  out += '\x01';
  // Seven zero bytes follow the marker and the last three are then overwritten with the length, so
  // a payload must stay below 16 MB.
  out += test::be32(0) + test::be24(0);
  out[out.size() - 1] = static_cast<char>(payload.size());
  out[out.size() - 2] = static_cast<char>(payload.size() >> 8);
  out[out.size() - 3] = static_cast<char>(payload.size() >> 16);
  return out + payload;
}
// The value takes eight bytes whatever its size, so readers must cope with leading zeros.
std::string ebmlUint(std::uint64_t id, std::uint64_t v) { return ebml(id, test::be64(v)); }
std::string ebmlFloat(std::uint64_t id, double v) {
  return ebml(id, test::be64(std::bit_cast<std::uint64_t>(v)));
}

std::string mkvFile(const std::string& docType, const std::string& segment,
                    bool unknownSize = false) {
  std::string out = ebml(0x1A45DFA3, ebml(0x4282, docType));
  // A size byte of FF has all its value bits set, which in EBML means the length is unknown.
  if (unknownSize) return out + bytes({0x18, 0x53, 0x80, 0x67, 0xFF}) + segment;
  return out + ebml(0x18538067, segment);
}

// The tests use type 1 for video, 2 for audio and 17 for subtitles; more is appended as ready-made
// child elements.
std::string track(int type, const std::string& codec, const std::string& more) {
  return ebml(0xAE, ebmlUint(0x83, type) + ebml(0x86, codec) + more);
}

MediaInfo probeMkv(const std::string& file) {
  test::BytesReader reader(file);
  return probeMatroska(reader.reader);
}

TEST(Matroska, TracksLanguagesAndDuration) {
  // A frame time of 41,708,333 ns gives 23.976 fps, and the rate 47,999.6 is rounded to 48,000.
  // The first audio track carries two language elements and reports the first, "ger"; the second
  // has only the other kind, "en-US". The extra video track at the end does not replace the first.
  const std::string tracks =
      ebml(0x1654AE6B,
           track(1, "V_MPEG4/ISO/AVC",
                 ebmlUint(0x23E383, 41'708'333) +
                     ebml(0xE0, ebmlUint(0xB0, 1920) + ebmlUint(0xBA, 1080))) +
               track(2, "A_AAC/MPEG4/LC",
                     ebml(0x22B59C, "ger") + ebml(0x22B59D, "de") +
                         ebml(0xE1, ebmlFloat(0xB5, 47'999.6) + ebmlUint(0x9F, 6))) +
               track(2, "A_OPUS", ebml(0x22B59D, "en-US") + ebml(0x536E, "Commentary")) +
               track(17, "S_TEXT/UTF8", ebml(0x22B59C, "fre")) + track(1, "V_MS/VFW/FOURCC", ""));
  // The time scale is 0, yet a duration of 5000 must come out as 5000 ms, as with the usual scale
  // of one millisecond. The title's single byte E9 is not valid UTF-8 and is still read as é.
  const std::string info = ebml(
      0x1549A966, ebmlUint(0x2AD7B1, 0) + ebmlFloat(0x4489, 5000.0) + ebml(0x7BA9, "Caf\xE9"s));
  // Two editions hold two chapters and one; the expected count is 2, so editions are not added
  // together.
  const std::string chapters =
      ebml(0x1043A770, ebml(0x6924, "x") + ebml(0x45B9, ebml(0xB6, "") + ebml(0xB6, "")) +
                           ebml(0x45B9, ebml(0xB6, "")));
  const MediaInfo mkv = probeMkv(mkvFile("matroska", info + tracks + chapters));
  ASSERT_TRUE(mkv.found);
  EXPECT_EQ(mkv.format, "Matroska");
  EXPECT_EQ(mkv.video.codec, "H.264");
  EXPECT_EQ(mkv.video.width, 1920);
  EXPECT_NEAR(mkv.video.fps, 23.976, 0.001);
  EXPECT_EQ(mkv.audio.codec, "AAC");
  EXPECT_EQ(mkv.audio.sampleRate, 48'000u);
  EXPECT_EQ(mkv.audio.channels, 6u);
  EXPECT_EQ(mkv.audioTrackCount, 2);
  ASSERT_EQ(mkv.audioTracks.size(), 2u);
  EXPECT_EQ(mkv.audioTracks[0].language, "ger");
  EXPECT_EQ(mkv.audioTracks[1].language, "en-US");
  EXPECT_EQ(mkv.audioTracks[1].name, "Commentary");
  EXPECT_EQ(mkv.subtitleCount, 1);
  EXPECT_EQ(mkv.subtitles[0].language, "fre");
  EXPECT_EQ(mkv.chapterCount, 2);
  EXPECT_EQ(mkv.durationMs, 5000u);
  EXPECT_EQ(mkv.title, "Caf\u00e9");

  // A codec without a known prefix shows its text without the kind letter.
  const MediaInfo fourcc =
      probeMkv(mkvFile("webm", ebml(0x1654AE6B, track(1, "V_MS/VFW/FOURCC", ""))));
  EXPECT_EQ(fourcc.video.codec, "MS/VFW/FOURCC");
  EXPECT_EQ(fourcc.format, "WebM");
  // "XYZ" has no kind letter and underscore in front, so nothing is cut off.
  EXPECT_EQ(probeMkv(mkvFile("WebM", ebml(0x1654AE6B, track(1, "XYZ", "")))).video.codec, "XYZ");
  // The document type is compared with case: "WebM" is not "webm" and falls back to Matroska. The
  // format is set even though the segment is empty.
  EXPECT_EQ(probeMkv(mkvFile("WebM", "")).format, "Matroska");
}

TEST(Matroska, WalksStopAtTheFirstClusterAndTheSegmentsEnd) {
  const std::string video = ebml(0x1654AE6B, track(1, "V_VP9", ""));
  // The tracks come after a cluster, where the walk has already stopped, so nothing is found; the
  // format is known from the header before it.
  const MediaInfo late = probeMkv(mkvFile("webm", ebml(0x1F43B675, "data") + video));
  EXPECT_FALSE(late.found);
  EXPECT_EQ(late.format, "WebM");
  // A segment of unknown size runs to the end of the file.
  EXPECT_TRUE(probeMkv(mkvFile("webm", video, true)).found);
  // Sound only is left to the audio probe.
  EXPECT_FALSE(probeMkv(mkvFile("webm", ebml(0x1654AE6B, track(2, "A_OPUS", "")))).found);
  EXPECT_FALSE(probeMkv(ebml(0x1A45DFA3, "")).found);
  EXPECT_EQ(probeMkv("\x1A\x45\xDF"s).format, "");
  // A size claiming 2^56 − 2 bytes runs to the parent's end rather than past it.
  test::BytesReader lying(bytes({0x42, 0x86, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 'x'}));
  // Two ID bytes and eight size bytes put the data at offset 10, and the parent ends at 11, so
  // dataEnd is cut to 11. The size ends in FE because all ones would mean unknown.
  const EbmlElement e = readEbmlElement(lying.reader, 0, 11);
  EXPECT_TRUE(e.valid);
  EXPECT_EQ(e.dataEnd, 11);
}

std::string aviFile(const std::string& hdrl) {
  // The movi list comes before hdrl, so the probe has to step over the media data to reach the
  // headers. The RIFF size also counts the four letters "AVI ", hence the + 4 below.
  const std::string chunks =
      riffChunk("LIST", "movi"s + riffChunk("00dc", "frame")) + riffChunk("LIST", "hdrl" + hdrl);
  return "RIFF" + le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "AVI " + chunks;
}

std::string avih(std::uint32_t microsPerFrame, std::uint32_t frames) {
  // The body has the standard 56 bytes: frame time at offset 0, twelve bytes skipped, and the
  // frame count at offset 16.
  return riffChunk("avih", le32(microsPerFrame) + test::zeros(12) + le32(frames) + test::zeros(36));
}

// With formatFirst the format chunk comes before the header that says which kind of stream it
// describes.
std::string strl(const std::string& type, const std::string& format, bool formatFirst = false) {
  const std::string strh = riffChunk("strh", type + test::zeros(52));
  const std::string strf = riffChunk("strf", format);
  return riffChunk("LIST", "strl" + (formatFirst ? strf + strh : strh + strf));
}

std::string bitmapInfo(std::int32_t width, std::int32_t height, const std::string& fourcc) {
  // The fields add up to the 40 bytes that the first one declares. A negative height is stored in
  // two's complement, which marks a top-down picture.
  return le32(40) + le32(static_cast<std::uint32_t>(width)) +
         le32(static_cast<std::uint32_t>(height)) + le16(1) + le16(24) + fourcc + test::zeros(20);
}

std::string waveFormat(int tag, int channels, std::uint32_t rate, std::uint32_t bytesPerSecond) {
  return le16(tag) + le16(channels) + le32(rate) + le32(bytesPerSecond) + le16(4) + le16(16);
}

TEST(Avi, HeadersAndStreams) {
  // 40,000 µs a frame is 25 fps, and 250 frames last 10,000 ms. The height of -480 is reported as
  // 480. Tag 0x161 has no name here and shows as decimal 353; 16,000 bytes a second make 128,000
  // bits. The audio details come from the first of the two tracks.
  const std::string file = aviFile(avih(40'000, 250) + strl("vids", bitmapInfo(640, -480, "XVID")) +
                                   strl("auds", waveFormat(0x161, 2, 48'000, 16'000)) +
                                   strl("auds", waveFormat(0x55, 1, 22'050, 8'000)));
  test::BytesReader reader(file);
  const MediaInfo info = probeAvi(reader.reader);
  ASSERT_TRUE(info.found);
  EXPECT_EQ(info.format, "AVI");
  EXPECT_EQ(describeVideoStream(info.video), "MPEG-4, 640\u00d7480, 25 fps");
  EXPECT_EQ(info.durationMs, 10'000u);
  EXPECT_EQ(info.bitrate, file.size() * 8000 / 10'000);
  EXPECT_EQ(info.audioTrackCount, 2);
  EXPECT_EQ(info.audio.codec, "format 353");
  EXPECT_EQ(info.audio.bitrate, 128'000u);

  // No frame time: no rate, no play time; a format before its stream header is passed over.
  test::BytesReader still(aviFile(avih(0, 250) + strl("vids", bitmapInfo(64, 48, "MJPG"), true)));
  const MediaInfo none = probeAvi(still.reader);
  EXPECT_EQ(none.video.fps, 0);
  EXPECT_EQ(none.durationMs, 0u);
  EXPECT_EQ(none.bitrate, 0u);
  EXPECT_FALSE(none.found);
}

// Exponential-Golomb and plain bits, most significant first.
class BitWriter {
 public:
  void bits(std::uint64_t value, int count) {
    // Positions from 64 up are written as zeros, since shifting a 64-bit value that far is
    // undefined.
    for (int i = count - 1; i >= 0; --i) bit(i < 64 ? (value >> i) & 1 : 0);
  }
  void bit(int b) {
    // A new zero byte starts every eight bits, so the unused low bits of the last byte stay 0.
    if (used_ % 8 == 0) out_ += '\0';
    if (b) out_.back() = static_cast<char>(out_.back() | (0x80 >> (used_ % 8)));
    ++used_;
  }
  void ue(std::uint64_t v) {
    // Writes n zeros, then v + 1 in n + 1 bits: v = 3 gives 4, binary 100, so n = 2 and the code
    // is 00100. For v = 0 the code is a single 1.
    const int n = std::bit_width(v + 1) - 1;
    bits(0, n);
    bits(v + 1, n + 1);
  }
  // Appends to the writer's own state, so call it once, after the last field.
  std::string bytes() {
    bit(1);  // the stop bit
    return out_;
  }

 private:
  std::string out_;
  int used_ = 0;
};

// The defaults describe 1920 by 1080: (119 + 1) × 16 = 1920 and (67 + 1) × 16 = 1088, less a
// bottom crop of 4 units of 2 lines.
struct AvcSps {
  int profile = 100;
  int chroma = 1;
  int widthMbsMinus1 = 119;
  int heightUnitsMinus1 = 67;
  int frameMbsOnly = 1;
  int bottomCrop = 4;
  bool timing = true;
};

std::string avcStream(const AvcSps& s) {
  BitWriter w;
  w.bits(s.profile, 8);
  w.bits(0, 16);
  w.ue(0);
  // Of the profiles used here, only the high ones carry the chroma and bit depth fields; written
  // for baseline, they would shift every later field.
  if (s.profile == 100 || s.profile == 122) {
    w.ue(s.chroma);
    w.ue(0);
    w.ue(0);
    w.bit(0);
    w.bit(0);  // no scaling matrix
  }
  w.ue(0);   // log2_max_frame_num_minus4
  w.ue(2);   // pic_order_cnt_type
  w.ue(1);   // max_num_ref_frames
  w.bit(0);  // gaps
  w.ue(s.widthMbsMinus1);
  w.ue(s.heightUnitsMinus1);
  w.bit(s.frameMbsOnly);
  // This flag exists only when the stream may hold fields, so it must be left out for frame-only
  // streams.
  if (!s.frameMbsOnly) w.bit(0);
  w.bit(1);  // direct_8x8
  w.bit(s.bottomCrop != 0);
  if (s.bottomCrop) {
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.ue(s.bottomCrop);
  }
  w.bit(s.timing);
  if (s.timing) {
    w.bit(0);
    w.bit(0);
    w.bit(0);
    w.bit(0);
    w.bit(1);
    // Time units and time scale. A frame lasts two ticks, so the rate is 60,000 / (2 × 1001) =
    // 29.97.
    w.bits(1001, 32);
    w.bits(60'000, 32);
    w.bit(1);
  }
  // An access unit delimiter stands before the parameter set and another unit after it, so the
  // parser must search past the first start code and end at the next. The set's own data begins at
  // byte 10.
  return bytes({0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x67}) + w.bytes() + bytes({0, 0, 1, 0x68, 0xCE});
}

VideoParams avc(const std::string& stream) {
  return parseAvcSps(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
}

TEST(ParameterSets, AvcSizesCropsAndFrameRates) {
  VideoParams p = avc(avcStream({}));
  EXPECT_EQ(p.width, 1920);
  EXPECT_EQ(p.height, 1080);
  EXPECT_NEAR(p.fps, 29.97, 0.001);
  // Counted in field units, the height is (33 + 1) × 16 × 2 = 1088 and a crop unit is 4 lines, so
  // a crop of 2 removes 8.
  AvcSps interlaced;
  interlaced.frameMbsOnly = 0;
  interlaced.heightUnitsMinus1 = 33;
  interlaced.bottomCrop = 2;
  EXPECT_EQ(avc(avcStream(interlaced)).height, 1080);
  // In 4:2:2 the crop unit is one line, so it takes 8 units to remove the same 8 lines.
  AvcSps chroma422;
  chroma422.chroma = 2;
  chroma422.bottomCrop = 8;
  EXPECT_EQ(avc(avcStream(chroma422)).height, 1080);
  AvcSps baseline;
  baseline.profile = 66;
  baseline.timing = false;
  p = avc(avcStream(baseline));
  EXPECT_EQ(p.width, 1920);
  EXPECT_EQ(p.fps, 0);
  // 600 units would remove 1200 of 1088 lines; such a crop is ignored and the coded height stands.
  AvcSps overCropped;
  overCropped.bottomCrop = 600;
  EXPECT_EQ(avc(avcStream(overCropped)).height, 1088);
  // (1024 + 1) × 16 = 16,400 pixels is refused as too wide, and the size stays 0.
  AvcSps huge;
  huge.widthMbsMinus1 = 1024;
  EXPECT_EQ(avc(avcStream(huge)).width, 0);
  // A cut stream sets the error before the size: nothing.
  const std::string cut = avcStream({}).substr(0, 14);
  // Fourteen bytes leave only four after the header: profile, two fixed bytes and the start of the
  // next fields.
  EXPECT_EQ(avc(cut).width, 0);
}

TEST(ParameterSets, EscapesAndHevc) {
  // A 03 after two zeros is dropped and the count of zeros starts again, so the last 03, with a
  // single zero before it, is kept.
  const std::string escaped = bytes({0, 0, 3, 1, 0, 0, 3, 0, 3});
  const std::vector<std::uint8_t> plain =
      unescapeRbsp(reinterpret_cast<const std::uint8_t*>(escaped.data()), escaped.size());
  EXPECT_EQ(plain, (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0, 3}));

  BitWriter w;
  w.bits(0, 4);  // vps id
  w.bits(0, 3);  // no sub-layers
  w.bit(1);
  for (int i = 0; i < 3; ++i) w.bits(0, 32);  // profile, tier and level
  w.ue(0);                                    // sps id
  w.ue(1);                                    // 4:2:0
  w.ue(1920);
  w.ue(1088);
  w.bit(1);
  w.ue(0);
  w.ue(0);
  w.ue(0);
  // The bottom crop: 4 units of 2 lines in 4:2:0 bring 1088 down to 1080.
  w.ue(4);
  w.bits(0, 40);  // more fields this reader does not need
  // The unit header is two bytes here; the type is in 0x42 as (0x42 >> 1) & 0x3F = 33, a sequence
  // parameter set.
  const std::string stream = bytes({0, 0, 1, 0x42, 0x01}) + w.bytes();
  const VideoParams p =
      parseHevcSps(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
  EXPECT_EQ(p.width, 1920);
  EXPECT_EQ(p.height, 1080);
  EXPECT_EQ(p.fps, 0);
}

TEST(MediaProbeEntry, RawStreamsByExtensionOnly) {
  const std::string stream = avcStream({});
  const auto probe = [&](const std::string& bytes, const char* name) {
    MemoryBytes source(bytes);
    return probeMediaBytes(source, name);
  };
  // The extension is matched without regard to case, and the dot in the folder name must not
  // confuse it. Further down, "dir.h264/clip" has no extension of its own and is refused.
  const MediaInfo raw = probe(stream, "dir.v2/clip.H264");
  ASSERT_TRUE(raw.found);
  EXPECT_EQ(raw.format, "Elementary stream");
  EXPECT_EQ(raw.video.width, 1920);
  EXPECT_FALSE(probe(stream, "clip.bin").found);
  EXPECT_FALSE(probe(stream, "dir.h264/clip").found);
  // A NAL header of type 0 is refused before parsing.
  std::string typeZero = stream;
  // Byte 4 follows the four-byte start code and is the first unit's header.
  typeZero[4] = 0;
  EXPECT_FALSE(probe(typeZero, "clip.264").found);
  EXPECT_FALSE(probe("short", "clip.h264").found);
}

TEST(MpegSystem, SequenceHeaderFields) {
  // 2D 01 E0 packs two 12-bit numbers, 0x2D0 = 720 and 0x1E0 = 480. The low half of 0x23 is rate
  // code 3, 25 fps, and the next 18 bits are all ones. The header needs all 12 bytes; 11 give
  // nothing.
  const std::string header = bytes({0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x23, 0xFF, 0xFF, 0xE0, 0});
  const VideoParams p =
      parseMpegSequenceHeader(reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
  EXPECT_EQ(p.width, 720);
  EXPECT_EQ(p.height, 480);
  EXPECT_NEAR(p.fps, 25.0, 1e-9);
  EXPECT_EQ(p.bitrate, 0u);  // 0x3FFFF: variable
  EXPECT_EQ(parseMpegSequenceHeader(reinterpret_cast<const std::uint8_t*>(header.data()), 11).width,
            0);
}

TEST(MpegSystem, AudioPacketHeadersOfBothLayouts) {
  // Layer II, 128 kbit/s, 48 kHz, mono: 384-byte frames, one to a packet, so the frames are
  // found only in the packets' payloads joined, past headers of the layout at hand.
  std::string frame = bytes({0xFF, 0xFD, 0x84, 0xC4});
  // 1152 samples at 48,000 Hz last 24 ms, which at 128,000 bit/s is 384 bytes. The rest of the
  // frame is zero, so no false sync appears in it.
  frame.resize(384, '\0');
  const std::string pack = bytes({0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1});
  const std::string sequence = bytes({0, 0, 1, 0xB3, 0x04, 0x00, 0x30, 0x13, 0xFF, 0xFF, 0xE0, 0});
  struct Layout {
    const char* name;
    std::string header;  // between the packet length and the payload
  };
  // The headers are 9, 10, 1 and 8 bytes long. Reading one with the wrong length would leave stray
  // bytes between the frames or cut into them.
  const Layout layouts[] = {
      {"MPEG-1, stuffing, buffer size and time stamp",
       bytes({0xFF, 0xFF, 0x40, 0x20, 0x21, 0, 1, 0, 1})},
      {"MPEG-1, both time stamps", bytes({0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1})},
      {"MPEG-1, no time stamp", bytes({0x0F})},
      {"MPEG-2", bytes({0x80, 0x80, 0x05, 0x21, 0, 1, 0, 1})},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::string file =
        pack + bytes({0, 0, 1, 0xE0, 0, static_cast<int>(sequence.size() + 1), 0x0F}) + sequence;
    for (int i = 0; i < 6; ++i) {
      // The packet length counts the header and the payload: 9 + 384 = 393, written high byte
      // first as 01 89.
      const std::size_t length = layout.header.size() + frame.size();
      file +=
          pack +
          bytes({0, 0, 1, 0xC0, static_cast<int>(length >> 8), static_cast<int>(length & 0xFF)}) +
          layout.header + frame;
    }
    file += bytes({0, 0, 1, 0xB9});
    test::BytesReader bytesReader(file);
    const MediaInfo info = probeMpegProgramStream(bytesReader.reader);
    // All six packets carry the same stream ID, C0, and so count as one track.
    EXPECT_EQ(info.audioTrackCount, 1);
    EXPECT_EQ(info.audio.codec, "MP2");
    EXPECT_EQ(info.audio.sampleRate, 48'000u);
    EXPECT_EQ(info.audio.channels, 1u);
  }
}

}  // namespace
}  // namespace tsl
