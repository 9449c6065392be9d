// The decoder process's entry point over hostile bytes: what the decoder runs for a request,
// with every handler asked by content, fitted into a small box, for a later image of the file
// and its count. A picture that claims success must come within the box, with its buffers, and
// facts no smaller than the pixels. The picture reader targets hand their bytes to it too, with
// their own handler, so each reader is also fuzzed the way the decoder process calls it.
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "imageio/image_handlers.h"
#include "imageio/picture_decode.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace tsl {

namespace {

int memfdOfInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("fuzz-picture", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t at = 0;
  while (at < size) {
    const ssize_t wrote = ::write(fd, data + at, size - at);
    if (wrote <= 0) {
      ::close(fd);
      return -1;
    }
    at += static_cast<std::size_t>(wrote);
  }
  return fd;
}

void checkAnswer(const PictureResult& result, const PictureDecodeParams& params) {
  if (!result.ok()) return;
  if (result.facts.width < 1 || result.facts.height < 1) std::abort();
  if (params.want == PictureWant::FactsOnly) {
    if (result.image.IsOk()) std::abort();
    return;
  }
  const wxImage& image = result.image;
  if (!image.IsOk() || image.GetData() == nullptr || image.GetWidth() > params.box.x ||
      image.GetHeight() > params.box.y || image.GetWidth() > result.facts.width ||
      image.GetHeight() > result.facts.height || (image.HasAlpha() && image.GetAlpha() == nullptr))
    std::abort();
}

void decodeInBox(const std::uint8_t* data, std::size_t size, wxBitmapType type, int index,
                 bool countFrames) {
  static const bool registered = [] {
    initFuzzing();
    registerImageHandlers();
    return true;
  }();
  (void)registered;
  const int fd = memfdOfInput(data, size);
  if (fd < 0) return;
  PictureDecodeParams params;
  params.want = PictureWant::Fitted;
  params.box = {12, 7};
  params.type = type;
  params.index = index;
  params.countFrames = countFrames;
  checkAnswer(decodePictureHere(fd, params, nullptr), params);
  ::close(fd);
}

}  // namespace

void fuzzThroughDecoder(const std::uint8_t* data, std::size_t size, int bitmapType) {
  decodeInBox(data, size, static_cast<wxBitmapType>(bitmapType), -1, false);
}

int fuzzPictureDecoder(const std::uint8_t* data, std::size_t size) {
  decodeInBox(data, size, wxBITMAP_TYPE_ANY, -1, false);
  decodeInBox(data, size, wxBITMAP_TYPE_ANY, 1, true);
  return 0;
}

}  // namespace tsl
