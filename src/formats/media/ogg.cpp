/*
 * Finds the picture size, frame rate, codecs and play time of an Ogg file from a few packets at
 * its head and one block at its tail. probeOgg steps through the pages with readOggPacket,
 * recognises Theora, Vorbis and Opus by their identification headers, and keeps the serials of the
 * first video and the first audio stream. Those serials then select the pages from which
 * lastOggGranule takes the end position that becomes the duration. Audio is preferred for this,
 * with video as the fallback.
 */
#include "formats/media/ogg.h"

#include "core/byte_order.h"

#include <algorithm>
#include <cstring>

namespace tsl {

bool readOggPacket(ProbeReader& reader, std::int64_t pageOffset, OggPacket& packet) {
  packet.bytes.clear();
  packet.granule = 0;
  packet.serial = 0;
  std::int64_t offset = pageOffset;
  for (;;) {
    const std::uint8_t* h = reader.read(offset, 27);
    if (!h || !hasTag(h, "OggS")) return false;
    packet.granule = static_cast<std::int64_t>(readLe64(h + 6));
    packet.serial = readLe32(h + 14);
    // The count is copied out of the header because reading the table may refill the window that h
    // points into.
    const std::uint8_t segments = h[26];
    if (segments == 0) {
      offset += 27;
      packet.nextPage = offset;
      continue;
    }
    const std::uint8_t* table = reader.read(offset + 27, segments);
    if (!table) return false;
    std::uint64_t body = 0, first = 0;
    bool ended = false;
    for (int i = 0; i < segments; ++i) {
      body += table[i];
      // A packet is a run of lacing values closed by the first one below 255: 255, 255, 10 is 520
      // bytes, and 255, 0 is exactly 255. body covers the entire page and locates the next one,
      // while first covers the opening packet alone.
      if (!ended) {
        first += table[i];
        if (table[i] < 255) ended = true;
      }
    }
    const std::int64_t bodyStart = offset + 27 + segments;
    const std::int64_t next = bodyStart + static_cast<std::int64_t>(body);
    packet.nextPage = next;
    if (first > 0) {
      if (packet.bytes.size() + first > ProbeReader::kMaxRead) return false;
      const std::uint8_t* part = reader.read(bodyStart, first);
      if (!part) return false;
      packet.bytes.append(reinterpret_cast<const char*>(part), static_cast<std::size_t>(first));
    }
    // If every value was 255, the packet goes on in the next page and the loop adds that page's
    // leading run.
    if (ended) return !packet.bytes.empty();
    offset = next;
  }
}

std::uint64_t lastOggGranule(ProbeReader& reader, std::uint32_t serial) {
  const std::int64_t size = reader.size();
  if (size <= 26) return 0;
  const std::int64_t length = std::min<std::int64_t>(size, 262'144);
  const std::int64_t start = size - length;
  const std::uint8_t* block = reader.read(start, static_cast<std::uint64_t>(length));
  if (!block) return 0;
  for (std::int64_t i = length - 27; i >= 0; --i) {
    const std::uint8_t* p = block + i;
    if (!hasTag(p, "OggS")) continue;
    if (serial != 0 && readLe32(p + 14) != serial) continue;
    const std::int64_t granule = static_cast<std::int64_t>(readLe64(p + 6));
    // A granule of -1 marks a page on which no packet ends, so an earlier page has to supply the
    // position.
    if (granule != -1) return static_cast<std::uint64_t>(granule);
  }
  return 0;
}

MediaInfo probeOgg(ProbeReader& reader) {
  MediaInfo info;
  const std::uint8_t* head = reader.read(0, 4);
  if (!head || !hasTag(head, "OggS")) return info;

  std::uint32_t videoSerial = 0, audioSerial = 0, audioRate = 0;
  int granuleShift = 0;
  std::int64_t offset = 0;
  OggPacket packet;
  for (int n = 0; n < 8; ++n) {
    if (!readOggPacket(reader, offset, packet)) break;
    const auto* p = reinterpret_cast<const std::uint8_t*>(packet.bytes.data());
    const std::size_t size = packet.bytes.size();
    if (info.video.codec.empty() && info.video.width == 0 && size >= 30 && p[0] == 0x80 &&
        std::memcmp(p + 1, "theora", 6) == 0) {
      info.video.codec = "Theora";
      info.video.width = static_cast<std::int32_t>(readBe24(p + 14));
      info.video.height = static_cast<std::int32_t>(readBe24(p + 17));
      const std::uint32_t num = readBe32(p + 22), den = readBe32(p + 26);
      if (num != 0 && den != 0) info.video.fps = static_cast<double>(num) / den;
      videoSerial = packet.serial;
      // The shift is five bits that straddle two bytes: the low two of p[40] and the top three of
      // p[41]. For 0x01 and 0x80 it is 8 + 4 = 12.
      granuleShift = size >= 42 ? (((p[40] & 0x03) << 3) | (p[41] >> 5)) : 0;
    } else if (size >= 30 && p[0] == 1 && std::memcmp(p + 1, "vorbis", 6) == 0) {
      ++info.audioTrackCount;
      if (info.audio.codec.empty() && info.audio.sampleRate == 0) {
        info.audio.codec = "Vorbis";
        info.audio.channels = p[11];
        info.audio.sampleRate = readLe32(p + 12);
        audioSerial = packet.serial;
        audioRate = info.audio.sampleRate;
      }
    } else if (size >= 19 && std::memcmp(p, "OpusHead", 8) == 0) {
      ++info.audioTrackCount;
      if (info.audio.codec.empty() && info.audio.sampleRate == 0) {
        info.audio.codec = "Opus";
        info.audio.channels = p[9];
        // Opus granules count 48 kHz samples whatever the rate of the source, so the rate is fixed
        // here.
        info.audio.sampleRate = 48'000;
        audioSerial = packet.serial;
        audioRate = 48'000;
      }
    }
    if (packet.nextPage <= offset) break;
    offset = packet.nextPage;
  }
  if (info.video.codec.empty() && info.video.width == 0) return MediaInfo{};
  info.found = true;
  info.format = "Ogg";
  if (audioSerial != 0 && audioRate != 0)
    if (const std::uint64_t g = lastOggGranule(reader, audioSerial))
      info.durationMs = static_cast<std::uint32_t>(g * 1000 / audioRate);
  if (info.durationMs == 0 && videoSerial != 0 && info.video.fps > 0)
    if (const std::uint64_t g = lastOggGranule(reader, videoSerial)) {
      // The high part of a Theora granule is the frame number of the last keyframe, the low part
      // the frames since then. With a shift of 6, granule 6413 is 100 + 13 = 113 frames, or 4520
      // ms at 25 fps.
      const std::uint64_t frames =
          (g >> granuleShift) + (g & ((std::uint64_t{1} << granuleShift) - 1));
      const double ms = static_cast<double>(frames) * 1000 / info.video.fps;
      // A lying frame rate or granule must not turn into an out-of-range conversion.
      info.durationMs = ms < 4'294'967'295.0 ? static_cast<std::uint32_t>(ms) : 0;
    }
  if (info.durationMs != 0)
    info.bitrate = static_cast<std::uint32_t>(static_cast<std::uint64_t>(reader.size()) * 8000 /
                                              info.durationMs);
  return info;
}

}  // namespace tsl
