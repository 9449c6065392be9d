// Camera facts of a picture: finds the EXIF block in the leading bytes of a JPEG, PNG, TIFF or
// TIFF-like camera raw, Fujifilm RAF or Canon CR3 file and turns it into display texts.
#pragma once

#include "formats/pictures/tiff_tags.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

namespace tsl {

struct ExifInfo {
  bool valid = false;             // a TIFF block was found and its header accepted
  std::uint32_t orientation = 0;  // 1 to 8; 0 when absent or out of range
  wxString camera;
  wxString lens;
  wxString taken;
  wxString exposure;
  wxString focalLength;
  wxString flash;
  wxString location;
  wxString copyright;
};

ExifInfo readExif(const std::uint8_t* bytes, std::size_t length);
ExifInfo readJpegExif(const std::uint8_t* bytes, std::size_t length);
ExifInfo readRafExif(const std::uint8_t* bytes, std::size_t length);
ExifInfo readCr3Exif(const std::uint8_t* bytes, std::size_t length);
ExifInfo exifFromTiff(const std::uint8_t* bytes, std::size_t length);
ExifInfo buildExifInfo(const ExifTags& tags);

// The orientation as the information panel names it; empty for 1 and anything unknown.
wxString describeExifOrientation(std::uint32_t orientation);

}  // namespace tsl
