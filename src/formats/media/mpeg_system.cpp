/*
 * Tells the format, codecs, picture size, play time and bit rate of MPEG program and transport
 * streams from their headers, decoding nothing. The program stream probe walks the packs and
 * packets of one copied block at the head and joins the first audio stream's payloads for
 * describeMpegAudio. The transport stream probe goes over the first packets twice: once to follow
 * the program tables to the video stream, once to gather that stream's bytes for a parameter
 * parser. In both, play time is the difference between the first clock and a later one sought
 * backwards from the end, so it needs a readable tail.
 */
#include "formats/media/mpeg_system.h"

#include "formats/media/mpeg_audio.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace tsl {

namespace {

// Indexed by the four-bit frame rate code of a sequence header; entry 0 only fills the place of a
// code that names no rate.
constexpr double kMpegFrameRates[9] = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                                       50, 60000.0 / 1001, 60};

// Offset of the first 00 00 01 id at or after from; -1 when there is none.
std::int64_t psFindCode(const std::uint8_t* b, std::size_t length, std::uint8_t id,
                        std::size_t from = 0) {
  // Adding to i, rather than subtracting from the unsigned length, keeps the test right for fewer
  // than four bytes.
  for (std::size_t i = from; i + 4 <= length; ++i)
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == id)
      return static_cast<std::int64_t>(i);
  return -1;
}

// The 33-bit system clock reference of a pack header's first six bytes after its start code.
std::optional<std::uint64_t> psClock(const std::uint8_t* p) {
  // MPEG-2 layout, led by the bits 01. Marker bits split the clock into pieces of 3, 15 and 15
  // bits, which the shifts close up again; the finer 27 MHz extension is left out.
  if ((p[0] & 0xC0) == 0x40) {
    return (std::uint64_t((p[0] >> 3) & 7) << 30) | (std::uint64_t(p[0] & 3) << 28) |
           (std::uint64_t(p[1]) << 20) | (std::uint64_t(p[2] >> 3) << 15) |
           (std::uint64_t(p[2] & 3) << 13) | (std::uint64_t(p[3]) << 5) | (p[4] >> 3);
  }
  // MPEG-1 layout, led by 0010: the same 33 bits with the markers in other places, so the shifts
  // differ.
  if ((p[0] & 0xF0) == 0x20) {
    return (std::uint64_t((p[0] >> 1) & 7) << 30) | (std::uint64_t(p[1]) << 22) |
           (std::uint64_t(p[2] >> 1) << 15) | (std::uint64_t(p[3]) << 7) | (p[4] >> 1);
  }
  return std::nullopt;
}

// The length of the pack header at b (its start code included), of MPEG-1 or MPEG-2 layout;
// 0 when it cannot be read within length.
std::size_t psPackLength(const std::uint8_t* b, std::size_t length) {
  if (length < 5) return 0;
  // An MPEG-1 pack header has a fixed size. This may exceed length at the end of a block, which
  // simply ends the caller's walk.
  if ((b[4] & 0xF0) == 0x20) return 12;
  if ((b[4] & 0xC0) != 0x40 || length < 14) return 0;
  // The low three bits of byte 13 count stuffing bytes, so the result is 14 to 21.
  return 14 + (b[13] & 7);
}

// Where the payload of the PES packet at b (its start code) begins, past an MPEG-2 header or
// an MPEG-1 one (stuffing bytes, buffer size, then time stamps); 0 when the header cannot be
// read within the packet's first length bytes.
std::size_t psPayloadOffset(const std::uint8_t* b, std::size_t length) {
  if (length < 7) return 0;
  std::size_t at = 6;
  if ((b[at] & 0xC0) == 0x80) {
    // Byte 8 gives the size of the optional fields after the nine fixed bytes: with 5 there, the
    // payload starts at 14. Too short a packet gets length + 1, which the next line turns into 0.
    at = length >= 9 ? 9u + b[8] : length + 1;
    return at <= length ? at : 0;
  }
  // MPEG-1 allows at most 16 stuffing bytes; the cap keeps a long run of FF from being taken for a
  // header.
  for (int stuffing = 0; at < length && b[at] == 0xFF && stuffing < 16; ++stuffing) ++at;
  if (at < length && (b[at] & 0xC0) == 0x40) at += 2;
  if (at >= length) return 0;
  // The high four bits tell which time stamps follow: 2 for a presentation stamp of 5 bytes, 3 for
  // a presentation and a decoding stamp of 10 together. A lone 0F stands for none.
  if ((b[at] & 0xF0) == 0x20)
    at += 5;
  else if ((b[at] & 0xF0) == 0x30)
    at += 10;
  else if (b[at] == 0x0F)
    at += 1;
  else
    return 0;
  return at <= length ? at : 0;
}

// Links a stream type number of the program map table to the codec name shown, and tells whether
// the stream counts as video or audio.
struct TsStreamType {
  std::uint8_t type;
  const char* name;
  bool video;
};

constexpr TsStreamType kTsStreamTypes[] = {
    {0x01, "MPEG-1", true}, {0x02, "MPEG-2", true},  {0x10, "MPEG-4", true},
    {0x1B, "H.264", true},  {0x24, "HEVC", true},    {0x33, "VVC", true},
    {0xEA, "VC-1", true},   {0x03, "MP2", false},    {0x04, "MP2", false},
    {0x0F, "AAC", false},   {0x11, "AAC", false},    {0x81, "AC-3", false},
    {0x06, "AC-3", false},  {0x82, "DTS", false},    {0x85, "DTS", false},
    {0x86, "DTS", false},   {0x8A, "DTS", false},    {0x87, "E-AC-3", false},
    {0x80, "PCM", false},   {0x83, "TrueHD", false},
};

const TsStreamType* tsStreamType(std::uint8_t type) {
  for (const TsStreamType& row : kTsStreamTypes)
    if (row.type == type) return &row;
  // Callers pass over a stream of an unlisted type: it is neither counted as audio nor taken as
  // the video.
  return nullptr;
}

// The program clock reference of a packet, when it carries one.
std::optional<std::uint64_t> tsClock(const std::uint8_t* p) {
  if (!(p[3] & 0x20)) return std::nullopt;
  const std::uint8_t adaptation = p[4];
  // The field needs one byte of flags and six of clock, so a length of 6 or less cannot hold it;
  // flag 0x10 says that the clock is there.
  if (adaptation <= 6 || !(p[5] & 0x10)) return std::nullopt;
  // Keeps the 33-bit base, which ticks at 90 kHz, and drops the extension below it.
  return (std::uint64_t(p[6]) << 25) | (std::uint64_t(p[7]) << 17) | (std::uint64_t(p[8]) << 9) |
         (std::uint64_t(p[9]) << 1) | (p[10] >> 7);
}

// Where a packet's payload starts (past the adaptation field); above 187 when it has none.
std::size_t tsPayloadStart(const std::uint8_t* p) { return (p[3] & 0x20) ? 5u + p[4] : 4u; }

}  // namespace

// Fields that cannot be read keep their defaults, so a caller can pass any bytes, even null, and
// test the result for a zero width.
VideoParams parseMpegSequenceHeader(const std::uint8_t* bytes, std::size_t length) {
  VideoParams params;
  if (!bytes) return params;
  const std::int64_t at = psFindCode(bytes, length, 0xB3);
  // The subtraction cannot wrap, since psFindCode only returns places with four bytes left; eight
  // more must follow the start code.
  if (at < 0 || length - static_cast<std::size_t>(at) - 4 < 8) return params;
  const std::uint8_t* p = bytes + at + 4;
  // Width and height are 12 bits each and share the middle byte: 2D 02 40 gives 0x2D0 = 720 and
  // 0x240 = 576.
  params.width = (p[0] << 4) | (p[1] >> 4);
  params.height = ((p[1] & 0x0F) << 8) | p[2];
  const int rateCode = p[3] & 0x0F;
  params.fps = rateCode >= 1 && rateCode <= 8 ? kMpegFrameRates[rateCode] : 0;
  const std::uint32_t rate = (std::uint32_t{p[4]} << 10) | (std::uint32_t{p[5]} << 2) | (p[6] >> 6);
  // The 18-bit field counts units of 400 bit/s, so 15000 means 6 Mbit/s. All ones marks a variable
  // rate, which gives no number.
  if (rate != 0 && rate != 0x3FFFF) params.bitrate = rate * 400;
  return params;
}

MediaInfo probeMpegProgramStream(ProbeReader& reader) {
  MediaInfo info;
  const std::uint8_t* head = reader.read(0, 4);
  if (!head || !(head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA)) return info;
  info.format = "MPEG";
  const std::size_t length =
      static_cast<std::size_t>(std::min<std::int64_t>(reader.size(), 1'048'576));
  if (length < 4) return info;
  const std::uint8_t* view = reader.read(0, length);
  if (!view) return info;
  // The reads below for the tail replace the reader's window: keep the head.
  const std::string block(reinterpret_cast<const char*>(view), length);
  const auto* b = reinterpret_cast<const std::uint8_t*>(block.data());
  const std::int64_t sequence = psFindCode(b, length, 0xB3);
  if (sequence < 0) return info;

  const VideoParams params = parseMpegSequenceHeader(b, length);
  info.video.width = params.width;
  info.video.height = params.height;
  info.video.fps = params.fps;
  info.bitrate = params.bitrate;
  info.video.codec = "MPEG-1";
  const std::size_t seq = static_cast<std::size_t>(sequence);
  // Without quantiser matrices a sequence header takes 12 bytes with its start code. An extension
  // (B5) right after it is what sets MPEG-2 apart from MPEG-1.
  if (seq + 16 <= length && b[seq + 12] == 0 && b[seq + 13] == 0 && b[seq + 14] == 1 &&
      b[seq + 15] == 0xB5) {
    info.video.codec = "MPEG-2";
  } else {
    const std::int64_t extension = psFindCode(b, length, 0xB5, seq);
    if (extension >= 0 && extension - sequence <= 63) info.video.codec = "MPEG-2";
  }

  // The packets in order: the audio streams they carry, and the first one's payloads joined,
  // in which its frames are found (one packet may hold only part of a frame).
  bool audioSeen[32] = {};
  int firstAudio = -1;
  std::string audio;
  // Starts true only when the block is the entire file; describeMpegAudio may then accept a run of
  // frames cut short by the end.
  bool audioWhole = static_cast<std::int64_t>(length) == reader.size();
  for (std::size_t at = 0; at + 6 <= length;) {
    if (!(b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1)) {
      // Lost in damaged bytes: go on at the next pack.
      const std::int64_t next = psFindCode(b, length, 0xBA, at + 1);
      if (next < 0) break;
      at = static_cast<std::size_t>(next);
      continue;
    }
    const std::uint8_t id = b[at + 3];
    if (id == 0xB9) break;
    std::size_t packet;
    if (id == 0xBA) {
      packet = psPackLength(b + at, length - at);
    } else if (id >= 0xBB) {
      // The two length bytes do not count themselves or the start code, hence the 6. Even a stated
      // length of 0 moves the walk forward.
      packet = 6u + ((std::size_t{b[at + 4]} << 8) | b[at + 5]);
    } else {
      packet = 0;
    }
    // A size of 0 means a pack header that could not be read or a code without a length field, so
    // the walk resumes at the next pack. Searching from at + 1 keeps it from finding the same
    // place again.
    if (packet == 0) {
      const std::int64_t next = psFindCode(b, length, 0xBA, at + 1);
      if (next < 0) break;
      at = static_cast<std::size_t>(next);
      continue;
    }
    // Ids C0 to DF are the 32 MPEG audio streams, matching the size of audioSeen.
    if (id >= 0xC0 && id <= 0xDF) {
      if (!audioSeen[id - 0xC0]) {
        audioSeen[id - 0xC0] = true;
        ++info.audioTrackCount;
        if (firstAudio < 0) firstAudio = id;
      }
      if (id == firstAudio && audio.size() < 16'384) {
        // A packet running past the block still gives the part that was read.
        const std::size_t end = std::min(at + packet, length);
        const std::size_t payload = psPayloadOffset(b + at, end - at);
        if (payload != 0 && at + payload < end)
          audio.append(reinterpret_cast<const char*>(b + at + payload), end - at - payload);
      }
    }
    at += packet;
  }
  // Once the limit is reached later payloads are dropped, so the joined bytes no longer count as
  // the whole stream.
  if (audio.size() >= 16'384) audioWhole = false;
  if (firstAudio >= 0) {
    info.audio = describeMpegAudio(reinterpret_cast<const std::uint8_t*>(audio.data()),
                                   audio.size(), audioWhole);
    if (info.audio.codec.empty() && info.audio.sampleRate == 0) info.audio.codec = "MPEG audio";
  }

  info.found = info.video.width != 0 || !info.video.codec.empty();
  if (length < 10) return info;
  const std::optional<std::uint64_t> first = psClock(b + 4);
  if (!first) return info;
  const std::int64_t tailLength = std::min<std::int64_t>(reader.size(), 262'144);
  const std::uint8_t* tail =
      reader.read(reader.size() - tailLength, static_cast<std::uint64_t>(tailLength));
  if (!tail || tailLength < 10) return info;
  // Starting 10 bytes before the end keeps the clock bytes of any match inside the tail. A pack
  // whose clock is not above the first is passed over for an earlier one.
  for (std::int64_t i = tailLength - 10; i >= 0; --i) {
    if (!(tail[i] == 0 && tail[i + 1] == 0 && tail[i + 2] == 1 && tail[i + 3] == 0xBA)) continue;
    const std::optional<std::uint64_t> last = psClock(tail + i + 4);
    if (last && *last > *first) {
      // Clocks tick at 90 kHz, so 5,400,000 ticks make 60,000 ms. A 33-bit difference divided by
      // 90 fits in 32 bits.
      info.durationMs = static_cast<std::uint32_t>((*last - *first) / 90);
      break;
    }
  }
  return info;
}

MediaInfo probeMpegTransportStream(ProbeReader& reader) {
  MediaInfo info;
  const std::size_t headLength =
      static_cast<std::size_t>(std::min<std::int64_t>(reader.size(), 6144));
  if (headLength == 0) return info;
  const std::uint8_t* head = reader.read(0, headLength);
  if (!head) return info;
  const auto syncedAt = [&](std::size_t first, std::size_t step) {
    // A lone 0x47 is common in any data; five at an even distance show the packet size.
    for (int k = 0; k < 5; ++k) {
      const std::size_t at = first + k * step;
      if (at >= headLength || head[at] != 0x47) return false;
    }
    return true;
  };
  std::int64_t start = -1, packetSize = 0;
  for (std::size_t b = 0; b < 188 && start < 0; ++b)
    if (syncedAt(b, 188)) {
      start = static_cast<std::int64_t>(b);
      packetSize = 188;
    }
  // Packets of 192 bytes carry four extra bytes before the sync byte. start is set past them, so
  // later offsets point at the sync byte for either size.
  for (std::size_t b = 0; b < 192 && start < 0; ++b)
    if (syncedAt(b + 4, 192)) {
      start = static_cast<std::int64_t>(b + 4);
      packetSize = 192;
    }
  if (start < 0) return info;
  info.format = "MPEG-TS";
  const std::int64_t limit = std::min<std::int64_t>(start + 4000 * packetSize, reader.size());

  std::optional<std::uint64_t> firstClock;
  int pmtPid = -1, videoPid = -1;
  bool pmtRead = false;
  std::string videoCodec;
  for (std::int64_t offset = start; offset + 188 <= limit; offset += packetSize) {
    const std::uint8_t* p = reader.read(offset, 188);
    if (!p || p[0] != 0x47) break;
    if (!firstClock) firstClock = tsClock(p);
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    const std::size_t payload = tsPayloadStart(p);
    // Only packets that begin a unit and carry payload can hold the start of a table.
    if (!(p[1] & 0x40) || !(p[3] & 0x10) || payload >= 188) continue;
    const std::size_t pointer = p[payload];
    // The pointer byte tells how many bytes to skip before the section starts; one that leads out
    // of the packet is refused. Sections are read from this one packet, not joined across several.
    if (pointer + 1 >= 188 - payload) continue;
    const std::size_t section = payload + 1 + pointer;
    const std::size_t sectionLength = 188 - section;
    const std::uint8_t* s = p + section;
    if (pmtPid < 0 && pid == 0 && sectionLength >= 13) {
      // Program entries of four bytes follow an eight-byte header, and the last 4 in the test
      // leaves room for the checksum. Program 0 names the network table, so it is passed over.
      for (std::size_t e = 8; section + e + 4 + 4 <= 188; e += 4) {
        const int program = (s[e] << 8) | s[e + 1];
        if (program != 0) {
          pmtPid = ((s[e + 2] & 0x1F) << 8) | s[e + 3];
          break;
        }
      }
    } else if (!pmtRead && pmtPid >= 0 && pid == pmtPid && sectionLength >= 16) {
      pmtRead = true;
      // Skips the program descriptors, whose 12-bit length is in bytes 10 and 11, to reach the
      // first stream entry.
      std::size_t e = 12 + (((s[10] & 0x0F) << 8) | s[11]);
      while (section + e + 5 + 4 <= 188) {
        const std::size_t infoLength = ((s[e + 3] & 0x0F) << 8) | s[e + 4];
        if (section + e + 5 + infoLength + 4 > 188) break;
        if (const TsStreamType* type = tsStreamType(s[e])) {
          if (!type->video) {
            ++info.audioTrackCount;
            if (info.audio.codec.empty()) info.audio.codec = type->name;
          } else if (videoPid < 0) {
            videoCodec = type->name;
            videoPid = ((s[e + 1] & 0x1F) << 8) | s[e + 2];
          }
        }
        e += 5 + infoLength;
      }
    }
  }
  // Without a video stream found stays unset, though format and any audio facts are already filled
  // in.
  if (videoPid < 0) return info;
  info.found = true;
  info.video.codec = videoCodec;

  std::string gathered;
  // A second pass from the start, because the video's packet id is known only once the map table
  // has been read.
  for (std::int64_t offset = start; offset + 188 <= limit && gathered.size() < 262'144;
       offset += packetSize) {
    const std::uint8_t* p = reader.read(offset, 188);
    if (!p || p[0] != 0x47) break;
    if ((((p[1] & 0x1F) << 8) | p[2]) != videoPid || !(p[3] & 0x10)) continue;
    std::size_t payload = tsPayloadStart(p);
    if (payload > 187) continue;
    // Below 178, payload + 8 is still inside the packet. The header is stripped so that its bytes
    // do not break up the video data: with payload 4 and a header length of 5, the data starts at
    // 18.
    if ((p[1] & 0x40) && payload < 178 && p[payload] == 0 && p[payload + 1] == 0 &&
        p[payload + 2] == 1) {
      const std::size_t pes = 9 + p[payload + 8];
      if (payload + pes < 188) payload += pes;
    }
    gathered.append(reinterpret_cast<const char*>(p + payload), 188 - payload);
  }
  const auto* g = reinterpret_cast<const std::uint8_t*>(gathered.data());
  VideoParams params;
  if (videoCodec == "H.264")
    params = parseAvcSps(g, gathered.size());
  else if (videoCodec == "HEVC")
    params = parseHevcSps(g, gathered.size());
  else
    params = parseMpegSequenceHeader(g, gathered.size());
  info.video.width = params.width;
  info.video.height = params.height;
  info.video.fps = params.fps;

  if (firstClock && packetSize < reader.size()) {
    const std::int64_t packets = (reader.size() - start) / packetSize;
    const std::int64_t look = std::min<std::int64_t>(packets, 2000);
    // One read for the whole tail: the reader's window starts at the offset asked for, so
    // stepping backwards packet by packet would fetch a fresh window for every packet.
    const std::int64_t tailStart = start + (packets - look) * packetSize;
    // The last packet counts as 188 bytes whatever the step, so the read does not ask for the
    // extra bytes of a packet after it.
    const auto tailLength = static_cast<std::uint64_t>((look - 1) * packetSize + 188);
    const std::uint8_t* view = look > 0 ? reader.read(tailStart, tailLength) : nullptr;
    const std::string tail =
        view ? std::string(reinterpret_cast<const char*>(view), tailLength) : std::string();
    for (std::int64_t n = look - 1; n >= 0 && !tail.empty(); --n) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(tail.data()) + n * packetSize;
      if (p[0] != 0x47) continue;
      const std::optional<std::uint64_t> clock = tsClock(p);
      if (clock && *clock > *firstClock) {
        info.durationMs = static_cast<std::uint32_t>((*clock - *firstClock) / 90);
        break;
      }
    }
  }
  // Replaces any stated rate with the average over the file, audio and packet overhead included:
  // 45,000,000 bytes in 60,000 ms give 6,000,000 bit/s.
  if (info.durationMs != 0)
    info.bitrate = static_cast<std::uint32_t>(static_cast<std::uint64_t>(reader.size()) * 8000 /
                                              info.durationMs);
  return info;
}

}  // namespace tsl
