// Reading the TIFF block that holds a picture's camera facts (EXIF): the header, IFD0 and the
// Exif and GPS directories it points to, gathered into the few values the picture information
// shows. Works on bytes the caller owns; nothing is read from disk.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

namespace tsl {

// The block being read. Offsets inside it are counted from its first byte.
struct TiffView {
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  bool bigEndian = false;
  // Directories may point back at each other, and each may hold tens of thousands of entries:
  // the depth limit alone would still let a crafted block demand billions of entry reads.
  // Every entry read spends one unit; a real camera block needs a few hundred.
  std::size_t entriesLeft = 200000;
};

// One directory entry as read.
struct TiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::size_t valueOffset = 0;  // first value byte, from the start of the block
  bool valid = false;
};

// The values gathered from one or more TIFF blocks. Texts empty and numbers 0 when absent.
struct ExifTags {
  std::int32_t orientation = 0;
  wxString make;
  wxString model;
  wxString lensModel;
  wxString dateTimeOriginal;
  wxString dateTime;
  wxString copyright;
  bool hasExposureTime = false;
  double exposureTime = 0;  // seconds
  bool hasFNumber = false;
  double fNumber = 0;
  bool hasExposureBias = false;
  double exposureBias = 0;  // EV
  bool hasFocalLength = false;
  double focalLengthMm = 0;
  std::int32_t iso = 0;
  std::int32_t focalLength35mm = 0;
  std::int32_t flash = -1;
  wxString latitudeText;
  wxString longitudeText;
};

// Checks the header and walks IFD0 into tags; false (tags untouched) when the header is refused.
bool parseTiffTags(const std::uint8_t* bytes, std::size_t length, ExifTags& tags);

void walkIfd(TiffView& view, std::size_t offset, int depth, ExifTags& tags);

TiffEntry readTiffEntry(const TiffView& view, std::size_t offset);

struct TiffNumber {
  bool ok = false;
  double value = 0;
};
TiffNumber tiffNumber(const TiffView& view, const TiffEntry& entry, std::uint32_t index);

wxString tiffText(const TiffView& view, const TiffEntry& entry);

wxString gpsCoordinateText(const TiffView& view, const TiffEntry& coordinate,
                           const TiffEntry& reference);

// Fixed notation with at most that many decimals, trailing zeros dropped, in the locale's
// decimal point.
wxString formatDecimal(double value, int decimals);

}  // namespace tsl
