#include "formats/media/mp4_audio.h"

#include "core/byte_order.h"
#include "core/utf8.h"
#include "formats/media/iso_boxes.h"
#include "formats/media/mpeg_audio.h"

#include <fmt/format.h>

#include <cstring>

namespace tsl {

namespace {

struct Mp4CodecName {
  const char* type;
  const char* codec;
};

constexpr Mp4CodecName kMp4AudioCodecs[] = {
    {"mp4a", "AAC"},  {"alac", "ALAC"}, {"ac-3", "AC-3"}, {"ec-3", "E-AC-3"}, {"dtsc", "DTS"},
    {"dtse", "DTS"},  {"dtsh", "DTS"},  {"dtsl", "DTS"},  {"mlpa", "TrueHD"}, {"Opus", "Opus"},
    {"fLaC", "FLAC"}, {"samr", "AMR"},  {"twos", "PCM"},  {"sowt", "PCM"},    {"lpcm", "PCM"},
};

void mp4ApplyItem(const std::uint8_t type[4], std::uint32_t wellKnown, const std::uint8_t* payload,
                  std::size_t length, AudioInfo& info) {
  const auto is = [type](const char* code) { return std::memcmp(type, code, 4) == 0; };
  if (is("covr")) {
    if ((wellKnown == 13 || wellKnown == 14) && info.coverBytes.empty()) {
      info.coverBytes.assign(reinterpret_cast<const char*>(payload), length);
      info.coverMime = wellKnown == 13 ? "image/jpeg" : "image/png";
    }
    return;
  }
  if (wellKnown == 13 || wellKnown == 14) return;
  if (is("trkn")) {
    assignIfEmpty(info.track, formatNumberPair(payload, length));
  } else if (is("disk")) {
    assignIfEmpty(info.disc, formatNumberPair(payload, length));
  } else if (is("tmpo")) {
    if (length >= 2 && readBe16(payload) != 0)
      assignIfEmpty(info.bpm, fmt::format("{}", readBe16(payload)));
  } else if (is("aART")) {
    assignIfEmpty(info.albumArtist, utf8OrLatin1Text(payload, length));
  } else if (type[0] == 0xA9) {
    const std::string text = utf8OrLatin1Text(payload, length);
    if (is("\xA9nam"))
      assignIfEmpty(info.title, text);
    else if (is("\xA9"
                "ART"))
      assignIfEmpty(info.artist, text);
    else if (is("\xA9"
                "alb"))
      assignIfEmpty(info.album, text);
    else if (is("\xA9gen"))
      assignIfEmpty(info.genre, text);
    else if (is("\xA9"
                "cmt"))
      assignIfEmpty(info.comment, text);
    else if (is("\xA9"
                "day"))
      assignIfEmpty(info.year, yearOf(text));
  }
}

// The length of an MPEG-4 descriptor: up to four bytes of seven bits, high bit "more".
bool mp4DescriptorLength(const std::uint8_t* p, std::size_t size, std::size_t& pos,
                         std::uint32_t& length) {
  length = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= size) return false;
    const std::uint8_t b = p[pos++];
    length = (length << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return true;
}

// The codecs an "mp4a" sample entry may carry, by the object type of its decoder
// configuration: MPEG-4 audio, the MPEG-2 AAC profiles, MPEG-1 and MPEG-2 layer III (also
// written for layers I and II), and the types registered for other codecs.
struct Mp4ObjectType {
  std::uint8_t type;
  const char* codec;
};

constexpr Mp4ObjectType kMp4ObjectTypes[] = {
    {0x40, "AAC"}, {0x66, "AAC"},  {0x67, "AAC"},    {0x68, "AAC"},
    {0x69, "MP3"}, {0x6B, "MP3"},  {0xA5, "AC-3"},   {0xA6, "E-AC-3"},
    {0xA9, "DTS"}, {0xAD, "Opus"}, {0xDD, "Vorbis"},
};

const char* mp4ObjectTypeCodec(std::uint8_t type) {
  for (const Mp4ObjectType& row : kMp4ObjectTypes)
    if (row.type == type) return row.codec;
  return nullptr;
}

// The object type of the decoder configuration inside an "esds" box's content, and the
// channel configuration of its AudioSpecificConfig; 0 for what cannot be read or names none.
std::uint32_t mp4EsdsChannels(const std::uint8_t* p, std::size_t size, std::uint8_t& objectType) {
  objectType = 0;
  std::size_t pos = 4;  // version and flags
  std::uint32_t length = 0;
  if (pos >= size || p[pos++] != 3 || !mp4DescriptorLength(p, size, pos, length)) return 0;
  if (pos + 3 > size) return 0;
  const std::uint8_t flags = p[pos + 2];
  pos += 3;
  if (flags & 0x80) pos += 2;
  if (flags & 0x40) pos += pos < size ? 1u + p[pos] : 1u;
  if (flags & 0x20) pos += 2;
  if (pos >= size || p[pos++] != 4 || !mp4DescriptorLength(p, size, pos, length)) return 0;
  if (pos >= size) return 0;
  objectType = p[pos];
  pos += 13;
  if (pos >= size || p[pos++] != 5 || !mp4DescriptorLength(p, size, pos, length)) return 0;
  if (length < 2 || pos + 2 > size) return 0;
  // Object type (5 bits, or 6 more after an escape of 31), rate index (4 bits, or an explicit
  // 24-bit rate after 15), then the channel configuration (4 bits).
  std::uint64_t bits = 0;
  int have = 0;
  for (std::size_t i = pos; i < size && i < pos + 7; ++i, have += 8) bits = (bits << 8) | p[i];
  int used = 5;
  if (((bits >> (have - 5)) & 0x1F) == 31) used += 6;
  if (((bits >> (have - used - 4)) & 0x0F) == 15) used += 24;
  used += 4;
  if (used + 4 > have) return 0;
  const std::uint32_t config = static_cast<std::uint32_t>((bits >> (have - used - 4)) & 0x0F);
  if (config >= 1 && config <= 6) return config;
  return config == 7 ? 8 : 0;
}

}  // namespace

std::string formatNumberPair(const std::uint8_t* payload, std::size_t length) {
  if (!payload || length < 4) return {};
  const std::uint16_t number = readBe16(payload + 2);
  if (number == 0) return {};
  if (length >= 6 && readBe16(payload + 4) != 0)
    return fmt::format("{}/{}", number, readBe16(payload + 4));
  return fmt::format("{}", number);
}

void readIlstItems(ProbeReader& reader, std::int64_t start, std::int64_t end, AudioInfo& info) {
  for (BoxHeader item = readBoxHeader(reader, start, end); item.valid;
       item = readBoxHeader(reader, item.next, end)) {
    BoxRange data;
    if (!findBox(reader, {item.dataStart, item.end}, "data", data)) continue;
    if (data.end - data.start <= 8) continue;
    const std::uint8_t* head = reader.read(data.start, 8);
    if (!head) continue;
    const std::uint32_t wellKnown = readBe24(head + 1);
    const std::uint64_t length = static_cast<std::uint64_t>(data.end - data.start - 8);
    const std::uint8_t* payload = reader.read(data.start + 8, length);
    if (!payload) continue;
    mp4ApplyItem(item.type.data(), wellKnown, payload, static_cast<std::size_t>(length), info);
  }
}

void readMp4SampleEntry(ProbeReader& reader, std::int64_t start, std::int64_t end,
                        AudioTrack& track) {
  const BoxHeader entry = readBoxHeader(reader, start, end);
  if (!entry.valid) return;
  track.codec.clear();
  for (const Mp4CodecName& name : kMp4AudioCodecs)
    if (std::memcmp(entry.type.data(), name.type, 4) == 0) {
      track.codec = name.codec;
      break;
    }
  if (track.codec.empty())
    for (std::uint8_t c : entry.type) appendUtf8(track.codec, c);
  if (entry.end - entry.dataStart < 28) return;
  const std::uint8_t* d = reader.read(entry.dataStart, 28);
  if (!d) return;
  track.channels = readBe16(d + 16);
  track.sampleRate = readBe16(d + 24);
  // "mp4a" stands for any stream of MPEG-4 systems; the decoder configuration names the
  // codec. Writers put 2 in the entry's channel field of every AAC stream; the configuration
  // says how many there are.
  if (entry.is("mp4a")) {
    BoxRange esds;
    if (findBox(reader, {entry.dataStart, entry.end}, "esds", esds, 28) &&
        esds.end - esds.start <= 4096)
      if (const std::uint8_t* e =
              reader.read(esds.start, static_cast<std::uint64_t>(esds.end - esds.start))) {
        std::uint8_t objectType = 0;
        const std::uint32_t channels =
            mp4EsdsChannels(e, static_cast<std::size_t>(esds.end - esds.start), objectType);
        if (const char* codec = mp4ObjectTypeCodec(objectType)) track.codec = codec;
        if (channels != 0 && track.codec == "AAC") track.channels = channels;
      }
  }
  if (entry.is("alac")) {
    BoxRange alac;
    if (findBox(reader, {entry.dataStart, entry.end}, "alac", alac, 28) &&
        alac.end - alac.start >= 10)
      if (const std::uint8_t* a = reader.read(alac.start, 10)) track.bitsPerSample = a[9];
  }
}

namespace {

// MPEG audio in MP4 shares one object type among its layers, and writers put 2 in the entry's
// channel field: the first frame's header tells both.
void readMp4MpegAudioFrame(ProbeReader& reader, BoxRange stbl, AudioTrack& track) {
  BoxRange offsets;
  std::uint64_t first = 0;
  if (findBox(reader, stbl, "stco", offsets) && offsets.end - offsets.start >= 12) {
    const std::uint8_t* o = reader.read(offsets.start, 12);
    if (!o || readBe32(o + 4) == 0) return;
    first = readBe32(o + 8);
  } else if (findBox(reader, stbl, "co64", offsets) && offsets.end - offsets.start >= 16) {
    const std::uint8_t* o = reader.read(offsets.start, 16);
    if (!o || readBe32(o + 4) == 0) return;
    first = readBe64(o + 8);
  } else {
    return;
  }
  if (first > static_cast<std::uint64_t>(reader.size())) return;
  const std::uint8_t* frame = reader.read(static_cast<std::int64_t>(first), 4);
  if (!frame) return;
  const MpegFrameHeader h = parseMpegFrameHeader(frame);
  if (!h.valid) return;
  track.codec = h.layerName;
  track.sampleRate = h.sampleRate;
  track.channels = h.mono ? 1 : 2;
}

}  // namespace

AudioInfo readMp4Audio(ProbeReader& reader) {
  AudioInfo info;
  const BoxRange file{0, reader.size()};
  const BoxHeader first = readBoxHeader(reader, 0, file.end);
  if (!first.valid || !first.is("ftyp")) return info;
  BoxRange moov;
  if (!findBox(reader, file, "moov", moov)) return info;
  info.valid = true;

  std::uint64_t movieTimescale = 0;
  BoxRange mvhd;
  if (findBox(reader, moov, "mvhd", mvhd)) {
    const MediaHeader header = readMediaHeader(reader, mvhd.start, mvhd.end);
    movieTimescale = header.timescale;
    if (header.timescale != 0 && header.duration != 0)
      info.durationMs = static_cast<std::uint32_t>(header.duration * 1000 / header.timescale);
  }
  // A fragmented file's header states only the part of the play time in the "moov", often
  // none of it: the fragments hold the rest.
  if (const std::uint32_t fragmented = fragmentedDurationMs(reader, file, moov, movieTimescale))
    info.durationMs = fragmented;

  BoxRange meta, ilst;
  if (descendBoxes(reader, moov, {"udta", "meta"}, meta) && findBox(reader, meta, "ilst", ilst, 4))
    readIlstItems(reader, ilst.start, ilst.end, info);

  BoxRange trak;
  if (findTrackByHandler(reader, moov, "soun", trak)) {
    if (const std::uint32_t edited = editListDurationMs(reader, trak, movieTimescale))
      info.durationMs = edited;
    BoxRange stbl, stsd;
    if (descendBoxes(reader, trak, {"mdia", "minf", "stbl"}, stbl) &&
        findBox(reader, stbl, "stsd", stsd)) {
      readMp4SampleEntry(reader, stsd.start + 8, stsd.end, info.stream);
      if (info.stream.codec == "MP3") readMp4MpegAudioFrame(reader, stbl, info.stream);
    }
  }

  BoxRange mdat;
  if (info.durationMs != 0 && info.stream.bitsPerSample == 0 && findBox(reader, file, "mdat", mdat))
    info.stream.bitrate = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(mdat.end - mdat.start) * 8000 / info.durationMs);
  return info;
}

}  // namespace tsl
