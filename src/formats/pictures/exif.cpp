/*
 * Finds the Exif block inside a picture held in memory and turns its tags into display text. The
 * signature selects a container reader for JPEG, PNG, TIFF-like, RAF or CR3 data, and each reader
 * walks its container until it reaches embedded TIFF data. The tags parsed from that data are then
 * formatted in one shared place. Unknown or damaged input gives a default ExifInfo, and a stored
 * length is checked against the bytes left before it is used.
 */
#include "formats/pictures/exif.h"

#include "core/byte_order.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tsl {

namespace {

// Subtracting only after at <= length is known keeps the unsigned arithmetic from wrapping. The
// explicit count is needed because some signatures contain zero bytes.
bool exifStartsWith(const std::uint8_t* bytes, std::size_t length, std::size_t at, const char* text,
                    std::size_t count) {
  return at <= length && length - at >= count && std::memcmp(bytes + at, text, count) == 0;
}

wxString exifDegree() { return wxString::FromUTF8("\xC2\xB0"); }

ExifInfo readPngExif(const std::uint8_t* bytes, std::size_t length) {
  if (length < 20) return {};
  // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, its data and
  // a 4-byte checksum, so 12 bytes surround the data.
  std::size_t offset = 8;
  while (offset <= length && length - offset >= 12) {
    const std::uint64_t chunk = readBe32(bytes + offset);
    if (chunk > length - offset - 12) break;
    const std::uint8_t* type = bytes + offset + 4;
    if (hasTag(type, "eXIf")) return exifFromTiff(bytes + offset + 8, chunk);
    // The search ends at the first image data, so the pixels are not walked.
    if (hasTag(type, "IDAT")) break;
    if (offset + chunk + 24 > length) break;
    offset += chunk + 12;
  }
  return {};
}

// The children of one box, each handed to visit(start, size); sizes count the 8-byte header.
template <typename Visit>
void exifWalkBoxes(const std::uint8_t* bytes, std::size_t begin, std::size_t end, Visit visit) {
  std::size_t offset = begin;
  while (offset <= end && end - offset >= 8) {
    const std::size_t size = readBe32(bytes + offset);
    // A size under 8 could not cover its own header, and 0 would keep the loop in place for ever.
    if (size < 8 || size > end - offset) break;
    visit(offset, size);
    offset += size;
  }
}

}  // namespace

ExifInfo readExif(const std::uint8_t* bytes, std::size_t length) {
  // Twelve bytes cover the furthest short signature, the eight bytes at offset 4.
  if (bytes == nullptr || length < 12) return {};
  if (bytes[0] == 0xFF && bytes[1] == 0xD8) return readJpegExif(bytes, length);
  if (exifStartsWith(bytes, length, 0, "\x89PNG\r\n\x1A\n", 8)) return readPngExif(bytes, length);
  // The TIFF byte orders and several raw variants with another magic number all go to the same
  // parser.
  if (exifStartsWith(bytes, length, 0, "II\x2A\0", 4) ||
      exifStartsWith(bytes, length, 0, "MM\0\x2A", 4) ||
      exifStartsWith(bytes, length, 0, "IIU\0", 4) || exifStartsWith(bytes, length, 0, "IIRO", 4) ||
      exifStartsWith(bytes, length, 0, "IIRS", 4) || exifStartsWith(bytes, length, 0, "MMOR", 4))
    return exifFromTiff(bytes, length);
  if (exifStartsWith(bytes, length, 0, "FUJIFILMCCD-RAW ", 16)) return readRafExif(bytes, length);
  if (exifStartsWith(bytes, length, 4, "ftypcrx ", 8)) return readCr3Exif(bytes, length);
  return {};
}

ExifInfo readJpegExif(const std::uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr || length < 6) return {};
  std::size_t offset = 2;
  // offset never exceeds length here, so the subtraction cannot wrap.
  while (length - offset >= 4) {
    if (bytes[offset] != 0xFF) break;
    // A marker may be preceded by any number of 0xFF fill bytes.
    std::size_t code = offset + 1;
    while (code < length && bytes[code] == 0xFF) ++code;
    if (length - code < 3) break;
    const std::uint8_t marker = bytes[code];
    // These markers have no length field, so the walk resumes right after them.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      offset = code + 1;
      if (offset > length) break;
      continue;
    }
    // After the end of the image or the start of scan data there are no more header segments to
    // search.
    if (marker == 0xD9 || marker == 0xDA) break;
    const std::size_t segment = readBe16(bytes + code + 1);
    if (segment < 2 || segment > length - code - 1) break;
    // The segment length counts its own two bytes, and the Exif header takes six more: a length of
    // 100 leaves 92 bytes of TIFF data at code + 9. Other uses of this marker fail the text test
    // and are skipped.
    if (marker == 0xE1 && segment > 7 && exifStartsWith(bytes, length, code + 3, "Exif\0\0", 6))
      return exifFromTiff(bytes + code + 9, segment - 8);
    offset = code + 1 + segment;
  }
  return {};
}

ExifInfo readRafExif(const std::uint8_t* bytes, std::size_t length) {
  // The offset and length of the embedded JPEG occupy bytes 84 to 91.
  if (bytes == nullptr || length <= 91) return {};
  const std::size_t jpeg = readBe32(bytes + 84);
  const std::size_t jpegLength = readBe32(bytes + 88);
  if (jpeg >= length || length - jpeg <= 3) return {};
  if (bytes[jpeg] != 0xFF || bytes[jpeg + 1] != 0xD8) return {};
  // A stored length that runs past the end is cut to the bytes available.
  return readJpegExif(bytes + jpeg, std::min(jpegLength, length - jpeg));
}

ExifInfo readCr3Exif(const std::uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr) return {};
  static constexpr std::uint8_t kCanonUuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                                                  0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
  // Both tag boxes fill the same tags object, so the result is built once, after the walk, if at
  // least one of them parsed.
  ExifTags tags;
  bool accepted = false;
  exifWalkBoxes(bytes, 0, length, [&](std::size_t moov, std::size_t moovSize) {
    if (!hasTag(bytes + moov + 4, "moov") || moovSize < 16) return;
    exifWalkBoxes(bytes, moov + 8, moov + moovSize, [&](std::size_t uuid, std::size_t uuidSize) {
      if (!hasTag(bytes + uuid + 4, "uuid") || uuidSize <= 23) return;
      if (std::memcmp(bytes + uuid + 8, kCanonUuid, 16) != 0) return;
      // The children start after the 8-byte header and the 16-byte identifier.
      exifWalkBoxes(bytes, uuid + 24, uuid + uuidSize, [&](std::size_t box, std::size_t boxSize) {
        if (hasTag(bytes + box + 4, "CMT1") || hasTag(bytes + box + 4, "CMT2"))
          accepted |= parseTiffTags(bytes + box + 8, boxSize - 8, tags);
      });
    });
  });
  return accepted ? buildExifInfo(tags) : ExifInfo{};
}

ExifInfo exifFromTiff(const std::uint8_t* bytes, std::size_t length) {
  ExifTags tags;
  if (!parseTiffTags(bytes, length, tags)) return {};
  return buildExifInfo(tags);
}

ExifInfo buildExifInfo(const ExifTags& tags) {
  ExifInfo info;
  info.valid = true;
  // Values outside 1 to 8 become 0, which describeExifOrientation turns into empty text.
  info.orientation = tags.orientation >= 1 && tags.orientation <= 8
                         ? static_cast<std::uint32_t>(tags.orientation)
                         : 0;

  if (tags.model.empty()) {
    info.camera = tags.make;
  } else if (tags.make.empty()) {
    info.camera = tags.model;
  } else {
    // Avoids repeating the maker: "Foo Corp" with model "FOO 10" gives "FOO 10", while model "X10"
    // gives "Foo Corp X10". The comparison ignores case.
    const wxString word = tags.make.BeforeFirst(' ');
    if (!word.empty() && tags.model.Upper().StartsWith(word.Upper()))
      info.camera = tags.model;
    else
      info.camera = tags.make + " " + tags.model;
  }
  info.lens = tags.lensModel;
  info.copyright = tags.copyright;

  wxString taken = tags.dateTimeOriginal.empty() ? tags.dateTime : tags.dateTimeOriginal;
  // Changes the two date colons to hyphens and leaves those of the time. Text of another shape
  // passes through unchanged.
  if (taken.length() >= 19 && taken[4] == ':' && taken[7] == ':') {
    taken[4] = '-';
    taken[7] = '-';
  }
  info.taken = taken;

  wxString exposure;
  const auto addPart = [&exposure](const wxString& part) {
    if (part.empty()) return;
    if (!exposure.empty()) exposure += ", ";
    exposure += part;
  };
  if (tags.hasExposureTime && tags.exposureTime > 0) {
    const double t = tags.exposureTime;
    if (t >= 1) {
      addPart(formatDecimal(t, 1) + " s");
    } else {
      // Short times become a fraction: 0.004 gives "1/250 s". The upper limit drops absurdly small
      // times and keeps the cast within range.
      const double v = std::round(1 / t);
      if (v >= 1 && v <= 1000000)
        addPart(wxString::FromUTF8(fmt::format("1/{} s", static_cast<long>(v))));
    }
  }
  if (tags.hasFNumber && tags.fNumber > 0) addPart("f/" + formatDecimal(tags.fNumber, 1));
  if (tags.iso > 0) addPart(wxString::FromUTF8(fmt::format("ISO {}", tags.iso)));
  if (tags.hasExposureBias && std::fabs(tags.exposureBias) >= 0.005)
    addPart((tags.exposureBias > 0 ? "+" : "") + formatDecimal(tags.exposureBias, 2) + " EV");
  info.exposure = exposure;

  if (tags.hasFocalLength && tags.focalLengthMm > 0) {
    info.focalLength = formatDecimal(tags.focalLengthMm, 1) + " mm";
    // The equivalent is added only when it differs by at least 1 mm, so a full-frame picture does
    // not show the same length twice.
    if (tags.focalLength35mm > 0 && std::fabs(tags.focalLength35mm - tags.focalLengthMm) >= 1)
      info.focalLength +=
          wxString::FromUTF8(fmt::format(" ({} mm equivalent)", tags.focalLength35mm));
  }
  // A negative value leaves the text empty, as does bit 0x20, which in Exif means that the camera
  // has no flash. Bit 0 tells whether it fired.
  if (tags.flash >= 0 && (tags.flash & 0x20) == 0)
    info.flash = (tags.flash & 1) != 0 ? "fired" : "did not fire";
  if (!tags.latitudeText.empty() && !tags.longitudeText.empty())
    info.location = tags.latitudeText + ", " + tags.longitudeText;
  return info;
}

// Gives empty text for 1, the normal orientation, and for unknown values.
wxString describeExifOrientation(std::uint32_t orientation) {
  switch (orientation) {
    case 2:
      return "mirrored left to right";
    case 3:
      return "rotated 180" + exifDegree();
    case 4:
      return "mirrored top to bottom";
    case 5:
      return "rotated 90" + exifDegree() + " clockwise and mirrored";
    case 6:
      return "rotated 90" + exifDegree() + " clockwise";
    case 7:
      return "rotated 90" + exifDegree() + " anticlockwise and mirrored";
    case 8:
      return "rotated 90" + exifDegree() + " anticlockwise";
    default:
      return {};
  }
}

}  // namespace tsl
