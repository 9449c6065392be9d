#include "formats/media/mpeg_audio.h"

#include "core/byte_order.h"

#include <algorithm>
#include <cstdint>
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

// Frame headers in a row, the first included, that must agree before bytes count as MPEG
// audio: a single header, or a pair, turns up by chance in a few of every hundred files of
// random bytes or 16-bit samples; four in a row at the places their lengths point to do not.
constexpr int kAgreeingFrames = 4;

// The longest frame (layer II, 384 kbit/s at 32 kHz, padded) and the farthest a first frame is
// looked for: a window of kMpegWindow bytes holds a whole run of agreeing frames from there.
constexpr std::size_t kLongestFrame = 1729;
constexpr std::size_t kFirstFrameSearch = 8192;
constexpr std::size_t kMpegWindow = kFirstFrameSearch + kAgreeingFrames * kLongestFrame + 4;

// Streams at or below this size are walked frame by frame; above it, a few windows spread over
// the stream stand for the whole.
constexpr std::uint64_t kWalkWhole = 1'048'576;
constexpr int kSampledWindows = 8;

// Frames of one stream share version, layer and sample rate (the rate tables of the versions
// are disjoint, so the rate tells the version too); bit rate, padding and mode may change.
bool mpegAgrees(const MpegFrameHeader& h, const MpegFrameHeader& reference) {
  return h.valid && h.layerName == reference.layerName && h.sampleRate == reference.sampleRate;
}

// Whether a run of agreeing frames starts at i. whole: the bytes are the entire stream, so a
// run may end where they end (a stream of fewer frames than a run, or a cut last frame).
bool mpegRunAt(const std::uint8_t* bytes, std::size_t length, std::size_t i, bool whole,
               const MpegFrameHeader* reference, MpegFrameHeader& first) {
  if (i + 4 > length) return false;
  const MpegFrameHeader h = parseMpegFrameHeader(bytes + i);
  if (!h.valid || (reference && !mpegAgrees(h, *reference))) return false;
  std::uint64_t next = std::uint64_t{i} + h.frameLength;
  int agreeing = 1;
  while (agreeing < kAgreeingFrames) {
    if (next + 4 > length) {
      // Only the end of the stream itself may end a run early: exactly after the last frame,
      // or within a cut last frame when at least two frames agreed.
      if (!whole || (next != length && agreeing < 2)) return false;
      break;
    }
    const MpegFrameHeader following = parseMpegFrameHeader(bytes + next);
    if (!mpegAgrees(following, h)) return false;
    next += following.frameLength;
    ++agreeing;
  }
  first = h;
  return true;
}

// Position of the first frame that starts a run within the first limit bytes, or -1.
std::int64_t mpegFindRun(const std::uint8_t* bytes, std::size_t length, std::size_t from,
                         std::size_t limit, bool whole, const MpegFrameHeader* reference,
                         MpegFrameHeader& out) {
  if (!bytes || length < 4) return -1;
  const std::size_t last = std::min(length - 4, limit);
  for (std::size_t i = from; i <= last; ++i)
    if (bytes[i] == 0xFF && mpegRunAt(bytes, length, i, whole, reference, out))
      return static_cast<std::int64_t>(i);
  return -1;
}

std::int64_t mpegFirstFrame(const std::uint8_t* bytes, std::size_t length, bool whole,
                            MpegFrameHeader& out) {
  return mpegFindRun(bytes, length, 0, kFirstFrameSearch, whole, nullptr, out);
}

// What walking the frames of windows of a stream found: the frames counted, how many frames a
// byte held in each window (summed, so that each window stands for an equal share of the
// stream whatever part of it whole frames filled), and whether all had one bit rate.
struct MpegFrameWalk {
  std::uint64_t frames = 0;
  double framesPerByte = 0;
  int windows = 0;
  std::uint32_t bitrate = 0;
  bool oneBitrate = true;
};

// Walks the frames that agree with reference from the first run in the bytes, finding the next
// run again after bytes that are no frame (a tag or damage within the stream).
void mpegWalkFrames(const std::uint8_t* bytes, std::size_t length, bool whole,
                    const MpegFrameHeader& reference, MpegFrameWalk& walk) {
  std::uint64_t frames = 0;
  std::uint64_t frameBytes = 0;
  MpegFrameHeader h;
  std::int64_t at = mpegFindRun(bytes, length, 0, length, whole, &reference, h);
  while (at >= 0) {
    std::size_t pos = static_cast<std::size_t>(at);
    while (pos + 4 <= length) {
      h = parseMpegFrameHeader(bytes + pos);
      if (!mpegAgrees(h, reference)) break;
      // A frame cut by the end of a window is left out: the rate is measured over whole
      // frames.
      if (pos + h.frameLength > length && !whole) break;
      if (walk.frames == 0) walk.bitrate = h.bitrate;
      if (h.bitrate != walk.bitrate) walk.oneBitrate = false;
      ++walk.frames;
      ++frames;
      frameBytes += h.frameLength;
      pos += h.frameLength;
    }
    if (pos + 4 > length || (pos + h.frameLength > length && !whole)) break;
    at = mpegFindRun(bytes, length, pos + 1, length, whole, &reference, h);
  }
  if (frameBytes == 0) return;
  walk.framesPerByte += static_cast<double>(frames) / static_cast<double>(frameBytes);
  ++walk.windows;
}

// The frame count a Xing, Info or VBRI header in the first frame states; 0 without one.
std::uint64_t mpegStatedFrames(const std::uint8_t* f, std::size_t remain,
                               const MpegFrameHeader& h) {
  const std::size_t c = h.mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
  if (remain < c + 16) return 0;
  if ((hasTag(f + 4 + c, "Xing") || hasTag(f + 4 + c, "Info")) && (f[c + 11] & 1))
    return readBe32(f + c + 12);
  if (remain > 55 && hasTag(f + 36, "VBRI")) return readBe32(f + 50);
  return 0;
}

std::uint32_t mpegFramesMs(std::uint64_t frames, const MpegFrameHeader& h) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(frames * h.samplesPerFrame * 1000 / h.sampleRate, UINT32_MAX));
}

// The play time of audioBytes bytes of the stream from the frames walked: their count when
// the walk covered the whole stream; else the size over the one bit rate all walked frames
// had, or over the average rate of the windows walked.
std::uint32_t mpegEstimateMs(const MpegFrameWalk& walk, bool whole, std::uint64_t audioBytes,
                             const MpegFrameHeader& h) {
  if (walk.frames == 0 || walk.windows == 0) return 0;
  if (whole) return mpegFramesMs(walk.frames, h);
  if (walk.oneBitrate)
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(audioBytes * 8000 / walk.bitrate, UINT32_MAX));
  const double ms = static_cast<double>(audioBytes) * walk.framesPerByte / walk.windows *
                    h.samplesPerFrame * 1000.0 / h.sampleRate;
  return static_cast<std::uint32_t>(std::min(ms, 4'294'967'295.0));
}

bool adtsSync(const std::uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xF6) == 0xF0; }

}  // namespace

MpegFrameHeader parseMpegFrameHeader(const std::uint8_t b[4]) {
  MpegFrameHeader h;
  if (b[0] != 0xFF || b[1] < 0xE0) return h;
  const int version = (b[1] >> 3) & 3;
  const int layer = (b[1] >> 1) & 3;
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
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

AudioTrack describeMpegAudio(const std::uint8_t* bytes, std::size_t length, bool wholeStream) {
  AudioTrack track;
  MpegFrameHeader h;
  if (mpegFirstFrame(bytes, length, wholeStream, h) < 0) return track;
  track.codec = h.layerName;
  track.sampleRate = h.sampleRate;
  track.channels = h.mono ? 1 : 2;
  track.bitrate = h.bitrate;
  return track;
}

std::uint32_t mpegAudioDurationMs(const std::uint8_t* bytes, std::size_t length,
                                  std::uint64_t audioBytes) {
  MpegFrameHeader h;
  const bool whole = audioBytes == 0 || audioBytes == length;
  const std::int64_t at = mpegFirstFrame(bytes, length, whole, h);
  if (at < 0) return 0;
  const std::size_t from = static_cast<std::size_t>(at);
  if (const std::uint64_t frames = mpegStatedFrames(bytes + from, length - from, h))
    return mpegFramesMs(frames, h);
  if (audioBytes == 0) return 0;
  MpegFrameWalk walk;
  mpegWalkFrames(bytes, length, whole, h, walk);
  return mpegEstimateMs(walk, whole, audioBytes, h);
}

void readMpegAudio(ProbeReader& reader, std::int64_t start, std::int64_t end, AudioInfo& info) {
  if (start < 0 || start >= end) return;
  const std::uint64_t n = static_cast<std::uint64_t>(end - start);
  const std::size_t headLength = static_cast<std::size_t>(std::min<std::uint64_t>(n, kMpegWindow));
  const std::uint8_t* head = reader.read(start, headLength);
  if (!head) return;
  MpegFrameHeader h;
  const std::int64_t at = mpegFirstFrame(head, headLength, headLength == n, h);
  if (at < 0) return;
  info.stream.codec = h.layerName;
  info.stream.sampleRate = h.sampleRate;
  info.stream.channels = h.mono ? 1 : 2;
  info.stream.bitrate = h.bitrate;
  const std::size_t from = static_cast<std::size_t>(at);
  if (const std::uint64_t frames = mpegStatedFrames(head + from, headLength - from, h)) {
    info.durationMs = mpegFramesMs(frames, h);
  } else if (n <= kWalkWhole) {
    // Without a frame count, a short stream's frames are counted.
    MpegFrameWalk walk;
    if (const std::uint8_t* all = reader.read(start, n))
      mpegWalkFrames(all, static_cast<std::size_t>(n), true, h, walk);
    info.durationMs = mpegEstimateMs(walk, true, n, h);
  } else {
    // A long one's play time is its size over its average rate. The first frames alone may be
    // far from the average (silence at the start, or a loud opening), so the stream is sampled
    // in windows spread over it.
    MpegFrameWalk walk;
    mpegWalkFrames(head, headLength, false, h, walk);
    for (int k = 1; k < kSampledWindows; ++k) {
      const std::uint64_t offset = n * static_cast<std::uint64_t>(k) / kSampledWindows;
      const std::size_t length =
          static_cast<std::size_t>(std::min<std::uint64_t>(n - offset, kMpegWindow));
      if (const std::uint8_t* window =
              reader.read(start + static_cast<std::int64_t>(offset), length))
        mpegWalkFrames(window, length, false, h, walk);
    }
    info.durationMs = mpegEstimateMs(walk, false, n, h);
  }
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
    if (!adtsSync(f) || frameLength < 7) break;
    total += frameLength;
    ++count;
    pos += frameLength;
  }
  if (count == 0) return info;
  const std::uint64_t average = total / count;
  info.durationMs = static_cast<std::uint32_t>(rem / average * 1'024'000 / info.stream.sampleRate);
  if (info.durationMs != 0)
    info.stream.bitrate = static_cast<std::uint32_t>(rem * 8000 / info.durationMs);
  return info;
}

}  // namespace tsl
