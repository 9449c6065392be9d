#include "imageio/tiff_reader.h"

#include "formats/common/row_reducer.h"
#include "imageio/image_handlers.h"

#include <wx/imagtiff.h>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace tsl {

namespace {

// No single buffer libtiff makes for one picture may be larger: far above what a strip of rows
// or a tile takes, well below what would matter beside the preview's other memory.
constexpr tmsize_t kLargestTiffBuffer = tmsize_t{128} << 20;
// The rows decoded at once where libtiff has to decode a band (tiles, separate planes,
// subsampled YCbCr), as bytes of its four-byte pixels.
constexpr std::size_t kBandBytes = std::size_t{32} << 20;

// The stream as libtiff's file: offsets count from where the TIFF starts.
struct TiffSource {
  wxInputStream* stream;
  wxFileOffset start;
};

tmsize_t readTiff(thandle_t handle, void* buffer, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(readStreamBytes(*source->stream, static_cast<std::uint8_t*>(buffer),
                                               static_cast<std::size_t>(size)));
}

tmsize_t writeTiff(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekTiff(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  wxInputStream& stream = *source->stream;
  constexpr auto kFailed = static_cast<toff_t>(-1);
  constexpr wxFileOffset kFar = std::numeric_limits<wxFileOffset>::max() / 4;
  wxFileOffset target = 0;
  // The offset is unsigned; a step back from the current position comes as its complement.
  const auto delta = static_cast<wxFileOffset>(offset);
  if (whence == SEEK_SET) {
    if (offset > static_cast<toff_t>(kFar)) return kFailed;
    target = source->start + delta;
  } else if (whence == SEEK_CUR) {
    const wxFileOffset at = stream.TellI();
    if (at == wxInvalidOffset || delta > kFar || delta < -kFar) return kFailed;
    target = at + delta;
  } else if (whence == SEEK_END) {
    const wxFileOffset length = stream.GetLength();
    if (length == wxInvalidOffset || delta > kFar || delta < -kFar) return kFailed;
    target = length + delta;
  } else {
    return kFailed;
  }
  if (target < source->start) return kFailed;
  stream.Reset();
  const wxFileOffset reached = stream.SeekI(target, wxFromStart);
  if (reached == wxInvalidOffset) return kFailed;
  return static_cast<toff_t>(reached - source->start);
}

int closeTiff(thandle_t) { return 0; }

toff_t tiffSize(thandle_t handle) {
  auto* source = static_cast<TiffSource*>(handle);
  const wxFileOffset length = source->stream->GetLength();
  return length == wxInvalidOffset || length < source->start
             ? 0
             : static_cast<toff_t>(length - source->start);
}

int mapTiff(thandle_t, void**, toff_t*) { return 0; }
void unmapTiff(thandle_t, void*, toff_t) {}

int quietTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closes what was opened on every way out.
struct TiffHandles {
  TIFF* tif = nullptr;
  TIFFRGBAImage rgba{};
  bool begun = false;
  ~TiffHandles() {
    if (begun) TIFFRGBAImageEnd(&rgba);
    if (tif != nullptr) TIFFClose(tif);
  }
};

// Takes libtiff's ABGR pixels one row at a time into the reducer.
class RowFeed {
 public:
  RowFeed(std::uint32_t width, bool alpha, RowReducer& reducer)
      : rgb_(std::size_t{width} * 3), alpha_(alpha ? width : 0), reducer_(reducer) {}

  void add(const std::uint32_t* pixels) {
    const std::size_t width = rgb_.size() / 3;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t pixel = pixels[x];
      rgb_[x * 3] = static_cast<std::uint8_t>(TIFFGetR(pixel));
      rgb_[x * 3 + 1] = static_cast<std::uint8_t>(TIFFGetG(pixel));
      rgb_[x * 3 + 2] = static_cast<std::uint8_t>(TIFFGetB(pixel));
      if (!alpha_.empty()) alpha_[x] = static_cast<std::uint8_t>(TIFFGetA(pixel));
    }
    reducer_.addRow(rgb_.data(), alpha_.empty() ? nullptr : alpha_.data());
  }

 private:
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> alpha_;
  RowReducer& reducer_;
};

// Row by row: libtiff decodes a strip as far as it is read and no further, and its own
// conversion routine makes each row into pixels.
bool feedScanlines(TiffHandles& handles, RowFeed& feed) {
  TIFFRGBAImage& rgba = handles.rgba;
  const tmsize_t lineSize = TIFFScanlineSize(handles.tif);
  if (lineSize <= 0 || lineSize > kLargestTiffBuffer) return false;
  std::vector<unsigned char> line(static_cast<std::size_t>(lineSize));
  std::vector<std::uint32_t> pixels(rgba.width);
  std::uint32_t perStrip = 0;
  TIFFGetFieldDefaulted(handles.tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
  if (perStrip == 0) perStrip = rgba.height;
  std::uint64_t nextReadable = 0;
  bool anyRead = false;
  for (std::uint32_t y = 0; y < rgba.height; ++y) {
    // A strip that fails is not asked again row after row (each time reading it anew): its
    // rows are left blank and the next strip is tried, as libtiff's own reader goes on.
    bool read = false;
    if (y >= nextReadable) {
      read = TIFFReadScanline(handles.tif, line.data(), y, 0) >= 0;
      if (!read) nextReadable = (std::uint64_t{y} / perStrip + 1) * perStrip;
      anyRead = anyRead || read;
    }
    if (!read) std::fill(line.begin(), line.end(), 0);
    rgba.put.contig(&rgba, pixels.data(), 0, y, rgba.width, 1, 0, 0, line.data());
    feed.add(pixels.data());
  }
  return anyRead;
}

// In bands of whole strips or tiles (or as many rows as fit kBandBytes), through libtiff's
// own reader, kept in the stored order of the rows.
bool feedBands(TiffHandles& handles, RowFeed& feed) {
  TIFFRGBAImage& rgba = handles.rgba;
  rgba.req_orientation = rgba.orientation;
  std::uint32_t unit = 0;
  if (TIFFIsTiled(handles.tif))
    TIFFGetField(handles.tif, TIFFTAG_TILELENGTH, &unit);
  else
    TIFFGetFieldDefaulted(handles.tif, TIFFTAG_ROWSPERSTRIP, &unit);
  const std::size_t fitting = std::max<std::size_t>(1, kBandBytes / (std::size_t{rgba.width} * 4));
  std::size_t band = unit == 0 ? fitting : std::min<std::size_t>(unit, fitting);
  // Subsampled colour comes in blocks of up to four rows.
  if (band < unit && band >= 4) band -= band % 4;
  band = std::min<std::size_t>(band, rgba.height);
  std::vector<std::uint32_t> pixels(band * rgba.width);
  bool anyRead = false;
  for (std::uint32_t y = 0; y < rgba.height; y += static_cast<std::uint32_t>(band)) {
    const auto rows = static_cast<std::uint32_t>(std::min<std::size_t>(band, rgba.height - y));
    rgba.row_offset = static_cast<int>(y);
    rgba.col_offset = 0;
    std::fill(pixels.begin(), pixels.end(), 0);
    anyRead = TIFFRGBAImageGet(&rgba, pixels.data(), rgba.width, rows) != 0 || anyRead;
    for (std::uint32_t row = 0; row < rows; ++row)
      feed.add(pixels.data() + std::size_t{row} * rgba.width);
  }
  return anyRead;
}

// The options the toolkit's reader gives a TIFF, which the picture's description reads.
void setTiffOptions(TIFF* tif, wxImage& image) {
  std::uint16_t bits = 0, samples = 0, compression = 0, photometric = 0, unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  image.SetOption(wxIMAGE_OPTION_BITSPERSAMPLE, bits);
  image.SetOption(wxIMAGE_OPTION_SAMPLESPERPIXEL, samples);
  image.SetOption(wxIMAGE_OPTION_COMPRESSION, compression);
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
    image.SetOption(wxIMAGE_OPTION_TIFF_PHOTOMETRIC, photometric);
  image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, unit == RESUNIT_INCH ? wxIMAGE_RESOLUTION_INCHES
                                                 : unit == RESUNIT_CENTIMETER
                                                     ? wxIMAGE_RESOLUTION_CM
                                                     : wxIMAGE_RESOLUTION_NONE);
  float x = 0, y = 0;
  // Only sane values: the description shows them, and a NaN has no integer.
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) &&
      x >= 1 && y >= 1 && x < 1e6F && y < 1e6F) {
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, static_cast<int>(std::lround(x)));
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, static_cast<int>(std::lround(y)));
  }
}

// libtiff on the stream from source.start, at the directory of that index; null when it
// cannot read it.
TIFF* openTiff(TiffSource& source, int index) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLargestTiffBuffer);
  TIFFOpenOptionsSetErrorHandlerExtR(options, quietTiff, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quietTiff, nullptr);
  // "m": the stream is no file to map.
  TIFF* tif = TIFFClientOpenExt("image", "rm", &source, readTiff, writeTiff, seekTiff, closeTiff,
                                tiffSize, mapTiff, unmapTiff, options);
  TIFFOpenOptionsFree(options);
  if (tif != nullptr && index > 0 && !TIFFSetDirectory(tif, static_cast<tdir_t>(index))) {
    TIFFClose(tif);
    return nullptr;
  }
  return tif;
}

}  // namespace

std::uint16_t tiffOrientation(wxInputStream& stream, int index) {
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  try {
    TiffSource source{&stream, stream.IsSeekable() ? stream.TellI() : wxInvalidOffset};
    if (source.start == wxInvalidOffset) return orientation;
    TiffHandles handles;
    handles.tif = openTiff(source, index);
    if (handles.tif != nullptr)
      TIFFGetFieldDefaulted(handles.tif, TIFFTAG_ORIENTATION, &orientation);
    stream.Reset();
    stream.SeekI(source.start);
  } catch (const std::bad_alloc&) {
  }
  return orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT
             ? orientation
             : static_cast<std::uint16_t>(ORIENTATION_TOPLEFT);
}

bool loadTiffToFit(wxInputStream& stream, int index, int fitWidth, int fitHeight, wxImage& image) {
  try {
    TiffSource source{&stream, stream.IsSeekable() ? stream.TellI() : wxInvalidOffset};
    if (source.start == wxInvalidOffset) return false;
    TiffHandles handles;
    handles.tif = openTiff(source, index);
    if (handles.tif == nullptr) return false;

    char message[1024] = {};
    if (!TIFFRGBAImageOK(handles.tif, message)) return false;
    if (!TIFFRGBAImageBegin(&handles.rgba, handles.tif, 0, message)) return false;
    handles.begun = true;
    TIFFRGBAImage& rgba = handles.rgba;
    if (!imageSizeAllowed(rgba.width, rgba.height)) return false;
    const bool alpha = rgba.alpha != 0;
    const int factor = reductionFactor(rgba.width, rgba.height, fitWidth, fitHeight);

    DecodedImage decoded;
    RowReducer reducer;
    if (!reducer.start(static_cast<std::int32_t>(rgba.width),
                       static_cast<std::int32_t>(rgba.height), factor, alpha, decoded))
      return false;
    RowFeed feed(rgba.width, alpha, reducer);
    // YCbCr left as it is (not JPEG, which libtiff turns into RGB) may be subsampled, which
    // only libtiff's band reader puts together; the same for planes stored apart and tiles.
    const bool rowByRow = !TIFFIsTiled(handles.tif) && rgba.isContig &&
                          rgba.photometric != PHOTOMETRIC_YCBCR && rgba.put.contig != nullptr;
    if (!(rowByRow ? feedScanlines(handles, feed) : feedBands(handles, feed))) return false;

    wxImage made;
    if (!imageFromDecodedToFit(decoded, fitWidth, fitHeight, made)) return false;
    // As the toolkit's reader shows it: mirrored as the orientation says, never turned.
    const std::uint16_t orientation = rgba.orientation;
    if (orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
        orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT)
      made = made.Mirror(true);
    if (orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
        orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT)
      made = made.Mirror(false);
    setTiffOptions(handles.tif, made);
    made.SetOption(wxIMAGE_OPTION_ORIGINAL_WIDTH, static_cast<int>(rgba.width));
    made.SetOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT, static_cast<int>(rgba.height));
    image = made;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace tsl
