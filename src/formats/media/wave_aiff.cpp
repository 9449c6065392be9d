/*
 * Describes WAVE and AIFF files by their chunks. readWave and readAiff check the container tags,
 * then hand walkChunks a callback that picks out the chunks it knows by id and, where needed, by a
 * minimum length. The callbacks fill one AudioInfo with stream data, text and embedded ID3. They
 * share the reader with the walk and may move its window, which is why the walk copies each chunk
 * header before calling them.
 */
#include "formats/media/wave_aiff.h"

#include "core/byte_order.h"
#include "formats/media/id3.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace tsl {

namespace {

struct ChunkHeader {
  char id[5] = {};
  std::int64_t dataStart = 0;
  std::uint32_t length = 0;
};

// Calls handle for each chunk from offset 12 that lies wholly inside the walk window; a
// chunk that runs past it ends the walk.
void walkChunks(ProbeReader& reader, bool littleEndian,
                const std::function<void(const ChunkHeader&)>& handle) {
  const std::uint8_t* head = reader.read(0, 12);
  if (!head) return;
  // The declared length leaves out the first eight bytes of the file, hence the + 8 below. It is
  // capped so that a huge value cannot stretch the walk.
  const std::uint32_t declared = littleEndian ? readLe32(head + 4) : readBe32(head + 4);
  const std::int64_t windowEnd =
      std::min<std::int64_t>(reader.size(), std::min<std::int64_t>(declared, 33'554'432) + 8);
  std::int64_t offset = 12;
  while (windowEnd - offset >= 8) {
    const std::uint8_t* h = reader.read(offset, 8);
    if (!h) break;
    ChunkHeader chunk;
    std::memcpy(chunk.id, h, 4);
    chunk.length = littleEndian ? readLe32(h + 4) : readBe32(h + 4);
    chunk.dataStart = offset + 8;
    if (chunk.length > windowEnd - chunk.dataStart) {
      // The sound of a long recording runs past the window; its declared length is all the
      // duration needs, so it still counts, as far as the file holds it.
      if (std::memcmp(chunk.id, "data", 4) == 0) {
        chunk.length = static_cast<std::uint32_t>(
            std::min<std::int64_t>(chunk.length, reader.size() - chunk.dataStart));
        handle(chunk);
      }
      // An oversized SSND chunk ends the walk without a call; readAiff takes its duration from
      // COMM instead.
      break;
    }
    handle(chunk);
    // Chunks are padded to an even size that the length field does not count: 5 bytes at offset 20
    // put the next header at 26.
    offset = chunk.dataStart + chunk.length + (chunk.length & 1);
  }
}

std::string waveCodecName(std::uint32_t tag) {
  switch (tag) {
    case 1:
      return "PCM";
    case 3:
      return "PCM float";
    case 6:
      return "A-law";
    case 7:
      return "u-law";
    case 17:
      return "IMA ADPCM";
    case 85:
      return "MP3";
    default:
      return fmt::format("format {}", tag);
  }
}

void waveInfoList(ProbeReader& reader, const ChunkHeader& list, AudioInfo& info) {
  const std::int64_t end = list.dataStart + list.length;
  // The first four bytes are the list type, INFO, which the caller has checked along with a length
  // of at least 4.
  std::int64_t offset = list.dataStart + 4;
  while (end - offset >= 8) {
    const std::uint8_t* h = reader.read(offset, 8);
    if (!h) return;
    char id[5] = {};
    std::memcpy(id, h, 4);
    const std::uint32_t length = readLe32(h + 4);
    if (length > end - offset - 8) return;
    if (length != 0) {
      const std::uint8_t* text = reader.read(offset + 8, length);
      if (!text) return;
      const std::string value = utf8OrLatin1Text(text, length);
      const std::string key(id);
      if (!value.empty()) {
        if (key == "INAM")
          assignIfEmpty(info.title, value);
        else if (key == "IART")
          assignIfEmpty(info.artist, value);
        else if (key == "IPRD")
          assignIfEmpty(info.album, value);
        else if (key == "ICRD")
          assignIfEmpty(info.year, yearOf(value));
        else if (key == "IGNR")
          assignIfEmpty(info.genre, value);
        else if (key == "ICMT")
          assignIfEmpty(info.comment, value);
        else if (key == "ITRK" || key == "IPRT")
          assignIfEmpty(info.track, value);
      }
    }
    offset += 8 + std::int64_t{length} + (length & 1);
  }
}

// The sample rate of an AIFF COMM chunk: an IEEE 754 80-bit extended number.
double aiffExtended(const std::uint8_t* p) {
  // The exponent is biased by 16383 and the mantissa has 63 fraction bits, so read as an integer
  // it is scaled by exponent - 16383 - 63. For 44100 Hz the exponent is 16398 and the mantissa
  // 44100 * 2^48, and scaling by 2^-48 gives 44100.
  const int exponent = ((p[0] & 0x7F) << 8) | p[1];
  const std::uint64_t mantissa = readBe64(p + 2);
  if (exponent == 0x7FFF) return 0;
  if (exponent == 0 && mantissa == 0) return 0;
  double t = std::ldexp(static_cast<double>(mantissa), exponent - 16'446);
  return (p[0] & 0x80) ? -t : t;
}

}  // namespace

AudioInfo readWave(ProbeReader& reader) {
  AudioInfo info;
  const std::uint8_t* head = reader.read(0, 12);
  if (!head || !hasTag(head, "RIFF") || !hasTag(head + 8, "WAVE")) return info;
  info.valid = true;
  std::uint32_t bytesPerSecond = 0;
  std::uint64_t soundLength = 0;
  bool sawData = false;
  walkChunks(reader, true, [&](const ChunkHeader& chunk) {
    const std::string id(chunk.id);
    if (id == "fmt " && chunk.length >= 16) {
      const std::uint8_t* f = reader.read(chunk.dataStart, chunk.length);
      if (!f) return;
      std::uint32_t tag = readLe16(f);
      // 0xFFFE marks the extensible layout, where the real format tag is the first two bytes of
      // the sub-format at offset 24.
      if (tag == 0xFFFE && chunk.length >= 26) tag = readLe16(f + 24);
      info.stream.codec = waveCodecName(tag);
      info.stream.channels = readLe16(f + 2);
      info.stream.sampleRate = readLe32(f + 4);
      bytesPerSecond = readLe32(f + 8);
      // Sample width is kept for the two PCM tags alone; 0 also tells the code after the walk to
      // report a bit rate.
      info.stream.bitsPerSample = (tag == 1 || tag == 3) ? readLe16(f + 14) : 0;
    } else if (id == "data") {
      soundLength = chunk.length;
      sawData = true;
    } else if (id == "LIST" && chunk.length >= 4) {
      const std::uint8_t* type = reader.read(chunk.dataStart, 4);
      if (type && hasTag(type, "INFO")) waveInfoList(reader, chunk, info);
    } else if (id == "id3 " || id == "ID3 ") {
      mergeEmbeddedId3(reader, chunk.dataStart, chunk.dataStart + chunk.length, info);
    }
  });
  // Done after the walk so that the order of the format and data chunks does not matter. 1,764,000
  // bytes at 176,400 per second give 10,000 ms.
  if (bytesPerSecond != 0) {
    if (sawData) info.durationMs = static_cast<std::uint32_t>(soundLength * 1000 / bytesPerSecond);
    if (info.stream.bitsPerSample == 0) info.stream.bitrate = bytesPerSecond * 8;
  }
  return info;
}

AudioInfo readAiff(ProbeReader& reader) {
  AudioInfo info;
  const std::uint8_t* head = reader.read(0, 12);
  if (!head || !hasTag(head, "FORM") || !(hasTag(head + 8, "AIFF") || hasTag(head + 8, "AIFC")))
    return info;
  // Noted before the walk, whose reads may replace the bytes head points to.
  const bool aifc = hasTag(head + 8, "AIFC");
  info.valid = true;
  walkChunks(reader, false, [&](const ChunkHeader& chunk) {
    const std::string id(chunk.id);
    if (id == "COMM" && chunk.length >= 18) {
      const std::uint8_t* c = reader.read(chunk.dataStart, chunk.length);
      if (!c) return;
      info.stream.channels = readBe16(c);
      const std::uint32_t frames = readBe32(c + 2);
      info.stream.bitsPerSample = readBe16(c + 6);
      const double t = aiffExtended(c + 8);
      if (t > 0) {
        // Converting a double outside the 32-bit range has no defined result, so such a rate
        // becomes 0.
        info.stream.sampleRate =
            t + 0.5 < 4'294'967'295.0 ? static_cast<std::uint32_t>(t + 0.5) : 0;
        if (frames != 0) {
          const double ms = frames * 1000.0 / t;
          info.durationMs = ms < 4'294'967'295.0 ? static_cast<std::uint32_t>(ms) : 0;
        }
      }
      info.stream.codec = "PCM";
      // NONE and sowt are both uncompressed, the latter little-endian. Any other AIFC type is
      // reported by its four characters, with no sample width.
      if (aifc && chunk.length >= 22 && !hasTag(c + 18, "NONE") && !hasTag(c + 18, "sowt")) {
        info.stream.codec = latin1Text(c + 18, 4);
        info.stream.bitsPerSample = 0;
      }
    } else if (id == "id3 " || id == "ID3 ") {
      mergeEmbeddedId3(reader, chunk.dataStart, chunk.dataStart + chunk.length, info);
    } else if ((id == "NAME" || id == "AUTH" || id == "ANNO") && chunk.length != 0) {
      const std::uint8_t* text = reader.read(chunk.dataStart, chunk.length);
      if (!text) return;
      const std::string value = utf8OrLatin1Text(text, chunk.length);
      if (id == "NAME")
        assignIfEmpty(info.title, value);
      else if (id == "AUTH")
        assignIfEmpty(info.artist, value);
      else
        assignIfEmpty(info.comment, value);
    }
  });
  return info;
}

}  // namespace tsl
