#include "formats/media/mpeg_audio.h"

#include "formats/media/audio_probe.h"
#include "formats/media_bytes.h"

#include <cmath>
#include <random>
#include <utility>
#include <vector>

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

// count MPEG-1 Layer III frames at 44,100 Hz, stereo, of the bit-rate index (1: 32 kbit/s,
// 9: 128 kbit/s, 14: 320 kbit/s), unpadded, their contents zero.
std::string mp3Frames(int bitrateIndex, int count) {
  const std::string header = bytes({0xFF, 0xFB, bitrateIndex << 4, 0x00});
  std::string frame = header + std::string(parseMpegFrameHeader(u8(header)).frameLength - 4, '\0');
  std::string out;
  for (int i = 0; i < count; ++i) out += frame;
  return out;
}

TEST(MpegAudioWindow, FirstFrameStartsARunOfAgreeingHeaders) {
  const std::string frame = mp3Frames(9, 1);
  // A lone header, or one whose frame runs past a window of a longer stream, is no stream.
  std::string lone(8000, '\0');
  lone.replace(7900, 4, kMp3Header);
  EXPECT_EQ(describeMpegAudio(u8(lone), lone.size()).codec, "");
  EXPECT_EQ(describeMpegAudio(u8(lone), lone.size(), true).codec, "");
  // Three agreeing frames are not enough within a longer stream; the whole of a stream may be
  // shorter than a run, or end in a cut frame after two agreeing ones.
  const std::string three = mp3Frames(9, 3);
  EXPECT_EQ(describeMpegAudio(u8(three), three.size()).codec, "");
  EXPECT_EQ(describeMpegAudio(u8(three), three.size(), true).codec, "MP3");
  EXPECT_EQ(describeMpegAudio(u8(frame), frame.size(), true).codec, "MP3");
  const std::string cut = mp3Frames(9, 2) + kMp3Header;
  EXPECT_EQ(describeMpegAudio(u8(cut), cut.size(), true).codec, "MP3");
  const std::string cutAlone = frame.substr(0, 300);
  EXPECT_EQ(describeMpegAudio(u8(cutAlone), cutAlone.size(), true).codec, "");
  // A header followed by one of another sample rate, or another layer, is passed over.
  for (const std::string& other :
       {bytes({0xFF, 0xFB, 0x94, 0x00}), bytes({0xFF, 0xFD, 0x94, 0x00})}) {
    const std::string mixed = frame + other + std::string(413, '\0') + mp3Frames(9, 4);
    const AudioTrack track = describeMpegAudio(u8(mixed), mixed.size());
    EXPECT_EQ(track.sampleRate, 44'100u);
    EXPECT_EQ(track.codec, "MP3");
    EXPECT_EQ(track.channels, 2u);
  }
  // Bit rates may change from frame to frame.
  const std::string variable =
      mp3Frames(14, 1) + mp3Frames(1, 1) + mp3Frames(9, 2) + mp3Frames(1, 9);
  EXPECT_EQ(describeMpegAudio(u8(variable), variable.size()).bitrate, 320'000u);
  EXPECT_EQ(describeMpegAudio(u8(frame), 3).codec, "");
}

TEST(MpegAudioStream, BytesThatAreNoMpegAudioAreNotDescribedAsSuch) {
  // Random bytes: a few of every hundred such files hold a header or two that agree by chance.
  std::mt19937 random(20240611);
  for (int file = 0; file < 200; ++file) {
    std::string noise(20'000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    MemoryBytes source(noise);
    const AudioInfo info = probeAudioBytes(source);
    EXPECT_EQ(info.stream.codec, "") << "random file " << file;
    EXPECT_EQ(info.durationMs, 0u) << "random file " << file;
  }
  // Quiet noise as 16-bit samples in Sun .au files: small negative samples are FF Ex, FF Fx.
  for (const int amplitude : {30, 100, 1000}) {
    for (int file = 0; file < 20; ++file) {
      std::string au = ".snd" + test::be32(24) + test::be32(0xFFFFFFFF) + test::be32(3) +
                       test::be32(44'100) + test::be32(1);
      for (int i = 0; i < 10'000; ++i)
        au += test::be16(static_cast<std::uint32_t>(
            static_cast<int>(random() % (2 * amplitude + 1)) - amplitude));
      MemoryBytes source(au);
      EXPECT_EQ(probeAudioBytes(source).stream.codec, "") << "amplitude " << amplitude;
    }
  }
}

TEST(MpegAudioDuration, FrameCountsOrTheConstantRateEstimate) {
  std::string frames = mp3Frames(9, 4);
  // No Xing or VBRI: 1,000,000 bytes at 128 kbit/s.
  EXPECT_EQ(mpegAudioDurationMs(u8(frames), frames.size(), 1'000'000), 62'500u);
  // "Xing" without its frames flag counts for nothing.
  frames.replace(36, 4, "Xing");
  EXPECT_EQ(mpegAudioDurationMs(u8(frames), frames.size(), 1'000'000), 62'500u);
  frames[43] = 1;
  frames.replace(44, 4, test::be32(100));
  EXPECT_EQ(mpegAudioDurationMs(u8(frames), frames.size(), 1'000'000), 100u * 1152 * 1000 / 44'100);
  frames.replace(36, 4, "VBRI");
  frames.replace(50, 4, test::be32(200));
  EXPECT_EQ(mpegAudioDurationMs(u8(frames), frames.size(), 0), 200u * 1152 * 1000 / 44'100);
  EXPECT_EQ(mpegAudioDurationMs(u8(frames), 3, 1000), 0u);
}

TEST(MpegAudioStream, AverageRateOverTheWholeStream) {
  std::string file = "lead" + mp3Frames(9, 40);
  test::BytesReader bytesReader(file);
  AudioInfo info;
  readMpegAudio(bytesReader.reader, 4, static_cast<std::int64_t>(file.size()), info);
  // Every frame of a short stream is counted.
  EXPECT_EQ(info.durationMs, 40u * 1152 * 1000 / 44'100);
  EXPECT_EQ(info.stream.bitrate, 40u * 417 * 8000 / info.durationMs);
  AudioInfo none;
  readMpegAudio(bytesReader.reader, 10, 10, none);
  EXPECT_EQ(none.stream.codec, "");
}

TEST(MpegAudioStream, VariableRateWithoutAFrameCount) {
  // Runs of frames of one bit rate each: the first frames' rate is far from the average.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> runs;  // bit-rate index, frames
    double tolerance;                       // of the frame count
  };
  const std::vector<Case> cases = {
      {"short, loud opening", {{14, 20}, {1, 130}}, 0},
      {"long, loud first half", {{14, 1000}, {1, 10'038}}, 0.03},
      {"long, quiet first half", {{1, 10'038}, {14, 1000}}, 0.03},
      {"long, constant rate", {{9, 5000}}, 0.003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stream;
    int frames = 0;
    for (const auto& [index, count] : c.runs) {
      stream += mp3Frames(index, count);
      frames += count;
    }
    test::BytesReader bytesReader(stream);
    AudioInfo info;
    readMpegAudio(bytesReader.reader, 0, static_cast<std::int64_t>(stream.size()), info);
    const double expected = frames * 1152.0 * 1000 / 44'100;
    EXPECT_NEAR(info.durationMs, expected, c.tolerance * expected + 1);
    // Windows over the stream, not all of it: a long one costs eight reads.
    if (stream.size() > 2'000'000) {
      EXPECT_LE(bytesReader.reader.bytesFetched(), 8 * ProbeReader::kWindow);
    }
  }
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
