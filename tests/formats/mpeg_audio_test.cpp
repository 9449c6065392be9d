#include "formats/mpeg_audio.h"

#include "formats/media_bytes.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

using test::bytes;

// MPEG-1 Layer III, 128 kbit/s, 44,100 Hz, stereo.
const std::string kMp3Header = bytes({0xFF, 0xFB, 0x90, 0x00});

const std::uint8_t* u8(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(MpegFrameHeader, LengthsAndRefusedFields) {
  const MpegFrameHeader h = parseMpegFrameHeader(u8(kMp3Header));
  ASSERT_TRUE(h.valid);
  EXPECT_EQ(h.frameLength, 417u);
  EXPECT_EQ(h.bitrate, 128'000u);
  EXPECT_EQ(h.samplesPerFrame, 1152u);
  EXPECT_EQ(h.layerName, "MP3");
  EXPECT_EQ(parseMpegFrameHeader(u8(bytes({0xFF, 0xFB, 0x92, 0x00}))).frameLength, 418u);
  // MPEG-2 Layer III: half the samples; Layer I counts four-byte slots.
  const MpegFrameHeader mpeg2 = parseMpegFrameHeader(u8(bytes({0xFF, 0xF3, 0x80, 0xC0})));
  EXPECT_EQ(mpeg2.sampleRate, 22'050u);
  EXPECT_EQ(mpeg2.samplesPerFrame, 576u);
  EXPECT_TRUE(mpeg2.mono);
  const MpegFrameHeader layer1 = parseMpegFrameHeader(u8(bytes({0xFF, 0xFF, 0x10, 0x00})));
  EXPECT_EQ(layer1.layerName, "MP1");
  EXPECT_EQ(layer1.frameLength, (12u * 32'000 / 44'100) * 4);
  for (const std::string& refused :
       {bytes({0xFF, 0xFB, 0x00, 0x00}), bytes({0xFF, 0xFB, 0xF0, 0x00}),
        bytes({0xFF, 0xFB, 0x9C, 0x00}), bytes({0xFF, 0xEB, 0x90, 0x00}),
        bytes({0xFF, 0xF9, 0x90, 0x00}), bytes({0xFE, 0xFB, 0x90, 0x00})})
    EXPECT_FALSE(parseMpegFrameHeader(u8(refused)).valid);
}

TEST(MpegAudioWindow, FirstFrameNeedsAConfirmingSecondHeader) {
  // A lone header near the end, whose frame runs past the window, is taken as it is.
  std::string window(8000, '\0');
  window.replace(7900, 4, kMp3Header);
  EXPECT_EQ(describeMpegAudio(u8(window), window.size()).sampleRate, 44'100u);
  // A header followed by one of another rate is passed over.
  std::string mixed = kMp3Header + std::string(413, '\0') + bytes({0xFF, 0xFB, 0x94, 0x00});
  mixed.resize(mixed.size() + 10);
  const AudioTrack track = describeMpegAudio(u8(mixed), mixed.size());
  EXPECT_EQ(track.sampleRate, 48'000u);
  EXPECT_EQ(track.codec, "MP3");
  EXPECT_EQ(track.channels, 2u);
  EXPECT_EQ(describeMpegAudio(u8(window), 3).codec, "");
}

TEST(MpegAudioDuration, FrameCountsOrTheConstantRateEstimate) {
  std::string frame = kMp3Header + std::string(413, '\0');
  // No Xing or VBRI: 1,000,000 bytes at 128 kbit/s.
  EXPECT_EQ(mpegAudioDurationMs(u8(frame), frame.size(), 1'000'000), 62'500u);
  // "Xing" without its frames flag counts for nothing.
  frame.replace(36, 4, "Xing");
  EXPECT_EQ(mpegAudioDurationMs(u8(frame), frame.size(), 1'000'000), 62'500u);
  frame[43] = 1;
  frame.replace(44, 4, test::be32(100));
  EXPECT_EQ(mpegAudioDurationMs(u8(frame), frame.size(), 1'000'000), 100u * 1152 * 1000 / 44'100);
  frame.replace(36, 4, "VBRI");
  frame.replace(50, 4, test::be32(200));
  EXPECT_EQ(mpegAudioDurationMs(u8(frame), frame.size(), 0), 200u * 1152 * 1000 / 44'100);
  EXPECT_EQ(mpegAudioDurationMs(u8(frame), 3, 1000), 0u);
}

TEST(MpegAudioStream, AverageRateOverTheWholeStream) {
  std::string file = "lead";
  for (int i = 0; i < 40; ++i) file += kMp3Header + std::string(413, '\0');
  test::BytesReader bytesReader(file);
  AudioInfo info;
  readMpegAudio(bytesReader.reader, 4, static_cast<std::int64_t>(file.size()), info);
  const std::uint32_t audioBytes = 40 * 417;
  EXPECT_EQ(info.durationMs, audioBytes * 8000 / 128'000);
  // The estimate's whole-millisecond duration makes the average differ from the frame's rate.
  EXPECT_EQ(info.stream.bitrate, audioBytes * 8000 / info.durationMs);
  EXPECT_NE(info.stream.bitrate, 128'000u);
  AudioInfo none;
  readMpegAudio(bytesReader.reader, 10, 10, none);
  EXPECT_EQ(none.stream.codec, "");
}

std::string adtsFrame(std::uint32_t length, int rateIndex = 3, int channels = 2) {
  std::string f = bytes({0xFF, 0xF1, (1 << 6) | (rateIndex << 2) | (channels >> 2),
                         ((channels & 3) << 6) | static_cast<int>(length >> 11),
                         static_cast<int>((length >> 3) & 0xFF),
                         static_cast<int>(((length & 7) << 5) | 0x1F), 0xFC});
  f.resize(length, '\x11');
  return f;
}

TEST(Adts, DurationFromTheAverageFrame) {
  std::string stream;
  for (int i = 0; i < 10; ++i) stream += adtsFrame(200);
  test::BytesReader whole(stream);
  AudioInfo info = readAdts(whole.reader, 0);
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.stream.codec, "AAC");
  EXPECT_EQ(info.stream.sampleRate, 48'000u);
  EXPECT_EQ(info.stream.channels, 2u);
  EXPECT_EQ(info.durationMs, 10u * 1'024'000 / 48'000);
  EXPECT_EQ(info.stream.bitrate, 2000u * 8000 / info.durationMs);

  // A broken second sync leaves the first frame alone to measure by.
  std::string broken = adtsFrame(100) + "xx" + adtsFrame(298).substr(2);
  test::BytesReader cut(broken);
  info = readAdts(cut.reader, 0);
  EXPECT_EQ(info.durationMs, 398u / 100 * 1'024'000 / 48'000);

  test::BytesReader badRate(adtsFrame(100, 13));
  EXPECT_FALSE(readAdts(badRate.reader, 0).valid);
  EXPECT_FALSE(readAdts(badRate.reader, 100).valid);
}

}  // namespace
}  // namespace tsl
