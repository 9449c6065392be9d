/*
 * Walks a TIFF directory tree in memory and gathers the camera values it recognises into ExifTags.
 * parseTiffTags settles the byte order and the start of the first directory, then walkIfd reads
 * its entries and recurses into the directories they point to. readTiffEntry does the bounds
 * checking: an entry marked valid has all its value bytes inside the block, and tiffNumber and
 * tiffText read on that promise. One TiffView is passed by reference through the recursion, so its
 * entry budget is shared by the whole walk. GPS texts need two entries each and are built after
 * the main pass over a directory.
 */
#include "formats/pictures/tiff_tags.h"

#include "core/format_size.h"
#include "core/byte_order.h"

#include <cmath>
#include <limits>

namespace tsl {

namespace {

// Bytes per value, indexed by the type number of an entry. Slot 0 is a filler, since types start
// at 1.
constexpr std::uint8_t kTiffTypeSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

std::uint16_t tiffRead16(const TiffView& view, std::size_t at) {
  return view.bigEndian ? readBe16(view.bytes + at) : readLe16(view.bytes + at);
}
std::uint32_t tiffRead32(const TiffView& view, std::size_t at) {
  return view.bigEndian ? readBe32(view.bytes + at) : readLe32(view.bytes + at);
}

bool tiffHas(const TiffView& view, std::size_t at, std::size_t count) {
  // Comparing with the room left, instead of adding at and count, cannot overflow however large
  // the offset from the file is.
  return at <= view.length && view.length - at >= count;
}

// A number from a file may be anything a double holds; converting one outside int32 is
// undefined, so it is clamped first.
std::int32_t tiffTruncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

// True means only that the header was accepted; tags may still be unchanged if no known entry was
// readable. Values already in tags stay unless an entry replaces them, so several blocks can be
// merged into one ExifTags.
bool parseTiffTags(const std::uint8_t* bytes, std::size_t length, ExifTags& tags) {
  if (bytes == nullptr || length < 8) return false;
  TiffView view{bytes, length, false};
  if (bytes[0] == 'I' && bytes[1] == 'I')
    view.bigEndian = false;
  else if (bytes[0] == 'M' && bytes[1] == 'M')
    view.bigEndian = true;
  else
    return false;
  const std::uint16_t magic = tiffRead16(view, 2);
  if (magic != 42 && magic != 0x55 && magic != 0x4F52 && magic != 0x5352) return false;
  const std::uint32_t ifd0 = tiffRead32(view, 4);
  // The first directory cannot overlap the 8-byte header and needs room for its 2-byte entry
  // count. The middle test must come before the subtraction, which would otherwise wrap.
  if (ifd0 < 8 || ifd0 > length || length - ifd0 < 2) return false;
  walkIfd(view, ifd0, 0, tags);
  return true;
}

// An entry takes 12 bytes: tag, type, count, then 4 bytes that hold either the value or its
// offset. An early return leaves valid false although tag, type and count may be filled in, so
// callers must test valid first.
TiffEntry readTiffEntry(const TiffView& view, std::size_t offset) {
  TiffEntry entry;
  if (!tiffHas(view, offset, 12)) return entry;
  entry.tag = tiffRead16(view, offset);
  entry.type = tiffRead16(view, offset + 2);
  entry.count = tiffRead32(view, offset + 4);
  if (entry.type < 1 || entry.type > 12 || entry.count == 0) return entry;
  // The product needs 64 bits: a count of 0x20000000 with 8-byte values makes exactly 2^32, which
  // 32 bits would turn into 0 and let through.
  const std::uint64_t total = std::uint64_t{entry.count} * kTiffTypeSizes[entry.type];
  if (total >= (std::uint64_t{1} << 32)) return entry;
  // Values of up to 4 bytes sit in the entry itself: two of type 3 take 4 bytes and are read at
  // offset + 8. A single type 5 value takes 8, so the field holds its position in the block.
  entry.valueOffset = total <= 4 ? offset + 8 : tiffRead32(view, offset + 8);
  entry.valid = tiffHas(view, entry.valueOffset, static_cast<std::size_t>(total));
  return entry;
}

// Reads the value at index as a double, or gives ok = false for a bad entry, an index past the
// count, a text or a floating-point type. A valid entry and index < count together keep every read
// below inside the block.
TiffNumber tiffNumber(const TiffView& view, const TiffEntry& entry, std::uint32_t index) {
  if (!entry.valid || index >= entry.count) return {};
  if (entry.type == 2 || entry.type == 11 || entry.type == 12) return {};
  const std::size_t at = entry.valueOffset + std::size_t{index} * kTiffTypeSizes[entry.type];
  const std::uint8_t* p = view.bytes + at;
  switch (entry.type) {
    case 1:
    case 7:
      return {true, static_cast<double>(p[0])};
    case 6:
      return {true, static_cast<double>(static_cast<std::int8_t>(p[0]))};
    case 3:
      return {true, static_cast<double>(tiffRead16(view, at))};
    case 8:
      return {true, static_cast<double>(static_cast<std::int16_t>(tiffRead16(view, at)))};
    case 4:
      return {true, static_cast<double>(tiffRead32(view, at))};
    case 9:
      // Going through the signed type of the same width restores the sign: 0xFFFFFFFF becomes -1,
      // not 4,294,967,295.
      return {true, static_cast<double>(static_cast<std::int32_t>(tiffRead32(view, at)))};
    case 5: {
      const std::uint32_t numerator = tiffRead32(view, at);
      const std::uint32_t denominator = tiffRead32(view, at + 4);
      // A fraction over zero counts as absent, so no infinity or NaN reaches the tags. Otherwise 1
      // over 125 gives 0.008.
      if (denominator == 0) return {};
      return {true, static_cast<double>(numerator) / static_cast<double>(denominator)};
    }
    case 10: {
      const auto numerator = static_cast<std::int32_t>(tiffRead32(view, at));
      const auto denominator = static_cast<std::int32_t>(tiffRead32(view, at + 4));
      if (denominator == 0) return {};
      return {true, static_cast<double>(numerator) / static_cast<double>(denominator)};
    }
    default:
      return {};
  }
}

// The text ends at the first zero byte or at the entry's count, so a missing terminator does not
// carry the read past the value.
wxString tiffText(const TiffView& view, const TiffEntry& entry) {
  if (!entry.valid || entry.type != 2) return {};
  const auto* start = reinterpret_cast<const char*>(view.bytes + entry.valueOffset);
  std::size_t size = 0;
  while (size < entry.count && start[size] != '\0') ++size;
  wxString text = wxString::FromUTF8(start, size);
  // An empty result from non-empty bytes means that they were not valid UTF-8. They are then read
  // as Latin-1, where each byte stands for a character.
  if (text.empty() && size != 0) text = wxString(start, wxConvISO8859_1, size);
  text.Trim(true).Trim(false);
  return text;
}

// Degrees are required, while missing minutes or seconds count as 0. 48, 51 and 30 with the
// reference N give 48 + 0.85 + 0.00833, shown as 48.85833° N.
wxString gpsCoordinateText(const TiffView& view, const TiffEntry& coordinate,
                           const TiffEntry& reference) {
  const TiffNumber degrees = tiffNumber(view, coordinate, 0);
  if (!degrees.ok) return {};
  const TiffNumber minutes = tiffNumber(view, coordinate, 1);
  const TiffNumber seconds = tiffNumber(view, coordinate, 2);
  const wxString letter = tiffText(view, reference).Upper();
  // Without a single compass letter the hemisphere is unknown, so no text is given at all.
  if (letter.length() != 1 || wxString("NSEW").Find(letter[0]) == wxNOT_FOUND) return {};
  const double value = degrees.value + (minutes.ok ? minutes.value : 0) / 60 +
                       (seconds.ok ? seconds.value : 0) / 3600;
  return formatDecimal(value, 5) + wxString::FromUTF8("\xC2\xB0") + " " + letter;
}

wxString formatDecimal(double value, int decimals) {
  wxString text = wxString::FromCDouble(value, decimals);
  // Zeros are dropped only behind a decimal point, so 2.50000 becomes 2.5 and 3.00000 becomes 3,
  // but 100 printed with no decimals keeps its zeros. FromCDouble writes '.' in every locale, so
  // the local decimal point goes in last.
  if (text.Find('.') != wxNOT_FOUND) {
    while (text.EndsWith("0")) text.RemoveLast();
    if (text.EndsWith(".")) text.RemoveLast();
  }
  const wchar_t point = decimalPoint();
  if (point != L'.') text.Replace(".", wxString(point));
  return text;
}

void walkIfd(TiffView& view, std::size_t offset, int depth, ExifTags& tags) {
  // IFD0 is depth 0, so two further levels are read. The limit also ends a chain of directories
  // that point back at themselves.
  if (depth >= 3 || !tiffHas(view, offset, 2)) return;
  const std::uint16_t count = tiffRead16(view, offset);
  if (count == 0) return;
  bool holdsGps = false;
  for (std::uint32_t k = 0; k < count; ++k) {
    // Once the budget is spent the walk stops, and the directory being read does not reach its GPS
    // step either.
    if (view.entriesLeft == 0) return;
    --view.entriesLeft;
    const TiffEntry entry = readTiffEntry(view, offset + 2 + std::size_t{12} * k);
    if (!entry.valid) continue;
    const TiffNumber first = tiffNumber(view, entry, 0);
    switch (entry.tag) {
      case 0x010F:
        tags.make = tiffText(view, entry);
        break;
      case 0x0110:
        tags.model = tiffText(view, entry);
        break;
      case 0x0132:
        tags.dateTime = tiffText(view, entry);
        break;
      case 0x8298:
        tags.copyright = tiffText(view, entry);
        break;
      case 0x9003:
        tags.dateTimeOriginal = tiffText(view, entry);
        break;
      case 0xA434:
        tags.lensModel = tiffText(view, entry);
        break;
      case 0x0112:
        if (first.ok) tags.orientation = tiffTruncate(first.value);
        break;
      case 0x829A:
        // The flag follows the latest entry with this tag: an unreadable duplicate clears it
        // although the earlier number stays, so the number is meaningful only when the flag is
        // set.
        tags.hasExposureTime = first.ok;
        if (first.ok) tags.exposureTime = first.value;
        break;
      case 0x829D:
        tags.hasFNumber = first.ok;
        if (first.ok) tags.fNumber = first.value;
        break;
      case 0x9204:
        tags.hasExposureBias = first.ok;
        if (first.ok) tags.exposureBias = first.value;
        break;
      case 0x920A:
        tags.hasFocalLength = first.ok;
        if (first.ok) tags.focalLengthMm = first.value;
        break;
      case 0x8827:
      case 0x8832:
        // Two tags can supply this value, and the first non-zero one met is kept.
        if (tags.iso == 0 && first.ok) tags.iso = tiffTruncate(first.value);
        break;
      case 0x9209:
        if (first.ok) tags.flash = tiffTruncate(first.value);
        break;
      case 0xA405:
        if (first.ok) tags.focalLength35mm = tiffTruncate(first.value);
        break;
      case 0x8769:
      case 0x8825:
        // The pointer was read as a double and may come from a signed or fractional type, so it is
        // brought within 32 bits before the cast. walkIfd checks it against the block itself.
        if (first.ok && first.value > 0 && first.value < 4294967296.0)
          walkIfd(view, static_cast<std::size_t>(first.value), depth + 1, tags);
        break;
      case 0x0002:
      case 0x0004:
        holdsGps = true;
        break;
      default:
        break;
    }
  }
  if (!holdsGps) return;
  // A coordinate and its reference letter are separate entries, so tags 1 to 4 are collected by
  // number before being paired: 2 with 1, 4 with 3. Slot 0 is unused, and of duplicates the last
  // valid one counts.
  TiffEntry gps[5];
  for (std::uint32_t k = 0; k < count; ++k) {
    const TiffEntry entry = readTiffEntry(view, offset + 2 + std::size_t{12} * k);
    if (entry.valid && entry.tag >= 1 && entry.tag <= 4) gps[entry.tag] = entry;
  }
  if (gps[2].valid && gps[1].valid) tags.latitudeText = gpsCoordinateText(view, gps[2], gps[1]);
  if (gps[4].valid && gps[3].valid) tags.longitudeText = gpsCoordinateText(view, gps[4], gps[3]);
}

}  // namespace tsl
