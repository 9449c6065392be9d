#include "imageio/png_reader.h"

#include "formats/common/row_reducer.h"
#include "imageio/beyond_bounds.h"
#include "imageio/image_handlers.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace tsl {

namespace {

constexpr std::int64_t kLargestReducedSide = std::int64_t{1} << 20;

void readPng(png_structp png, png_bytep data, std::size_t length) {
  auto* stream = static_cast<wxInputStream*>(png_get_io_ptr(png));
  if (readStreamBytes(*stream, data, length) != length) png_error(png, "cut short");
}

// libpng's messages go nowhere: a damaged file makes many, and failing is said by the result.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

struct PngHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngHandles() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

// What the header says once libpng's transformations are set: 8-bit RGB or RGBA rows.
struct PngLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool alpha = false;
  bool interlaced = false;
  std::size_t rowBytes = 0;
};

// Every call into libpng that may fail sits in these two: a failure comes back through longjmp to
// their own setjmp, across no frame of C++ objects.
bool readHeader(png_structp png, png_infop info, PngLayout& layout) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_user_limits(png, kLargestReducedSide, kLargestReducedSide);
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  layout.interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  layout.width = png_get_image_width(png, info);
  layout.height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  layout.alpha = channels == 4;
  layout.rowBytes = png_get_rowbytes(png, info);
  return png_get_bit_depth(png, info) == 8 && (channels == 3 || channels == 4) &&
         layout.rowBytes == std::size_t{layout.width} * channels;
}

// Row by row into row, each handed to take as it comes; or, for an interlaced picture, all of
// them at once into the rows at pointers.
template <class Take>
bool readRows(png_structp png, const PngLayout& layout, std::uint8_t* row, Take& take,
              png_bytepp pointers) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  if (layout.interlaced) {
    png_read_image(png, pointers);
    return true;
  }
  for (std::uint32_t y = 0; y < layout.height; ++y) {
    png_read_row(png, row, nullptr);
    take(row);
  }
  return true;
}

}  // namespace

bool pngReducedAllowed(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kLargestReducedSide &&
         height <= kLargestReducedSide && width * height <= kMaxImagePixels;
}

bool loadPngToFit(wxInputStream& stream, int fitWidth, int fitHeight, wxImage& image) {
  if (fitWidth < 1 || fitHeight < 1) return false;
  try {
    PngHandles handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (handles.png == nullptr) return false;
    handles.info = png_create_info_struct(handles.png);
    if (handles.info == nullptr) return false;
    png_set_read_fn(handles.png, &stream, readPng);
    PngLayout layout;
    if (!readHeader(handles.png, handles.info, layout) ||
        !pngReducedAllowed(layout.width, layout.height))
      return false;
    // An interlaced picture's later passes fill in the rows of the earlier ones: it is held whole.
    const std::size_t held = layout.interlaced ? layout.height : 1;
    if (static_cast<std::int64_t>(held * layout.rowBytes) > kMaxHeldBytes) {
      markBeyondBounds();
      return false;
    }
    std::vector<std::uint8_t> rows(held * layout.rowBytes);
    std::vector<png_bytep> pointers;
    if (layout.interlaced)
      for (std::size_t y = 0; y < held; ++y) pointers.push_back(rows.data() + y * layout.rowBytes);

    // Shrunk by the largest whole factor that leaves the picture no smaller than it is shown.
    const double scale = std::min({1.0, static_cast<double>(fitWidth) / layout.width,
                                   static_cast<double>(fitHeight) / layout.height});
    const std::int64_t shownWidth = std::max(1, static_cast<int>(layout.width * scale));
    const std::int64_t shownHeight = std::max(1, static_cast<int>(layout.height * scale));
    DecodedImage decoded;
    RowReducer reducer;
    if (!reducer.start(static_cast<std::int32_t>(layout.width),
                       static_cast<std::int32_t>(layout.height),
                       reductionFactor(layout.width, layout.height, shownWidth, shownHeight),
                       layout.alpha, decoded))
      return false;
    std::vector<std::uint8_t> rgb(layout.alpha ? std::size_t{layout.width} * 3 : 0);
    std::vector<std::uint8_t> alpha(layout.alpha ? layout.width : 0);
    auto take = [&](const std::uint8_t* row) {
      if (!layout.alpha) {
        reducer.addRow(row, nullptr);
        return;
      }
      for (std::size_t x = 0; x < layout.width; ++x) {
        std::memcpy(rgb.data() + x * 3, row + x * 4, 3);
        alpha[x] = row[x * 4 + 3];
      }
      reducer.addRow(rgb.data(), alpha.data());
    };
    if (!readRows(handles.png, layout, rows.data(), take, pointers.data())) return false;
    if (layout.interlaced)
      for (png_bytep row : pointers) take(row);
    std::vector<std::uint8_t>().swap(rows);

    wxImage made;
    if (!imageFromDecodedToFit(decoded, fitWidth, fitHeight, made)) return false;
    made.SetOption(wxIMAGE_OPTION_ORIGINAL_WIDTH, static_cast<int>(layout.width));
    made.SetOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT, static_cast<int>(layout.height));
    image = made;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace tsl
