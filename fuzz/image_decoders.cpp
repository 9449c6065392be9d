// The picture decoders over hostile bytes: each runs the probe on the leading bytes its
// handler would hand it, the header reader on those and on the whole input, and the decoder,
// and checks the decoded buffers against the size the decoder reported.
#include "formats/pictures/blp.h"
#include "formats/common/decoded_image.h"
#include "formats/pictures/pnm.h"
#include "formats/pictures/qoi.h"
#include "formats/pictures/radiance_hdr.h"
#include "fuzz_targets.h"
#include "imageio/image_handlers.h"

#include <algorithm>
#include <cstdlib>

namespace tsl {

namespace {

// A decode that claims success must have filled the buffers exactly.
void checkDecoded(bool ok, const DecodedImage& image) {
  if (!ok) return;
  const std::size_t pixels =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (image.width < 1 || image.height < 1 || image.rgb.size() != pixels * 3 ||
      (!image.alpha.empty() && image.alpha.size() != pixels))
    std::abort();
}

}  // namespace

int fuzzBlpImage(const std::uint8_t* data, std::size_t size) {
  const BlpHeader head = parseBlpHeader(data, std::min<std::size_t>(size, 160));
  const BlpHeader whole = parseBlpHeader(data, size);
  if (head.valid != whole.valid) std::abort();
  DecodedImage image;
  checkDecoded(decodeBlp(data, size, image), image);
  // The JPEG path on its own, as the raw stream after the header.
  if (size > 160) {
    DecodedImage jpeg;
    checkDecoded(decodeBlpJpeg(data + 160, size - 160, jpeg), jpeg);
  }
  fuzzThroughDecoder(data, size, kBitmapTypeBlp);
  return 0;
}

int fuzzPnmImage(const std::uint8_t* data, std::size_t size) {
  const PnmHeader head = parsePnmHeader(data, std::min<std::size_t>(size, 4'096));
  (void)head;
  DecodedImage image;
  checkDecoded(decodePnm(data, size, image), image);
  fuzzThroughDecoder(data, size, wxBITMAP_TYPE_PNM);
  return 0;
}

int fuzzQoiImage(const std::uint8_t* data, std::size_t size) {
  (void)parseQoiHeader(data, std::min<std::size_t>(size, 14));
  DecodedImage image;
  const bool whole = decodeQoi(data, size, image);
  checkDecoded(whole, image);
  // Shrunk while decoded: the same file decodes or fails either way, and covers the box.
  DecodedImage reduced;
  const bool fitted = decodeQoiToFit(data, size, 7, 5, reduced);
  checkDecoded(fitted, reduced);
  if (fitted != whole || (whole && (reduced.width < std::min(image.width, 7) ||
                                    reduced.height < std::min(image.height, 5))))
    std::abort();
  fuzzThroughDecoder(data, size, kBitmapTypeQoi);
  return 0;
}

int fuzzRadianceHdr(const std::uint8_t* data, std::size_t size) {
  (void)isRadianceHdr(data, std::min<std::size_t>(size, 16));
  (void)parseRadianceHeader(data, size);
  DecodedImage image;
  checkDecoded(decodeRadianceHdr(data, size, image), image);
  fuzzThroughDecoder(data, size, kBitmapTypeRadianceHdr);
  return 0;
}

}  // namespace tsl
