/*
 * Reads the EBML element tree of a Matroska or WebM file into a MediaInfo. readEbmlElement decodes
 * one header and clamps its content to the parent, mkvWalk steps through siblings with it, and the
 * nested callbacks in probeMatroska pick out the elements wanted. Each track entry is first
 * gathered into an MkvTrack and then merged into the record, so the merge does not depend on where
 * the track type stands among the children. Play time and bitrate are worked out after the walk,
 * when both the duration and its scale are known.
 */
#include "formats/media/matroska.h"

#include <bit>
#include <cstring>
#include <functional>

namespace tsl {

namespace {

// IDs are written with their length-marker bits, the form readEbmlElement returns, so they compare
// directly.
constexpr std::uint64_t kEbmlHeader = 0x1A45DFA3;
constexpr std::uint64_t kDocType = 0x4282;
constexpr std::uint64_t kSegment = 0x18538067;
constexpr std::uint64_t kChapters = 0x1043A770;
constexpr std::uint64_t kEditionEntry = 0x45B9;
constexpr std::uint64_t kChapterAtom = 0xB6;
constexpr std::uint64_t kInfo = 0x1549A966;
constexpr std::uint64_t kDuration = 0x4489;
constexpr std::uint64_t kTitle = 0x7BA9;
constexpr std::uint64_t kTimestampScale = 0x2AD7B1;
constexpr std::uint64_t kTracks = 0x1654AE6B;
constexpr std::uint64_t kTrackEntry = 0xAE;
constexpr std::uint64_t kTrackType = 0x83;
constexpr std::uint64_t kCodecId = 0x86;
constexpr std::uint64_t kName = 0x536E;
constexpr std::uint64_t kLanguage = 0x22B59C;
constexpr std::uint64_t kLanguageBcp47 = 0x22B59D;
constexpr std::uint64_t kDefaultDuration = 0x23E383;
constexpr std::uint64_t kVideo = 0xE0;
constexpr std::uint64_t kPixelWidth = 0xB0;
constexpr std::uint64_t kPixelHeight = 0xBA;
constexpr std::uint64_t kFrameRate = 0x2383E3;
constexpr std::uint64_t kAudio = 0xE1;
constexpr std::uint64_t kSamplingFrequency = 0xB5;
constexpr std::uint64_t kChannels = 0x9F;
constexpr std::uint64_t kCluster = 0x1F43B675;

struct MkvCodec {
  const char* prefix;
  const char* name;
};

// Entries match as prefixes, so "A_AAC" also covers "A_AAC/MPEG4/LC". The first match wins, so a
// longer prefix must stand before a shorter one that begins it.
constexpr MkvCodec kMkvCodecs[] = {
    {"V_MPEG4/ISO/AVC", "H.264"},
    {"V_MPEGH/ISO/HEVC", "HEVC"},
    {"V_MPEG4/ISO/ASP", "MPEG-4"},
    {"V_MPEG4/MS/V3", "MPEG-4"},
    {"V_MPEG1", "MPEG-1"},
    {"V_MPEG2", "MPEG-2"},
    {"V_AV1", "AV1"},
    {"V_VP9", "VP9"},
    {"V_VP8", "VP8"},
    {"V_THEORA", "Theora"},
    {"V_PRORES", "ProRes"},
    {"A_AAC", "AAC"},
    {"A_AC3", "AC-3"},
    {"A_EAC3", "E-AC-3"},
    {"A_TRUEHD", "TrueHD"},
    {"A_DTS", "DTS"},
    {"A_MPEG/L3", "MP3"},
    {"A_MPEG/L2", "MP2"},
    {"A_FLAC", "FLAC"},
    {"A_OPUS", "Opus"},
    {"A_VORBIS", "Vorbis"},
    {"A_PCM", "PCM"},
    {"A_ALAC", "ALAC"},
};

std::string mkvCodecName(const std::string& id) {
  for (const MkvCodec& codec : kMkvCodecs)
    if (id.rfind(codec.prefix, 0) == 0) return codec.name;
  // An unlisted codec shows its own ID without the kind marker: "V_UNCOMPRESSED" becomes
  // "UNCOMPRESSED".
  if (id.rfind("V_", 0) == 0 || id.rfind("A_", 0) == 0) return id.substr(2);
  return id;
}

std::uint64_t mkvUnsigned(ProbeReader& reader, const EbmlElement& e) {
  const std::int64_t length = e.dataEnd - e.dataStart;
  // Eight bytes are the most the result can hold. An empty, longer or unreadable element gives 0,
  // which callers cannot tell from a stored zero.
  if (length < 1 || length > 8) return 0;
  const std::uint8_t* p = reader.read(e.dataStart, static_cast<std::uint64_t>(length));
  if (!p) return 0;
  std::uint64_t value = 0;
  for (std::int64_t i = 0; i < length; ++i) value = (value << 8) | p[i];
  return value;
}

double mkvFloat(ProbeReader& reader, const EbmlElement& e) {
  const std::int64_t length = e.dataEnd - e.dataStart;
  // Only the 4- and 8-byte forms are decoded, and any other length counts as 0. The bits are first
  // assembled as a big-endian integer, which makes the casts below independent of the machine's
  // byte order.
  if (length != 4 && length != 8) return 0;
  const std::uint64_t bits = mkvUnsigned(reader, e);
  if (length == 4) return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
  return std::bit_cast<double>(bits);
}

std::string mkvString(ProbeReader& reader, const EbmlElement& e) {
  const std::int64_t length = e.dataEnd - e.dataStart;
  // The cap bounds how much a single text can make the reader fetch; a longer text is dropped
  // whole, not cut.
  if (length < 1 || length > 4096) return {};
  const std::uint8_t* p = reader.read(e.dataStart, static_cast<std::uint64_t>(length));
  return p ? utf8OrLatin1Text(p, static_cast<std::size_t>(length)) : std::string();
}

// Calls visit for each child in [start, end); stops at an invalid element, at one that does
// not move forward, or when visit returns false.
void mkvWalk(ProbeReader& reader, std::int64_t start, std::int64_t end,
             const std::function<bool(const EbmlElement&)>& visit) {
  std::int64_t offset = start;
  while (offset < end) {
    const EbmlElement e = readEbmlElement(reader, offset, end);
    if (!e.valid || e.next <= offset) return;
    if (!visit(e)) return;
    offset = e.next;
  }
}

struct MkvTrack {
  std::uint64_t type = 0;
  std::uint64_t defaultDuration = 0;
  std::string codec;
  std::string name;
  std::string language;
  bool languageSeen = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double frameRate = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t channels = 0;
};

MkvTrack mkvReadTrack(ProbeReader& reader, const EbmlElement& entry) {
  MkvTrack track;
  mkvWalk(reader, entry.dataStart, entry.dataEnd, [&](const EbmlElement& e) {
    switch (e.id) {
      case kTrackType:
        track.type = mkvUnsigned(reader, e);
        break;
      case kDefaultDuration:
        track.defaultDuration = mkvUnsigned(reader, e);
        break;
      case kCodecId:
        track.codec = mkvCodecName(mkvString(reader, e));
        break;
      case kName:
        track.name = mkvString(reader, e);
        break;
      case kLanguage:
      case kLanguageBcp47:
        // The first language element of either kind wins. The flag, not an empty string, records
        // it, so an element with empty text also blocks later ones.
        if (!track.languageSeen) {
          track.language = mkvString(reader, e);
          track.languageSeen = true;
        }
        break;
      case kVideo:
        mkvWalk(reader, e.dataStart, e.dataEnd, [&](const EbmlElement& v) {
          if (v.id == kPixelWidth)
            track.width = static_cast<std::uint32_t>(mkvUnsigned(reader, v));
          else if (v.id == kPixelHeight)
            track.height = static_cast<std::uint32_t>(mkvUnsigned(reader, v));
          else if (v.id == kFrameRate)
            track.frameRate = mkvFloat(reader, v);
          return true;
        });
        break;
      case kAudio:
        mkvWalk(reader, e.dataStart, e.dataEnd, [&](const EbmlElement& a) {
          if (a.id == kSamplingFrequency) {
            // Adding one half makes the cast round to nearest: 47999.6 becomes 48000.1 and then
            // 48000.
            const double rate = mkvFloat(reader, a) + 0.5;
            // A hostile rate must not become an out-of-range conversion.
            track.sampleRate =
                rate >= 0 && rate < 4'294'967'296.0 ? static_cast<std::uint32_t>(rate) : 0;
          } else if (a.id == kChannels) {
            track.channels = static_cast<std::uint32_t>(mkvUnsigned(reader, a));
          }
          return true;
        });
        break;
      default:
        break;
    }
    return true;
  });
  return track;
}

void mkvApplyTrack(const MkvTrack& track, MediaInfo& info) {
  if (track.type == 17) {
    ++info.subtitleCount;
    info.subtitles.push_back({track.language, track.name});
  } else if (track.type == 2) {
    ++info.audioTrackCount;
    info.audioTracks.push_back({track.language, track.name});
    // The first audio track fills the stream fields. If it gave neither codec nor sample rate, the
    // test still holds for the next track, which can fill them instead.
    if (info.audio.codec.empty() && info.audio.sampleRate == 0) {
      info.audio.codec = track.codec;
      info.audio.sampleRate = track.sampleRate;
      info.audio.channels = track.channels;
    }
  } else if (track.type == 1) {
    if (info.video.codec.empty() && info.video.width == 0) {
      info.video.codec = track.codec;
      info.video.width = static_cast<std::int32_t>(track.width);
      info.video.height = static_cast<std::int32_t>(track.height);
      info.video.fps = track.frameRate;
      // The default duration is nanoseconds per frame, so 41,708,333 gives 23.976 fps; it serves
      // only when no frame rate was stored.
      if (track.frameRate == 0 && track.defaultDuration != 0)
        info.video.fps = 1'000'000'000.0 / static_cast<double>(track.defaultDuration);
    }
  }
}

}  // namespace

EbmlElement readEbmlElement(ProbeReader& reader, std::int64_t offset, std::int64_t parentEnd) {
  EbmlElement e;
  if (offset < 0 || offset >= parentEnd) return e;
  const std::uint8_t* first = reader.read(offset, 1);
  // A zero first byte has no marker bit within it. Rejecting it keeps the length below in the
  // range 1 to 8.
  if (!first || *first == 0) return e;
  // The leading zero bits give the count of extra bytes: 0x1A is 00011010, three zeros, so the ID
  // takes four bytes.
  const int idLength = std::countl_zero(*first) + 1;
  if (offset + idLength > parentEnd) return e;
  const std::uint8_t* idBytes = reader.read(offset, static_cast<std::uint64_t>(idLength));
  if (!idBytes) return e;
  std::uint64_t id = 0;
  for (int i = 0; i < idLength; ++i) id = (id << 8) | idBytes[i];

  const std::int64_t sizeAt = offset + idLength;
  const std::uint8_t* sizeFirst = reader.read(sizeAt, 1);
  if (!sizeFirst || *sizeFirst == 0 || sizeAt >= parentEnd) return e;
  const int sizeLength = std::countl_zero(*sizeFirst) + 1;
  if (sizeAt + sizeLength > parentEnd) return e;
  const std::uint8_t* sizeBytes = reader.read(sizeAt, static_cast<std::uint64_t>(sizeLength));
  if (!sizeBytes) return e;
  // Unlike the ID, the size drops its marker bit: bytes 0x40 0x02 have length 2, the mask 0x3F
  // leaves 0, and the result is 2.
  std::uint64_t size = sizeBytes[0] & (0xFFu >> sizeLength);
  for (int i = 1; i < sizeLength; ++i) size = (size << 8) | sizeBytes[i];
  // A size with its value bits all set means unknown length; in one byte that is 0xFF, or 127
  // without the marker.
  const std::uint64_t allOnes = (std::uint64_t{1} << (7 * sizeLength)) - 1;

  e.id = id;
  e.dataStart = sizeAt + sizeLength;
  if (e.dataStart > parentEnd) return e;
  e.valid = true;
  // An element of unknown length, or one that claims more than its parent has left, runs to the
  // parent's end, so no child reaches past its parent. The check above keeps the subtraction from
  // going negative before the cast.
  if (size == allOnes || size > static_cast<std::uint64_t>(parentEnd - e.dataStart))
    e.dataEnd = parentEnd;
  else
    e.dataEnd = e.dataStart + static_cast<std::int64_t>(size);
  e.next = e.dataEnd;
  return e;
}

MediaInfo probeMatroska(ProbeReader& reader) {
  MediaInfo info;
  const std::int64_t fileEnd = reader.size();
  const EbmlElement header = readEbmlElement(reader, 0, fileEnd);
  if (!header.valid || header.id != kEbmlHeader) return info;
  info.format = "Matroska";
  mkvWalk(reader, header.dataStart, header.dataEnd, [&](const EbmlElement& e) {
    if (e.id == kDocType && mkvString(reader, e) == "webm") info.format = "WebM";
    return true;
  });

  EbmlElement segment;
  mkvWalk(reader, header.next, fileEnd, [&](const EbmlElement& e) {
    if (e.id != kSegment) return true;
    segment = e;
    return false;
  });
  if (!segment.valid) return info;

  double duration = 0;
  // The scale is nanoseconds per tick; this default, one millisecond, stays when the file gives
  // none or 0.
  std::uint64_t scale = 1'000'000;
  mkvWalk(reader, segment.dataStart, segment.dataEnd, [&](const EbmlElement& e) {
    switch (e.id) {
      case kChapters: {
        // Only the first edition's direct chapter atoms are counted; nested atoms are skipped over
        // with their parent.
        EbmlElement edition;
        mkvWalk(reader, e.dataStart, e.dataEnd, [&](const EbmlElement& c) {
          if (c.id != kEditionEntry) return true;
          edition = c;
          return false;
        });
        int count = 0;
        if (edition.valid)
          mkvWalk(reader, edition.dataStart, edition.dataEnd, [&](const EbmlElement& a) {
            if (a.id == kChapterAtom) ++count;
            return true;
          });
        info.chapterCount = count;
        break;
      }
      case kInfo:
        mkvWalk(reader, e.dataStart, e.dataEnd, [&](const EbmlElement& i) {
          if (i.id == kDuration) {
            duration = mkvFloat(reader, i);
          } else if (i.id == kTitle) {
            info.title = mkvString(reader, i);
          } else if (i.id == kTimestampScale) {
            if (const std::uint64_t s = mkvUnsigned(reader, i)) scale = s;
          }
          return true;
        });
        break;
      case kTracks:
        mkvWalk(reader, e.dataStart, e.dataEnd, [&](const EbmlElement& t) {
          if (t.id == kTrackEntry) mkvApplyTrack(mkvReadTrack(reader, t), info);
          return true;
        });
        break;
      case kCluster:
        // Ends the outer walk, so headers stored after the first cluster add nothing to the
        // record.
        return false;
      default:
        break;
    }
    return true;
  });

  if (duration > 0) {
    // Ticks times scale are nanoseconds: 5000 ticks at 1,000,000 give 5000 ms. A result that does
    // not fit 32 bits becomes 0, which also leaves the bitrate unset.
    const double ms = duration * static_cast<double>(scale) / 1'000'000.0;
    info.durationMs = ms < 4'294'967'296.0 ? static_cast<std::uint32_t>(ms) : 0;
  }
  if (info.durationMs != 0)
    info.bitrate =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(fileEnd) * 8000 / info.durationMs);
  // A file with sound alone keeps its fields filled but is not marked found.
  info.found = info.video.width != 0 || !info.video.codec.empty();
  return info;
}

}  // namespace tsl
