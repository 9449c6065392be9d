#include "formats/pictures/dds.h"
#include "formats/common/decoded_image.h"
#include "formats/pictures/jpeg2000.h"
#include "formats/pictures/svg_image.h"
#include "fuzz_targets.h"
#include "imageio/image_handlers.h"

#include <string>

// Process-lifetime caches of the libraries under the SVG renderer (font configuration,
// shaping, cairo's font caches, and what libxml2 keeps of entity declarations) are not leaks
// of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz.so\nleak:xmlParseEntityValue\n"
         "leak:xmlAddEntity\nleak:libcairo.so\n";
}

namespace tsl {

namespace {

// A decoder's true must leave the picture whole: the buffers of the size it states.
void checkPicture(bool decoded, const DecodedImage& image) {
  if (!decoded) return;
  const auto pixels =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (image.width < 1 || image.height < 1 || image.rgb.size() != pixels * 3 ||
      (!image.alpha.empty() && image.alpha.size() != pixels))
    __builtin_trap();
}

}  // namespace

int fuzzDdsImage(const std::uint8_t* data, std::size_t size) {
  // The header reader on every leading piece a format description might hold.
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{127}, std::size_t{128}, std::size_t{147}, size})
    if (cut <= size) (void)parseDdsHeader(data, cut).requiredSize();
  DecodedImage image;
  checkPicture(decodeDds(data, size, image), image);
  fuzzThroughDecoder(data, size, kBitmapTypeDds);
  return 0;
}

int fuzzJpeg2000Image(const std::uint8_t* data, std::size_t size) {
  (void)isJpeg2000(data, size);
  const Jpeg2000Header header = parseJpeg2000Header(data, size);
  if (header.valid)
    (void)jpeg2000Reduction(static_cast<std::int64_t>(header.width & 0x7FFFFFFF),
                            static_cast<std::int64_t>(header.height & 0x7FFFFFFF));
  DecodedImage image;
  checkPicture(decodeJpeg2000(data, size, image), image);
  fuzzThroughDecoder(data, size, kBitmapTypeJpeg2000);
  return 0;
}

int fuzzSvgImage(const std::uint8_t* data, std::size_t size) {
  (void)looksLikeSvg(data, size);
  (void)probeSvg(data, size);
  DecodedImage image;
  checkPicture(decodeSvg(data, size, image), image);
  DecodedImage fitted;
  if (decodeSvgToFit(data, size, 24, 16, fitted)) {
    checkPicture(true, fitted);
    if (fitted.width > 24 || fitted.height > 16) std::abort();
  }
  std::string text;
  if (readSvgText(data, size, 1 << 20, text)) {
    DecodedImage small;
    checkPicture(renderSvgText(text, 32, 32, small), small);
  }
  fuzzThroughDecoder(data, size, kBitmapTypeSvg);
  return 0;
}

}  // namespace tsl
