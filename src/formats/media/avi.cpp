/*
 * Reads the facts of an AVI file from its tree of RIFF chunks. One walker steps through the chunks
 * of a byte range and calls a visitor, and the probe nests three such walks: top level, header
 * list, stream list. The visitors fill one shared record, and the format readers for picture and
 * sound add to it from a range they are given. Play time and bit rate are worked out once the
 * header list has been walked, because they need the values collected there.
 */
#include "formats/media/avi.h"

#include "core/byte_order.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace tsl {

namespace {

struct AviChunk {
  char id[4];
  std::int64_t dataStart;
  std::int64_t size;
};

bool aviIs(const AviChunk& chunk, const char* id) { return std::memcmp(chunk.id, id, 4) == 0; }

// Visits the chunks between start and end until visit returns false. A failed read or a chunk
// reaching past end stops the walk quietly, and what was gathered before remains.
void aviWalk(ProbeReader& reader, std::int64_t start, std::int64_t end,
             const std::function<bool(const AviChunk&)>& visit) {
  std::int64_t offset = start;
  while (end - offset >= 8) {
    const std::uint8_t* h = reader.read(offset, 8);
    if (!h) return;
    AviChunk chunk;
    std::memcpy(chunk.id, h, 4);
    chunk.size = readLe32(h + 4);
    chunk.dataStart = offset + 8;
    if (chunk.size > end - chunk.dataStart) return;
    // Chunks are padded to even length, and the pad byte is not part of the size: 5 bytes of data
    // at 20 put the next chunk at 26.
    const std::int64_t next = chunk.dataStart + chunk.size + (chunk.size & 1);
    if (next <= offset) return;
    if (!visit(chunk)) return;
    offset = next;
  }
}

// The list type is the first 4 bytes of the payload, so the children of a matching list begin at
// dataStart + 4.
bool aviListOf(ProbeReader& reader, const AviChunk& chunk, const char* type) {
  if (!aviIs(chunk, "LIST") || chunk.size < 4) return false;
  const std::uint8_t* t = reader.read(chunk.dataStart, 4);
  return t && std::memcmp(t, type, 4) == 0;
}

std::string aviAudioCodec(std::uint32_t tag) {
  switch (tag) {
    case 1:
      return "PCM";
    case 0x55:
      return "MP3";
    case 0xFF:
      return "AAC";
    case 0x2000:
      return "AC-3";
    default:
      return fmt::format("format {}", tag);
  }
}

}  // namespace

void readAviVideoFormat(ProbeReader& reader, std::int64_t start, std::int64_t end,
                        VideoTrack& track) {
  if (end - start < 20) return;
  const std::uint8_t* b = reader.read(start, 20);
  if (!b) return;
  // Both sizes are signed: a negative height marks rows stored top-down, so the magnitude is what
  // counts.
  const auto width = static_cast<std::int32_t>(readLe32(b + 4));
  const auto height = static_cast<std::int32_t>(readLe32(b + 8));
  // INT32_MIN has no positive counterpart; it is no picture size anyway.
  track.width = width == INT32_MIN ? 0 : std::abs(width);
  track.height = height == INT32_MIN ? 0 : std::abs(height);
  track.codec = codecDisplayName(b + 16);
}

void readAviAudioFormat(ProbeReader& reader, std::int64_t start, std::int64_t end,
                        AudioTrack& track) {
  if (end - start < 16) return;
  const std::uint8_t* b = reader.read(start, 16);
  if (!b) return;
  track.codec = aviAudioCodec(readLe16(b));
  track.channels = readLe16(b + 2);
  track.sampleRate = readLe32(b + 4);
  // The header stores bytes per second.
  track.bitrate = readLe32(b + 8) * 8u;
}

MediaInfo probeAvi(ProbeReader& reader) {
  MediaInfo info;
  const std::uint8_t* head = reader.read(0, 12);
  if (!head || !hasTag(head, "RIFF") || !hasTag(head + 8, "AVI ")) return info;
  info.format = "AVI";
  aviWalk(reader, 12, reader.size(), [&](const AviChunk& top) {
    if (!aviListOf(reader, top, "hdrl")) return true;
    std::uint32_t microsPerFrame = 0, totalFrames = 0;
    aviWalk(reader, top.dataStart + 4, top.dataStart + top.size, [&](const AviChunk& c) {
      if (aviIs(c, "avih") && c.size >= 20) {
        if (const std::uint8_t* h = reader.read(c.dataStart, 20)) {
          microsPerFrame = readLe32(h);
          totalFrames = readLe32(h + 16);
        }
      } else if (aviListOf(reader, c, "strl")) {
        // Fresh for each stream list. strf has no kind of its own and is read by what the strh
        // before it declared, so the order of the two matters.
        char type[4] = {};
        aviWalk(reader, c.dataStart + 4, c.dataStart + c.size, [&](const AviChunk& s) {
          if (aviIs(s, "strh")) {
            if (s.size >= 4)
              if (const std::uint8_t* t = reader.read(s.dataStart, 4)) std::memcpy(type, t, 4);
          } else if (aviIs(s, "strf")) {
            if (std::memcmp(type, "auds", 4) == 0) {
              // Counts each audio stream, while the details come from the first one that yields a
              // codec or a sample rate.
              ++info.audioTrackCount;
              if (info.audio.codec.empty() && info.audio.sampleRate == 0)
                readAviAudioFormat(reader, s.dataStart, s.dataStart + s.size, info.audio);
            } else if (std::memcmp(type, "vids", 4) == 0) {
              if (info.video.codec.empty() && info.video.width == 0)
                readAviVideoFormat(reader, s.dataStart, s.dataStart + s.size, info.video);
            }
          }
          return true;
        });
      }
      return true;
    });
    // 40,000 microseconds per frame make 25 fps, and 250 such frames last 10,000 ms. Zero means
    // unknown and also guards the division.
    if (microsPerFrame != 0) {
      info.video.fps = 1'000'000.0 / microsPerFrame;
      if (totalFrames != 0)
        info.durationMs =
            static_cast<std::uint32_t>(std::uint64_t{totalFrames} * microsPerFrame / 1000);
    }
    // An average over the whole file, headers included: 5,000,000 bytes in 10,000 ms give
    // 4,000,000 bits per second.
    if (info.durationMs != 0)
      info.bitrate = static_cast<std::uint32_t>(static_cast<std::uint64_t>(reader.size()) * 8000 /
                                                info.durationMs);
    info.found = info.video.width != 0 || !info.video.codec.empty();
    // Ends the top-level walk, so the chunks after the header list are not visited.
    return false;
  });
  return info;
}

}  // namespace tsl
