/*
 * Turns raw tag bytes into UTF-8 and the numbers of a stream into short display texts. The byte
 * converters stop at the first zero byte, and the one that prefers UTF-8 falls back on the Latin-1
 * one. Zero in a numeric field counts as unknown, so the formatters leave that part out.
 */
#include "formats/media/audio_info.h"

#include "core/format_size.h"
#include "core/utf8.h"

#include <fmt/format.h>

#include <cstring>
#include <string_view>

namespace tsl {

void assignIfEmpty(std::string& target, const std::string& value) {
  if (target.empty() && !value.empty()) target = value;
}

std::string latin1Text(const std::uint8_t* bytes, std::size_t length) {
  std::string out;
  if (!bytes) return out;
  for (std::size_t i = 0; i < length && bytes[i] != 0; ++i) appendUtf8(out, bytes[i]);
  return out;
}

std::string utf8OrLatin1Text(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes) return {};
  const void* zero = std::memchr(bytes, 0, length);
  // The text is cut before it is checked, so leftover bytes behind the terminator cannot force the
  // Latin-1 reading.
  const std::size_t taken = zero ? static_cast<const std::uint8_t*>(zero) - bytes : length;
  const std::string_view view(reinterpret_cast<const char*>(bytes), taken);
  if (isValidUtf8(view)) return std::string(view);
  return latin1Text(bytes, taken);
}

std::string yearOf(const std::string& date) {
  std::size_t pos = 0;
  for (int characters = 0; characters < 4 && pos < date.size(); ++characters) {
    const std::size_t step = utf8SequenceAt(date, pos);
    // A byte that starts no valid sequence counts as one character, so the loop still advances.
    pos += step ? step : 1;
  }
  return date.substr(0, pos);
}

std::string describeAudioStream(const AudioTrack& track) {
  if (track.codec.empty() && track.sampleRate == 0) return {};
  std::string out = track.codec;
  const auto add = [&out](const std::string& part) {
    if (!out.empty()) out += ", ";
    out += part;
  };
  if (track.sampleRate != 0) {
    std::string rate = fmt::format("{}", track.sampleRate / 1000);
    if (track.sampleRate % 1000 != 0) {
      // The padding to three digits keeps the place value: 22050 leaves 50, written "050" and
      // trimmed to "05", for 22.05 kHz. 44100 gives "44.1".
      std::string fraction = fmt::format("{:03}", track.sampleRate % 1000);
      while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
      appendUtf8(rate, static_cast<char32_t>(decimalPoint()));
      rate += fraction;
    }
    add(rate + " kHz");
  }
  // The bit rate is shown only when no sample depth is known, and only if it rounds to at least 1
  // kbps: 500 gives 1, 499 gives nothing. The sum is taken in 64 bits so that it cannot wrap.
  if (track.bitsPerSample != 0)
    add(fmt::format("{}-bit", track.bitsPerSample));
  else if (std::uint64_t{track.bitrate} + 500 >= 1000)
    add(fmt::format("{} kbps", (std::uint64_t{track.bitrate} + 500) / 1000));
  switch (track.channels) {
    case 0:
      break;
    case 1:
      add("mono");
      break;
    case 2:
      add("stereo");
      break;
    case 6:
      add("5.1");
      break;
    case 8:
      add("7.1");
      break;
    default:
      add(fmt::format("{} channels", track.channels));
  }
  return out;
}

std::string formatDuration(std::uint32_t milliseconds) {
  if (milliseconds == 0) return {};
  // Unsigned 32-bit arithmetic as the stored play time has; the sum wraps only within the
  // last half second of the range.
  const std::uint32_t rounded = milliseconds + 500;
  const std::uint32_t s = rounded / 1000;
  // Testing the rounded value makes 3,599,500 ms read "1:00:00" instead of "60:00".
  if (rounded >= 3'600'000)
    return fmt::format("{}:{:02}:{:02}", rounded / 3'600'000, s % 3600 / 60, s % 60);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

}  // namespace tsl
