/*
 * Describes FLAC and Ogg audio, two containers that share the Vorbis comment format for their
 * tags. The FLAC reader steps through the metadata blocks and sends each known type to its parser.
 * The Ogg reader applies the first two packets, which carry the stream facts and the tags, and
 * then takes the play time from the last granule position. Both pass tag bytes to one comment
 * parser, which normalises keys and lets the first value of a field win. Lengths found in the data
 * are checked against the bytes left before they are used.
 */
#include "formats/media/flac_ogg_audio.h"

#include "core/byte_order.h"
#include "formats/media/ogg.h"

#include <cstring>

namespace tsl {

namespace {

// "3" and a total "12" make "3/12"; a number that has its total already stays.
void vorbisAppendTotal(std::string& field, const std::string& total) {
  if (!field.empty() && field.find('/') == std::string::npos) field += "/" + total;
}

// The block holds type, MIME length, MIME text, description length, description, four 32-bit
// picture facts, data length and data. With a MIME text of m bytes and a description of d, the
// data length is at 28 + m + d and the data at 32 + m + d; "image/jpeg" and no description put
// them at 38 and 42.
void flacPicture(const std::uint8_t* b, std::uint64_t length, AudioInfo& info) {
  if (length <= 7) return;
  const std::uint32_t type = readBe32(b);
  const std::uint64_t m = readBe32(b + 4);
  // Comparing against length - 8 cannot wrap, since shorter blocks have already been turned away.
  if (m > length - 8 || length < m + 12) return;
  const std::uint64_t d = readBe32(b + 8 + m);
  if (d > length - (m + 12) || length < m + d + 32) return;
  const std::uint64_t w = readBe32(b + 28 + m + d);
  if (w < 1 || w > length - (m + d + 32)) return;
  // The first picture is kept unless a later one has type 3, the front cover.
  if (info.coverBytes.empty() || type == 3) {
    info.coverBytes.assign(reinterpret_cast<const char*>(b + 32 + m + d),
                           static_cast<std::size_t>(w));
    info.coverMime = latin1Text(b + 8, static_cast<std::size_t>(m));
  }
}

}  // namespace

// Expects the key in upper case. The result tells whether the key is known, not whether a field
// changed: a second TITLE returns true and has no effect.
bool applyVorbisComment(const std::string& key, const std::string& value, AudioInfo& info) {
  if (key == "TITLE")
    assignIfEmpty(info.title, value);
  else if (key == "ARTIST")
    assignIfEmpty(info.artist, value);
  else if (key == "ALBUM")
    assignIfEmpty(info.album, value);
  else if (key == "ALBUMARTIST" || key == "ALBUM ARTIST")
    assignIfEmpty(info.albumArtist, value);
  else if (key == "TRACKNUMBER")
    assignIfEmpty(info.track, value);
  else if (key == "TRACKTOTAL" || key == "TOTALTRACKS")
    vorbisAppendTotal(info.track, value);
  else if (key == "DISCNUMBER")
    assignIfEmpty(info.disc, value);
  else if (key == "DISCTOTAL" || key == "TOTALDISCS")
    vorbisAppendTotal(info.disc, value);
  else if (key == "GENRE")
    assignIfEmpty(info.genre, value);
  else if (key == "BPM" || key == "TEMPO")
    assignIfEmpty(info.bpm, value);
  else if (key == "DATE" || key == "YEAR")
    assignIfEmpty(info.year, yearOf(value));
  else if (key == "COMMENT" || key == "DESCRIPTION")
    assignIfEmpty(info.comment, value);
  else
    return false;
  return true;
}

void readVorbisComments(const std::uint8_t* b, std::size_t length, AudioInfo& info) {
  if (!b || length < 8) return;
  const std::uint64_t vendor = readLe32(b);
  // Leaves room for the two 4-byte numbers around the vendor text, so pos starts at or below
  // length.
  if (vendor > length - 8) return;
  const std::uint32_t count = readLe32(b + vendor + 4);
  std::uint64_t pos = vendor + 8;
  // count comes from the data and is just an upper limit; the loop also ends when the bytes run
  // out. pos never exceeds length, which keeps the unsigned subtractions below from wrapping.
  for (std::uint32_t n = 0; n < count; ++n) {
    if (length - pos < 4) break;
    const std::uint64_t entryLength = readLe32(b + pos);
    pos += 4;
    if (entryLength > length - pos) break;
    const std::uint8_t* entry = b + pos;
    pos += entryLength;
    const void* eq = std::memchr(entry, '=', static_cast<std::size_t>(entryLength));
    if (!eq) continue;
    const std::size_t keyLength = static_cast<const std::uint8_t*>(eq) - entry;
    // Skips entries with nothing before or nothing after the equals sign.
    if (keyLength == 0 || keyLength + 1 >= entryLength) continue;
    std::string key;
    for (std::size_t i = 0; i < keyLength; ++i) {
      const std::uint8_t c = entry[i];
      // Keys are ASCII by the format; other bytes keep their Latin-1 character.
      key += static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
    }
    key = latin1Text(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    const std::string value = utf8OrLatin1Text(
        entry + keyLength + 1, static_cast<std::size_t>(entryLength - keyLength - 1));
    if (value.empty()) continue;
    if (!applyVorbisComment(key, value, info)) {
      // An unknown key is tried again by its first word, so "COMMENT XYZ" counts as "COMMENT". The
      // whole key goes first because "ALBUM ARTIST" would otherwise land in the album.
      const std::size_t blank = key.find(' ');
      if (blank != std::string::npos && blank > 0)
        applyVorbisComment(key.substr(0, blank), value, info);
    }
  }
}

AudioInfo readFlac(ProbeReader& reader) {
  AudioInfo info;
  const std::uint8_t* sig = reader.read(0, 4);
  if (!sig || !hasTag(sig, "fLaC")) return info;
  info.valid = true;
  std::int64_t offset = 4;
  for (;;) {
    const std::uint8_t* h = reader.read(offset, 4);
    if (!h) break;
    // The top bit flags the last block and the other seven give its type; a 24-bit length follows.
    const bool last = (h[0] & 0x80) != 0;
    const int type = h[0] & 0x7F;
    const std::uint32_t length = readBe24(h + 1);
    if (length != 0) {
      const std::uint8_t* b = reader.read(offset + 4, length);
      if (!b) {
        // Losing a block of stream facts, comments or picture ends the loop with what is known so
        // far. Other types are simply stepped over.
        if (type == 0 || type == 4 || type == 6) break;
      } else if (type == 0 && length > 17) {
        info.stream.codec = "FLAC";
        // Packed bits: 20 for the rate, 3 for channels less one, 5 for depth less one, 36 for the
        // sample total. The bytes 0A C4 42 F0 give 40960 + 3136 + 4 = 44100 Hz, 2 channels and 16
        // bits.
        info.stream.sampleRate =
            (std::uint32_t{b[10]} << 12) | (std::uint32_t{b[11]} << 4) | (b[12] >> 4);
        info.stream.channels = ((b[12] >> 1) & 7) + 1;
        info.stream.bitsPerSample = (((b[12] & 1) << 4) | (b[13] >> 4)) + 1;
        const std::uint64_t total = (std::uint64_t{b[13] & 0x0Fu} << 32) | readBe32(b + 14);
        // A total of 0 means the encoder did not know it, so the play time stays 0.
        if (info.stream.sampleRate != 0 && total != 0)
          info.durationMs = static_cast<std::uint32_t>(total * 1000 / info.stream.sampleRate);
      } else if (type == 4) {
        readVorbisComments(b, length, info);
      } else if (type == 6) {
        flacPicture(b, length, info);
      }
    }
    if (last) break;
    offset += 4 + std::int64_t{length};
  }
  return info;
}

AudioInfo readOgg(ProbeReader& reader) {
  AudioInfo info;
  std::uint32_t nominal = 0, preSkip = 0, serial = 0;
  std::int64_t audioStart = 0;
  // Tells the packets apart by their signature, so one function serves both. A Vorbis packet
  // starts with its type, 1 for identification or 3 for comments, and then the name.
  const auto apply = [&](const OggPacket& packet) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(packet.bytes.data());
    const std::size_t n = packet.bytes.size();
    if (n >= 30 && p[0] == 1 && std::memcmp(p + 1, "vorbis", 6) == 0) {
      info.valid = true;
      info.stream.codec = "Vorbis";
      info.stream.channels = p[11];
      info.stream.sampleRate = readLe32(p + 12);
      // The nominal rate is a signed field, and zero or less means it was not set.
      const auto rate = static_cast<std::int32_t>(readLe32(p + 20));
      nominal = rate > 0 ? static_cast<std::uint32_t>(rate) : 0;
      serial = packet.serial;
    } else if (n >= 19 && std::memcmp(p, "OpusHead", 8) == 0) {
      info.valid = true;
      info.stream.codec = "Opus";
      info.stream.channels = p[9];
      // Opus granule positions count at 48 kHz whatever the rate of the input was.
      info.stream.sampleRate = 48'000;
      preSkip = readLe16(p + 10);
      serial = packet.serial;
    } else if (n >= 7 && p[0] == 3 && std::memcmp(p + 1, "vorbis", 6) == 0) {
      readVorbisComments(p + 7, n - 7, info);
    } else if (n >= 8 && std::memcmp(p, "OpusTags", 8) == 0) {
      readVorbisComments(p + 8, n - 8, info);
    }
  };
  OggPacket packet;
  if (readOggPacket(reader, 0, packet)) {
    apply(packet);
    audioStart = packet.nextPage;
    if (readOggPacket(reader, packet.nextPage, packet)) {
      apply(packet);
      audioStart = packet.nextPage;
    }
  }
  if (!info.valid) return info;
  // serial picks the stream whose last position counts.
  const std::uint64_t g = lastOggGranule(reader, serial);
  // The decoder drops the pre-skip samples, so they are no play time: (480,312 - 312) * 1000 /
  // 48,000 = 10,000 ms. The comparison keeps the subtraction from wrapping.
  if (g > preSkip && info.stream.sampleRate != 0)
    info.durationMs = static_cast<std::uint32_t>((g - preSkip) * 1000 / info.stream.sampleRate);
  info.stream.bitrate = nominal;
  // The average over the bytes after the header packets replaces the nominal rate when it reaches
  // 1000: 160,000 bytes in 10,000 ms make 128,000 bits per second.
  if (info.durationMs != 0 && audioStart > 0 && audioStart < reader.size()) {
    const std::uint64_t average =
        static_cast<std::uint64_t>(reader.size() - audioStart) * 8000 / info.durationMs;
    if (average >= 1000) info.stream.bitrate = static_cast<std::uint32_t>(average);
  }
  return info;
}

}  // namespace tsl
