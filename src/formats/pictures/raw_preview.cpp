/*
 * Walks the directories of a TIFF-based raw file and collects the byte ranges that may hold JPEG
 * previews, along with signs of sensor data and the maker's text. The walk starts at the header,
 * reads a directory's entries in full, and then descends into sub-directories, Exif and maker
 * notes, whose layouts depend on the maker. The visited list and the directory count are shared by
 * the whole walk, which bounds it on looping or hostile structures. Positions are absolute in the
 * file, while stored offsets count from the current frame's base. Unreadable numbers come back as
 * 0, which mostly means "absent".
 */
#include "formats/pictures/raw_preview.h"

#include "core/byte_order.h"

#include <cstring>

namespace tsl {

namespace {

constexpr std::uint64_t kRawRangeLimit = std::uint64_t{1} << 48;
constexpr std::size_t kRawMaxRanges = 64;
constexpr int kRawMaxIfds = 64;
constexpr int kRawMaxDepth = 4;
constexpr std::uint32_t kRawMaxEntries = 1000;
constexpr std::size_t kRawMaxSubIfds = 16;
constexpr std::size_t kRawMaxMake = 64;

// Bytes in one value of a TIFF field type, for example 2 for type 3 (SHORT). Unknown types give 0,
// which makes walkIfd skip the entry.
std::uint32_t rawTypeSize(std::uint32_t type) {
  static constexpr std::uint8_t kSizes[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < 14 ? kSizes[type] : 0;
}

}  // namespace

void RawPreview::addRange(std::uint64_t offset, std::uint64_t length) {
  // With both numbers below 2^48, offset + length cannot overflow. Ranges under 4 bytes are
  // dropped too, and none is compared with the file's size here.
  if (offset >= kRawRangeLimit || length < 4 || length >= kRawRangeLimit) return;
  if (previews.size() >= kRawMaxRanges) return;
  previews.push_back({offset, length});
}

bool TiffWalk::readable(std::uint64_t at, std::uint64_t count) const {
  // Comparing at first keeps the subtraction from wrapping, and at + count, which could overflow,
  // is never formed.
  return at <= size && size - at >= count;
}

bool TiffWalk::bytesAre(std::uint64_t at, const char* text, std::size_t count) const {
  return readable(at, count) && std::memcmp(data + at, text, count) == 0;
}

std::uint32_t TiffWalk::read16(const Frame& frame, std::uint64_t at) const {
  if (!readable(at, 2)) return 0;
  return frame.bigEndian ? readBe16(data + at) : readLe16(data + at);
}

std::uint32_t TiffWalk::read32(const Frame& frame, std::uint64_t at) const {
  if (!readable(at, 4)) return 0;
  return frame.bigEndian ? readBe32(data + at) : readLe32(data + at);
}

// True means a header was recognised, even if its directories yield nothing. The visited list and
// count are not reset, so a second run on the same object continues with what the first left of
// the limits.
bool TiffWalk::run(std::uint64_t base) {
  Frame frame{base, false};
  if (bytesAre(base, "MM", 2))
    frame.bigEndian = true;
  else if (!bytesAre(base, "II", 2))
    return false;
  if (!readable(base, 8)) return false;
  // Accepts three other values besides the 42 of standard TIFF.
  const std::uint32_t magic = read16(frame, base + 2);
  if (magic != 42 && magic != 85 && magic != 0x4F52 && magic != 0x5352) return false;
  walkIfd(frame, base + read32(frame, base + 4), 0, IfdKind::Main);
  return true;
}

void TiffWalk::walkIfd(const Frame& frame, std::uint64_t position, int depth, IfdKind kind) {
  if (depth > kRawMaxDepth || ifdCount >= kRawMaxIfds || !readable(position, 2)) return;
  // A position is read once, under the kind that reached it first; this stops a directory that
  // links back to itself or to an ancestor.
  for (std::uint64_t seen : visited)
    if (seen == position) return;
  visited.push_back(position);
  // Counted before the entries are checked, so malformed directories use up the limit as well.
  ++ifdCount;
  const std::uint32_t count = read16(frame, position);
  if (count < 1 || count > kRawMaxEntries) return;

  // Entries are only gathered in the loop and judged after it, because whether a strip is a
  // preview depends on several tags together.
  std::uint32_t compression = 0, photometric = 0;
  std::uint64_t stripOffset = 0, stripBytes = 0;
  bool singleStrip = false;
  std::uint64_t subIfds[kRawMaxSubIfds];
  std::size_t subIfdCount = 0;
  std::uint64_t jpegOffset = 0, jpegLength = 0;
  bool hasExifIfd = false, hasMakerIfd = false;
  std::uint64_t exifIfd = 0, makerIfd = 0;
  std::uint64_t makerNote = 0, makerNoteCount = 0;
  std::uint64_t previewOffset = 0, previewLength = 0;

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = position + 2 + std::uint64_t{12} * i;
    // A directory cut short keeps the entries read so far.
    if (!readable(entry, 12)) break;
    const std::uint32_t tag = read16(frame, entry);
    const std::uint32_t type = read16(frame, entry + 2);
    const std::uint32_t valueCount = read32(frame, entry + 4);
    const std::uint32_t typeSize = rawTypeSize(type);
    if (typeSize == 0) continue;
    const std::uint64_t total = std::uint64_t{valueCount} * typeSize;
    // Values of up to 4 bytes sit inside the entry, longer ones at an offset from the base: two
    // SHORTs are inline, three take 6 bytes elsewhere.
    const std::uint64_t values = total <= 4 ? entry + 8 : frame.base + read32(frame, entry + 8);
    const auto value = [&](std::uint32_t index) -> std::uint32_t {
      if (index >= valueCount) return 0;
      const std::uint64_t at = values + std::uint64_t{index} * typeSize;
      if (typeSize == 1) return readable(at, 1) ? data[at] : 0;
      if (typeSize == 2) return read16(frame, at);
      return read32(frame, at);
    };

    // The standard tag numbers are honoured in these kinds alone, since maker notes give the same
    // numbers meanings of their own.
    if (kind == IfdKind::Main || kind == IfdKind::Exif) {
      switch (tag) {
        case 259:
          compression = value(0);
          break;
        case 262:
          photometric = value(0);
          break;
        case 271:
          // The first main directory that has this tag supplies the make; later ones, such as
          // those of sub-images, cannot append to it.
          if (kind == IfdKind::Main && !makeRead) {
            makeRead = true;
            for (std::uint64_t k = 0; k < valueCount && k < kRawMaxMake; ++k) {
              if (!readable(values + k, 1) || data[values + k] == 0) break;
              make.push_back(static_cast<char>(data[values + k]));
            }
          }
          break;
        case 273:
          stripOffset = value(0);
          // A strip counts as a preview only when it is the sole one, as several need not lie
          // together in the file.
          singleStrip = valueCount == 1;
          break;
        case 279:
          stripBytes = valueCount == 1 ? value(0) : 0;
          break;
        case 330:
          subIfdCount = 0;
          for (std::uint32_t k = 0; k < valueCount && k < kRawMaxSubIfds; ++k)
            subIfds[subIfdCount++] = value(k);
          break;
        case 513:
          jpegOffset = value(0);
          break;
        case 514:
          jpegLength = value(0);
          break;
        case 34665:
          hasExifIfd = true;
          exifIfd = value(0);
          break;
        case 37500:
          // Keeps the position of the note, not a value from it, since its layout is worked out
          // later.
          makerNote = values;
          makerNoteCount = valueCount;
          break;
        case 50706:
          rawEvidence = true;
          break;
        case 46:
          rawEvidence = true;
          // The entry's own data is the preview. values is already absolute, so no base is added,
          // unlike the other ranges.
          preview.addRange(values, valueCount);
          break;
        default:
          break;
      }
    } else if ((kind == IfdKind::NikonMakerNote && tag == 0x0011) ||
               (kind == IfdKind::OlympusMakerNote && tag == 0x2020)) {
      hasMakerIfd = true;
      makerIfd = value(0);
    } else if ((kind == IfdKind::OlympusCameraSettings && tag == 0x0101) ||
               (kind == IfdKind::PentaxMakerNote && tag == 0x0004) ||
               (kind == IfdKind::MinoltaMakerNote && tag == 0x0088)) {
      previewOffset = value(0);
    } else if ((kind == IfdKind::OlympusCameraSettings && tag == 0x0102) ||
               (kind == IfdKind::PentaxMakerNote && tag == 0x0003) ||
               (kind == IfdKind::MinoltaMakerNote && tag == 0x0089)) {
      previewLength = value(0);
    }
  }

  if (compression == 34713 || photometric == 34892 || photometric == 32803) rawEvidence = true;
  if (jpegOffset != 0 && jpegLength != 0) preview.addRange(frame.base + jpegOffset, jpegLength);
  // Compressions 6 and 7 are JPEG, but sensor data can be stored that way too, so the photometric
  // values that count as raw evidence rule the strip out.
  if (singleStrip && stripBytes != 0 && (compression == 6 || compression == 7) &&
      photometric != 32803 && photometric != 34892)
    preview.addRange(frame.base + stripOffset, stripBytes);
  if ((kind == IfdKind::OlympusCameraSettings || kind == IfdKind::PentaxMakerNote ||
       kind == IfdKind::MinoltaMakerNote) &&
      previewOffset != 0 && previewLength != 0) {
    preview.addRange(frame.base + previewOffset, previewLength);
    // The offset may count from the frame's base or from the start of the maker note, so both
    // readings are recorded and one of them may not be a picture.
    if (kind == IfdKind::PentaxMakerNote)
      preview.addRange(pentaxBase + previewOffset, previewLength);
  }
  // Sub-directories are walked as main ones, so they can report previews and lead to further
  // sub-directories.
  for (std::size_t k = 0; k < subIfdCount; ++k)
    walkIfd(frame, frame.base + subIfds[k], depth + 1, IfdKind::Main);
  // Comes after the loop, so a make in this directory is known before any maker note inside Exif
  // is examined.
  if (hasExifIfd) walkIfd(frame, frame.base + exifIfd, depth + 1, IfdKind::Exif);
  if (hasMakerIfd)
    walkIfd(frame, frame.base + makerIfd, depth + 1,
            kind == IfdKind::NikonMakerNote ? IfdKind::Main : IfdKind::OlympusCameraSettings);
  if (makerNoteCount >= 16) readMakerNote(frame, makerNote, depth + 1);
  // The chain of following directories is pursued from the top level only. It stays at depth 0, so
  // the directory count and the visited list end it, not the depth limit.
  if (depth == 0 && kind == IfdKind::Main) {
    const std::uint32_t next = read32(frame, position + 2 + std::uint64_t{12} * count);
    if (next != 0) walkIfd(frame, frame.base + next, 0, IfdKind::Main);
  }
}

void TiffWalk::readMakerNote(const Frame& frame, std::uint64_t m, int depth) {
  if (!readable(m, 16)) return;
  // Takes over the caller's base and replaces the byte order; anything but "MM" reads as
  // little-endian.
  const auto orderAt = [&](std::uint64_t at) {
    Frame own = frame;
    own.bigEndian = bytesAre(at, "MM", 2);
    return own;
  };
  if (bytesAre(m, "Nikon\0", 6)) {
    Frame nikon = orderAt(m + 10);
    // This note carries a TIFF header of its own 10 bytes in, and its offsets count from there.
    // For a note at 1000, the base is 1010 and a stored offset of 8 leads to 1018.
    nikon.base = m + 10;
    if (read16(nikon, m + 12) != 42) return;
    walkIfd(nikon, m + 10 + read32(nikon, m + 14), depth, IfdKind::NikonMakerNote);
  } else if (bytesAre(m, "OLYMPUS\0", 8)) {
    Frame olympus = orderAt(m + 8);
    // Offsets count from the start of the note, and the directory follows the signature and
    // byte-order mark directly.
    olympus.base = m;
    walkIfd(olympus, m + 12, depth, IfdKind::OlympusMakerNote);
  } else if (bytesAre(m, "OM SYSTEM\0\0\0", 12)) {
    Frame olympus = orderAt(m + 12);
    olympus.base = m;
    walkIfd(olympus, m + 16, depth, IfdKind::OlympusMakerNote);
  } else if (bytesAre(m, "OLYMP\0", 6)) {
    // This form has no byte-order mark and keeps the enclosing frame's base and order.
    walkIfd(frame, m + 8, depth, IfdKind::OlympusMakerNote);
  } else if (bytesAre(m, "AOC\0", 4)) {
    // Must be set before the walk, which uses it for the second reading of the preview offset.
    pentaxBase = m;
    walkIfd(orderAt(m + 4), m + 6, depth, IfdKind::PentaxMakerNote);
  } else if (make.starts_with("KONICA MINOLTA") || make.starts_with("Minolta") ||
             make.starts_with("MINOLTA")) {
    // No signature is tested for this maker, so the make read earlier decides, and the directory
    // starts at the note's first byte.
    walkIfd(frame, m, depth, IfdKind::MinoltaMakerNote);
  }
}

std::string makerDisplayName(const std::string& make) {
  static constexpr const char* kMakers[][2] = {
      {"NIKON", "Nikon"},          {"SONY", "Sony"},
      {"PENTAX", "Pentax"},        {"RICOH", "Ricoh"},
      {"SAMSUNG", "Samsung"},      {"OLYMPUS", "Olympus"},
      {"OM DIGITAL", "OM System"}, {"PANASONIC", "Panasonic"},
      {"LEICA", "Leica"},          {"HASSELBLAD", "Hasselblad"},
      {"PHASE ONE", "Phase One"},  {"LEAF", "Leaf"},
      {"EASTMAN KODAK", "Kodak"},  {"KODAK", "Kodak"},
      {"SEIKO EPSON", "Epson"},    {"EPSON", "Epson"},
      {"CANON", "Canon"},          {"FUJIFILM", "Fujifilm"},
      {"SIGMA", "Sigma"},          {"KONICA MINOLTA", "Minolta"},
      {"MINOLTA", "Minolta"},      {"GOOGLE", "Google"},
      {"APPLE", "Apple"},          {"DJI", "DJI"},
  };
  // Matching runs on an upper-case copy, by prefix: "Nikon Corporation" gives "Nikon". The
  // original is kept for makers not in the table.
  std::string upper = make;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const auto& maker : kMakers)
    if (upper.starts_with(maker[0])) return maker[1];
  // An unlisted make keeps its own spelling and loses trailing spaces only.
  const std::size_t last = make.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : make.substr(0, last + 1);
}

}  // namespace tsl
