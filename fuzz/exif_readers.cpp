// The camera-facts and camera-raw readers over hostile bytes: directories that point back at
// each other, counts near 2^32, offsets past the end, boxes and heaps nested without end.
#include "formats/pictures/camera_raw.h"
#include "formats/pictures/exif.h"
#include "formats/pictures/raw_preview.h"
#include "formats/pictures/tiff_tags.h"
#include "fuzz_targets.h"

namespace tsl {

int fuzzExif(const std::uint8_t* data, std::size_t size) {
  // Through every container, and the bytes taken as a bare TIFF block as well, so the tag
  // reader sees inputs that do not start with a container's signature.
  const ExifInfo info = readExif(data, size);
  (void)describeExifOrientation(info.orientation);
  ExifTags tags;
  if (parseTiffTags(data, size, tags)) (void)buildExifInfo(tags);
  (void)readJpegExif(data, size);
  (void)readCr3Exif(data, size);
  return 0;
}

int fuzzRawPreview(const std::uint8_t* data, std::size_t size) {
  (void)classifyRaw(data, size);
  const RawPreview preview = findRawPreview(data, size);
  RawPreview::Range range;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  (void)pickLargestJpeg(data, size, preview, range, width, height);
  // The TIFF walk at an offset inside the bytes, as a Minolta file's block would start it.
  if (size > 8) {
    RawPreview inner;
    TiffWalk walk(data, size, inner);
    (void)walk.run(data[0] % 16);
  }
  return 0;
}

}  // namespace tsl
