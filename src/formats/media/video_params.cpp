/*
 * Reads the picture size, and for H.264 the frame rate, out of the first sequence parameter set in
 * a byte stream. spsPayload finds the unit and has unescapeRbsp strip the escape bytes, then
 * parseAvcSps or parseHevcSps walks the result through SpsBits. The fields have no fixed offsets,
 * so those ahead of the wanted values must be consumed in order even when their values are
 * dropped. probeElementaryStream applies the parsers to the head of a raw stream file and reports
 * it only when a usable size comes back.
 */
#include "formats/media/video_params.h"

#include <algorithm>

namespace tsl {

namespace {

// Bits most significant first; a read past the end sets a sticky error and gives zeros.
class SpsBits {
 public:
  explicit SpsBits(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  std::uint32_t bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 1) | bit();
    return value;
  }
  void skip(std::uint64_t count) {
    // Comparing with the bits that remain, rather than adding to pos_ first, keeps a huge count
    // from wrapping round.
    if (count > bytes_.size() * 8 - std::min<std::uint64_t>(pos_, bytes_.size() * 8)) {
      pos_ = bytes_.size() * 8;
      error_ = true;
      return;
    }
    pos_ += count;
  }
  std::uint32_t bit() {
    if (pos_ >= bytes_.size() * 8) {
      error_ = true;
      return 0;
    }
    const std::uint32_t b = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
    ++pos_;
    return b;
  }
  // An Exp-Golomb number: n zeros, a one, then n more bits, giving 2^n - 1 plus the value of those
  // bits. 00110 has n = 2 and rest = 2, so it yields 5. The limit of 32 zeros keeps the shift
  // inside 64 bits.
  std::uint64_t ue() {
    int zeros = 0;
    while (bit() == 0) {
      if (error_) return 0;
      if (++zeros > 32) {
        error_ = true;
        return 0;
      }
    }
    std::uint64_t rest = 0;
    for (int i = 0; i < zeros; ++i) rest = (rest << 1) | bit();
    return (std::uint64_t{1} << zeros) - 1 + rest;
  }
  std::int64_t se() {
    const std::uint64_t k = ue();
    // Codes alternate in sign: 1, 2, 3, 4 become 1, -1, 2, -2.
    return (k & 1) ? static_cast<std::int64_t>((k + 1) / 2) : -static_cast<std::int64_t>(k / 2);
  }
  bool error() const { return error_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::uint64_t pos_ = 0;
  bool error_ = false;
};

// The payload of the first SPS NAL unit of the stream, unescaped; empty when there is none.
std::vector<std::uint8_t> spsPayload(const std::uint8_t* b, std::size_t length, bool hevc) {
  if (!b || length < 5) return {};
  const std::size_t headerLength = hevc ? 2 : 1;
  for (std::size_t i = 0; i + 3 <= length; ++i) {
    if (!(b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1)) continue;
    const std::size_t nal = i + 3;
    if (nal + headerLength >= length) break;
    const bool wanted = hevc ? ((b[nal] >> 1) & 0x3F) == 33 : (b[nal] & 0x1F) == 7;
    if (!wanted) continue;
    const std::size_t start = nal + headerLength;
    // The payload runs to the next three-byte start code or, when none follows, to the end of the
    // bytes. The search stops two bytes short of that end, hence the correction after it.
    std::size_t end = start;
    while (end + 3 <= length && !(b[end] == 0 && b[end + 1] == 0 && b[end + 2] == 1)) ++end;
    if (end + 3 > length) end = length;
    if (end == start) return {};
    return unescapeRbsp(b + start, end - start);
  }
  return {};
}

void avcScalingList(SpsBits& bits, int size) {
  int last = 8, next = 8;
  // The values are not kept; the list is read only to move past it. Once next becomes 0, as with a
  // first delta of -8, the remaining entries take no bits.
  for (int j = 0; j < size && !bits.error(); ++j) {
    if (next != 0) next = static_cast<int>(((last + bits.se() + 256) % 256 + 256) % 256);
    last = next == 0 ? last : next;
  }
}

}  // namespace

std::vector<std::uint8_t> unescapeRbsp(const std::uint8_t* bytes, std::size_t length) {
  std::vector<std::uint8_t> out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    // The test looks at the input, not the output, so that a dropped 3 breaks the run of zeros: 00
    // 00 03 00 03 becomes 00 00 00 03, with the second 3 kept.
    if (i >= 2 && bytes[i] == 3 && bytes[i - 1] == 0 && bytes[i - 2] == 0) continue;
    out.push_back(bytes[i]);
  }
  return out;
}

VideoParams parseAvcSps(const std::uint8_t* bytes, std::size_t length) {
  VideoParams params;
  const std::vector<std::uint8_t> payload = spsPayload(bytes, length, false);
  if (payload.empty()) return params;
  SpsBits bits(payload);
  const std::uint32_t profile = bits.bits(8);
  bits.skip(16);
  bits.ue();
  // Profiles outside the list below do not carry the chroma format, which is then 4:2:0, coded as
  // 1.
  std::uint64_t chroma = 1;
  static constexpr std::uint32_t kHighProfiles[] = {100, 110, 122, 244, 44,  83, 86,
                                                    118, 128, 138, 139, 134, 135};
  if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) !=
      std::end(kHighProfiles)) {
    chroma = bits.ue();
    if (chroma == 3) bits.skip(1);
    bits.ue();
    bits.ue();
    bits.skip(1);
    if (bits.bit()) {
      const int lists = chroma == 3 ? 12 : 8;
      for (int i = 0; i < lists && !bits.error(); ++i)
        if (bits.bit()) avcScalingList(bits, i < 6 ? 16 : 64);
    }
  }
  bits.ue();
  const std::uint64_t pocType = bits.ue();
  if (pocType == 0) {
    bits.ue();
  } else if (pocType == 1) {
    bits.skip(1);
    bits.se();
    bits.se();
    const std::uint64_t cycle = bits.ue();
    for (std::uint64_t i = 0; i < cycle && !bits.error(); ++i) bits.se();
  }
  bits.ue();
  bits.skip(1);
  const std::uint64_t widthMbs = bits.ue() + 1;
  const std::uint64_t heightUnits = bits.ue() + 1;
  const std::uint32_t frameMbsOnly = bits.bit();
  if (!frameMbsOnly) bits.skip(1);
  bits.skip(1);
  std::uint64_t left = 0, right = 0, top = 0, bottom = 0;
  if (bits.bit()) {
    left = bits.ue();
    right = bits.ue();
    top = bits.ue();
    bottom = bits.ue();
  }
  std::uint64_t width = widthMbs * 16;
  // Without frameMbsOnly a height unit spans two macroblock rows of the frame, hence the factor 2.
  // With 68 units and the flag set the height is 1088, and a bottom crop of 4 in 4:2:0 removes 8
  // rows to leave 1080.
  std::uint64_t height = heightUnits * 16 * (2 - frameMbsOnly);
  const std::uint64_t unitX = (chroma == 1 || chroma == 2) ? 2 : 1;
  const std::uint64_t unitY = chroma == 1 ? 2 : 1;
  const std::uint64_t cropX = (left + right) * unitX;
  const std::uint64_t cropY = (top + bottom) * unitY * (2 - frameMbsOnly);
  if (cropX < width && cropY < height) {
    width -= cropX;
    height -= cropY;
  }
  // The error flag is sticky, so one check here covers every read above.
  if (bits.error() || width == 0 || height == 0 || width > 16'384 || height > 16'384) return params;
  params.width = static_cast<std::int32_t>(width);
  params.height = static_cast<std::int32_t>(height);

  // The size is already stored, so a truncated VUI costs only the frame rate.
  if (bits.bit()) {  // VUI
    if (bits.bit() && bits.bits(8) == 255) bits.skip(32);
    if (bits.bit()) bits.skip(1);
    if (bits.bit()) {
      bits.skip(4);
      if (bits.bit()) bits.skip(24);
    }
    if (bits.bit()) {
      bits.ue();
      bits.ue();
    }
    if (bits.bit()) {
      const std::uint32_t units = bits.bits(32);
      const std::uint32_t scale = bits.bits(32);
      // The clock ticks once per field, two to a frame: 60000 / (2 * 1001) is about 29.97.
      if (!bits.error() && units != 0 && scale != 0) params.fps = scale / (2.0 * units);
    }
  }
  return params;
}

VideoParams parseHevcSps(const std::uint8_t* bytes, std::size_t length) {
  VideoParams params;
  const std::vector<std::uint8_t> payload = spsPayload(bytes, length, true);
  if (payload.empty()) return params;
  SpsBits bits(payload);
  bits.skip(4);
  const std::uint32_t subLayers = bits.bits(3);
  bits.skip(1);
  // 88 bits of general profile data and 8 of level.
  bits.skip(96);
  bool profilePresent[8] = {}, levelPresent[8] = {};
  for (std::uint32_t i = 0; i < subLayers; ++i) {
    profilePresent[i] = bits.bit();
    levelPresent[i] = bits.bit();
  }
  // When sub-layers exist, the flag pairs are padded to eight entries: with subLayers = 2, six
  // more pairs are skipped.
  if (subLayers > 0)
    for (std::uint32_t i = subLayers; i < 8; ++i) bits.skip(2);
  for (std::uint32_t i = 0; i < subLayers; ++i) {
    if (profilePresent[i]) bits.skip(88);
    if (levelPresent[i]) bits.skip(8);
  }
  bits.ue();
  const std::uint64_t chroma = bits.ue();
  if (chroma == 3) bits.skip(1);
  std::uint64_t width = bits.ue();
  std::uint64_t height = bits.ue();
  std::uint64_t left = 0, right = 0, top = 0, bottom = 0;
  if (bits.bit()) {
    left = bits.ue();
    right = bits.ue();
    top = bits.ue();
    bottom = bits.ue();
  }
  const std::uint64_t cropX = (chroma == 1 || chroma == 2) ? (left + right) * 2 : left + right;
  const std::uint64_t cropY = chroma == 1 ? (top + bottom) * 2 : top + bottom;
  if (cropX < width && cropY < height) {
    width -= cropX;
    height -= cropY;
  }
  if (bits.error() || width < 1 || height < 1 || width > 16'384 || height > 16'384) return params;
  params.width = static_cast<std::int32_t>(width);
  params.height = static_cast<std::int32_t>(height);
  return params;
}

MediaInfo probeElementaryStream(ProbeReader& reader, bool hevc) {
  MediaInfo info;
  const std::uint64_t length =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(reader.size()), 1'048'576);
  if (length < 4) return info;
  const std::uint8_t* b = reader.read(0, length);
  if (!b) return info;
  std::size_t nal;
  if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1)
    nal = 4;
  else if (b[0] == 0 && b[1] == 0 && b[2] == 1)
    nal = 3;
  else
    return info;
  if (nal >= length) return info;
  // A start code alone is weak evidence, so a unit with the forbidden top bit set, or of H.264
  // type 0, is rejected before parsing.
  if ((b[nal] & 0x80) || (!hevc && (b[nal] & 0x1F) == 0)) return info;
  const VideoParams params = hevc ? parseHevcSps(b, length) : parseAvcSps(b, length);
  if (params.width == 0 || params.height == 0) return info;
  info.found = true;
  info.format = "Elementary stream";
  info.video.codec = hevc ? "HEVC" : "H.264";
  info.video.width = params.width;
  info.video.height = params.height;
  info.video.fps = params.fps;
  return info;
}

}  // namespace tsl
