// The size guards in front of the toolkit's decoders, the program handlers' recognition, the
// format descriptions of the image information and the icon directory reader, over hostile
// bytes. None of them may read past the bytes, loop, or let a size through that is beyond the
// bounds.
#include "core/byte_order.h"
#include "formats/pictures/svg_image.h"
#include "fuzz_targets.h"
#include "imageio/icon_directory.h"
#include "imageio/image_format_description.h"
#include "imageio/image_handlers.h"
#include "imageio/toolkit_handlers.h"

#include <wx/mstream.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tsl {

namespace {

// A claimed size is only ever judged by imageSizeAllowed, which must hold its ground on any
// value a header can give (negative ones from a PCX whose corners are swapped among them).
void checkClaimed(const ClaimedSize& size) {
  if (imageSizeAllowed(size.width, size.height) &&
      (size.width < 1 || size.height < 1 || size.width * size.height > kMaxImagePixels))
    std::abort();
}

}  // namespace

int fuzzImageHeaders(const std::uint8_t* data, std::size_t size) {
  checkClaimed(pngClaimedSize(data, size));
  checkClaimed(bmpClaimedSize(data, size));
  checkClaimed(tgaClaimedSize(data, size));
  checkClaimed(pcxClaimedSize(data, size));
  checkClaimed(xpmClaimedSize(data, size));
  checkClaimed(iffClaimedSize(data, size));
  (void)aniFramesAllowed(data, size);
  long densityX = 0, densityY = 0;
  if (pngDensity(data, size, densityX, densityY) && (densityX < 1 || densityY < 1)) std::abort();
  {
    std::vector<std::uint8_t> plain;
    if (expandRunLengthBitmap(data, size, plain)) {
      // Header and colours kept, then whole padded rows of the claimed size.
      const ClaimedSize claimed = bmpClaimedSize(data, size);
      const std::size_t stride = (static_cast<std::size_t>(claimed.width) + 3) & ~std::size_t{3};
      if (plain.size() != readLe32(data + 10) + stride * static_cast<std::size_t>(claimed.height))
        std::abort();
    }
  }
  // A bitmap's pixel bytes are a sum of sane parts: never negative.
  if (bmpPixelBytes(data, size) < 0) std::abort();
  if (tgaPixelBytes(data, size) < 0 || pcxPixelBytes(data, size) < 0) std::abort();
  // The walk of a run-length stream ends within the bytes; an encoded bitmap it calls complete
  // is one the expansion takes.
  if (runLengthBitmapComplete(data, size)) {
    std::vector<std::uint8_t> plain;
    if (!expandRunLengthBitmap(data, size, plain)) std::abort();
  }
  bool needMore = false;
  const ClaimedSize jpeg = jpegClaimedSize(data, size, &needMore);
  checkClaimed(jpeg);
  // Progressive files keep their coefficients whatever the scan headers say.
  if (jpeg.coefficientBytes < 0 || (jpeg.known && jpeg.progressive && !jpeg.multiScan))
    std::abort();
  if (jpeg.known) {
    const int scale = jpegScaleDenominator(jpeg.width, jpeg.height, 800, 600, 0, 0);
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) std::abort();
    if (!imageSizeAllowed((jpeg.width + scale - 1) / scale, (jpeg.height + scale - 1) / scale))
      std::abort();
  }
  (void)gifFramesAllowed(data, size);
  {
    wxMemoryInputStream stream(data, size);
    for (int index : {-1, 3}) checkClaimed(tiffClaimedSize(stream, index));
  }
  for (const PictureFormat& format : pictureFormats()) {
    // SVG recognition inflates and parses; the SVG target covers it.
    if (format.type == kBitmapTypeSvg) continue;
    const std::size_t head = std::min<std::size_t>(size, format.headerBytes);
    if (format.probe(data, head) && format.requiredSize != nullptr)
      (void)format.requiredSize(data, head);
  }
  const std::size_t described = std::min<std::size_t>(size, 524288);
  // The SVG rules load the document; those inputs are the SVG target's.
  if (!looksLikeSvg(data, described) && !(described >= 2 && data[0] == 0x1F && data[1] == 0x8B))
    (void)describeImageFormat(data, described);
  return 0;
}

int fuzzIconDirectory(const std::uint8_t* data, std::size_t size) {
  wxMemoryInputStream stream(data, size);
  IconDirectory directory;
  const bool read = readIconDirectory(stream, directory);
  if (read && (directory.entries.empty() || directory.entries.size() > 256)) std::abort();
  for (const IconDirectory::Entry& entry : directory.entries)
    if (entry.width < 1 || entry.width > 256 || entry.height < 1 || entry.height > 256 ||
        entry.imageWidth < 0 || entry.imageHeight < 0 || entry.pixelBytes < 0)
      std::abort();
  // Every entry's bitmap is judged alone, and all of them together for the toolkit's pick.
  if (read) {
    const bool all = iconDirectoryAllowed(directory, -1);
    for (int index = 0; index < static_cast<int>(directory.entries.size()); ++index)
      if (all && !iconDirectoryAllowed(directory, index)) std::abort();
  }
  return 0;
}

}  // namespace tsl
