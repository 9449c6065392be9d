/*
 * Finds MPEG audio and ADTS frames in a window of bytes and derives codec, sample rate, channels,
 * bit rate and duration from their headers. readMpegAudio reads one window and takes duration and
 * description from it; both searches go through mpegFirstFrame, which tests offsets in turn with
 * parseMpegFrameHeader. readAdts works apart from these and averages the sizes of the leading AAC
 * frames. Durations are estimates unless the first MPEG frame carries a frame count.
 */
#include "formats/mpeg_audio.h"

#include "formats/byte_order.h"

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

constexpr std::uint32_t kMpegSampleRates[3][3] = {
    {44'100, 48'000, 32'000},  // MPEG-1
    {22'050, 24'000, 16'000},  // MPEG-2
    {11'025, 12'000, 8'000},   // MPEG-2.5
};

// kbit/s by bit-rate index 0..15; 0 and 15 are refused before the lookup.
constexpr std::uint16_t kMpegBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

constexpr std::uint32_t kAdtsSampleRates[13] = {96'000, 88'200, 64'000, 48'000, 44'100,
                                                32'000, 24'000, 22'050, 16'000, 12'000,
                                                11'025, 8'000,  7'350};

// Position of the first confirmed frame header in the window, or -1.
std::int64_t mpegFirstFrame(const std::uint8_t* bytes, std::size_t length, MpegFrameHeader& out) {
  if (!bytes || length < 4) return -1;
  const std::size_t last = std::min<std::size_t>(length - 4, 8192);
  for (std::size_t i = 0; i <= last; ++i) {
    MpegFrameHeader h = parseMpegFrameHeader(bytes + i);
    if (!h.valid) continue;
    const std::uint64_t next = std::uint64_t{i} + h.frameLength;
    // A frame whose successor lies beyond the window is accepted on its own header, so a window
    // shorter than two frames still gives a result.
    if (next + 4 > length) {
      out = h;
      return static_cast<std::int64_t>(i);
    }
    const MpegFrameHeader second = parseMpegFrameHeader(bytes + next);
    // Sync bits also turn up by chance in other data, so the next header must agree. Only the
    // sample rate is compared, since the bit rate may change from frame to frame.
    if (second.valid && second.sampleRate == h.sampleRate) {
      out = h;
      return static_cast<std::int64_t>(i);
    }
  }
  return -1;
}

// Mask 0xF6 ignores the version and protection bits but demands zero layer bits, a value
// parseMpegFrameHeader refuses, so one header cannot pass both tests.
bool adtsSync(const std::uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xF6) == 0xF0; }

}  // namespace

MpegFrameHeader parseMpegFrameHeader(const std::uint8_t b[4]) {
  MpegFrameHeader h;
  if (b[0] != 0xFF || b[1] < 0xE0) return h;
  const int version = (b[1] >> 3) & 3;
  const int layer = (b[1] >> 1) & 3;
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
  // Refusing the reserved codes here keeps the table lookups in range and the divisions below free
  // of zero.
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
    return h;
  const bool mpeg1 = version == 3;
  const int versionRow = mpeg1 ? 0 : (version == 2 ? 1 : 2);
  const int layerNumber = 4 - layer;  // 1, 2 or 3
  int row;
  if (mpeg1)
    row = layerNumber - 1;
  else
    row = layerNumber == 1 ? 3 : 4;
  const std::uint32_t sampleRate = kMpegSampleRates[versionRow][rateIndex];
  const std::uint32_t bitrate = std::uint32_t{kMpegBitrates[row][bitrateIndex]} * 1000;
  if (sampleRate == 0 || bitrate == 0) return h;
  const std::uint32_t padding = (b[2] >> 1) & 1;
  std::uint32_t samples;
  if (layerNumber == 1)
    samples = 384;
  else if (layerNumber == 2)
    samples = 1152;
  else
    samples = mpeg1 ? 1152 : 576;
  std::uint32_t frameLength;
  if (layerNumber == 1)
    frameLength = (12 * bitrate / sampleRate + padding) * 4;
  else
    frameLength = samples / 8 * bitrate / sampleRate + padding;
  h.bitrate = bitrate;
  h.sampleRate = sampleRate;
  h.samplesPerFrame = samples;
  h.frameLength = frameLength;
  h.mpeg1 = mpeg1;
  h.mono = (b[3] >> 6) == 3;
  h.layerName = layerNumber == 1 ? "MP1" : (layerNumber == 2 ? "MP2" : "MP3");
  h.valid = frameLength != 0;
  return h;
}

AudioTrack describeMpegAudio(const std::uint8_t* bytes, std::size_t length) {
  AudioTrack track;
  MpegFrameHeader h;
  if (mpegFirstFrame(bytes, length, h) < 0) return track;
  track.codec = h.layerName;
  track.sampleRate = h.sampleRate;
  track.channels = h.mono ? 1 : 2;
  track.bitrate = h.bitrate;
  return track;
}

std::uint32_t mpegAudioDurationMs(const std::uint8_t* bytes, std::size_t length,
                                  std::uint64_t audioBytes) {
  MpegFrameHeader h;
  const std::int64_t at = mpegFirstFrame(bytes, length, h);
  if (at < 0) return 0;
  const std::uint8_t* f = bytes + at;
  const std::size_t remain = length - static_cast<std::size_t>(at);
  // Size of the Layer III side information, which a Xing or Info tag follows. For MPEG-1 stereo c
  // is 32: the tag is at 36, its flags end at 43 and the frame count is at 44.
  const std::size_t c = h.mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
  const auto fromFrames = [&h](std::uint64_t frames) {
    return static_cast<std::uint32_t>(frames * h.samplesPerFrame * 1000 / h.sampleRate);
  };
  if (remain >= c + 16) {
    if ((hasTag(f + 4 + c, "Xing") || hasTag(f + 4 + c, "Info")) && (f[c + 11] & 1)) {
      const std::uint32_t frames = readBe32(f + c + 12);
      if (frames != 0) return fromFrames(frames);
    } else if (remain > 55 && hasTag(f + 36, "VBRI")) {
      const std::uint32_t frames = readBe32(f + 50);
      if (frames != 0) return fromFrames(frames);
    }
  }
  // Without a frame count the first frame's bit rate is taken as constant: 1,600,000 bytes at
  // 128,000 bit/s give 100,000 ms.
  if (audioBytes != 0) return static_cast<std::uint32_t>(audioBytes * 8000 / h.bitrate);
  return 0;
}

void readMpegAudio(ProbeReader& reader, std::int64_t start, std::int64_t end, AudioInfo& info) {
  if (start < 0 || start >= end) return;
  const std::uint64_t n = static_cast<std::uint64_t>(end - start);
  // 8256 is 64 more than the last offset mpegFirstFrame tries, which leaves room for a Xing or
  // VBRI tag in a frame found there.
  const std::size_t windowLength = static_cast<std::size_t>(std::min<std::uint64_t>(n, 8256));
  const std::uint8_t* window = reader.read(start, windowLength);
  if (!window) return;
  info.durationMs = mpegAudioDurationMs(window, windowLength, n);
  info.stream = describeMpegAudio(window, windowLength);
  // Replaces the first frame's rate with the average over the range, so it must follow the
  // assignment of info.stream.
  if (info.durationMs != 0)
    info.stream.bitrate = static_cast<std::uint32_t>(n * 8000 / info.durationMs);
}

AudioInfo readAdts(ProbeReader& reader, std::int64_t start) {
  AudioInfo info;
  if (start < 0 || start >= reader.size()) return info;
  const std::uint64_t rem = static_cast<std::uint64_t>(reader.size() - start);
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(rem, 65'536));
  const std::uint8_t* w = reader.read(start, length);
  if (!w || length <= 6 || !adtsSync(w)) return info;
  const int rateIndex = (w[2] >> 2) & 0x0F;
  if (rateIndex > 12) return info;
  info.valid = true;
  info.stream.codec = "AAC";
  info.stream.sampleRate = kAdtsSampleRates[rateIndex];
  info.stream.channels = ((w[2] & 1) << 2) | (w[3] >> 6);

  std::size_t pos = 0;
  std::uint64_t total = 0;
  std::uint32_t count = 0;
  while (count < 64 && pos + 7 <= length) {
    const std::uint8_t* f = w + pos;
    const std::uint32_t frameLength =
        ((f[3] & 3u) << 11) | (std::uint32_t{f[4]} << 3) | (f[5] >> 5);
    // The 13-bit length includes the header, so less than seven bytes is damage, and zero would
    // keep pos from moving.
    if (!adtsSync(f) || frameLength < 7) break;
    total += frameLength;
    ++count;
    pos += frameLength;
  }
  if (count == 0) return info;
  const std::uint64_t average = total / count;
  // Counts 1024 samples a frame: 2,000,000 bytes at an average of 400 are 5000 frames, or 106,666
  // ms at 48,000 Hz.
  info.durationMs = static_cast<std::uint32_t>(rem / average * 1'024'000 / info.stream.sampleRate);
  if (info.durationMs != 0)
    info.stream.bitrate = static_cast<std::uint32_t>(rem * 8000 / info.durationMs);
  return info;
}

}  // namespace tsl
