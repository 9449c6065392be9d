// The program's own entries in the toolkit's list of image handlers, so that everything that
// loads a picture through the toolkit (the preview with wxBITMAP_TYPE_ANY, the thumbnails by
// extension) also reads BLP, DDS, QOI, Netpbm, Radiance HDR, JPEG 2000, SVG(Z), WebP and the
// JPEG previews inside camera raw files. The handlers only load, one image per file.
//
// The toolkit's own PNG, JPEG, GIF, TIFF, BMP, TGA, PCX, XPM, IFF and icon handlers are replaced by
// guarded versions that read the picture's size from its header first and refuse anything
// beyond the bounds the program's decoders keep, so that a few bytes claiming a giant picture
// never reach an allocation. The JPEG one also decodes at a reduced scale (1/2, 1/4, 1/8) when
// asked for a fit box, or when that brings an oversized picture within the bounds.
//
// Every handler reads its stream from the current position and works on its own buffers; the
// handlers share nothing but constant tables, so several threads may load at once.
#pragma once

#include "formats/common/decoded_image.h"

#include <wx/image.h>
#include <wx/stream.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tsl {

// Bitmap type numbers of the program's handlers. The toolkit's own end with wxBITMAP_TYPE_ANY
// (50); WebP takes the number a newer toolkit gives it; the Netpbm handler takes over the
// toolkit's wxBITMAP_TYPE_PNM.
inline constexpr int kBitmapTypeWebp = 32;
inline constexpr int kBitmapTypeBlp = 51;
inline constexpr int kBitmapTypeDds = 52;
inline constexpr int kBitmapTypeQoi = 53;
inline constexpr int kBitmapTypeRadianceHdr = 54;
inline constexpr int kBitmapTypeJpeg2000 = 55;
inline constexpr int kBitmapTypeSvg = 56;
inline constexpr int kBitmapTypeCameraRaw = 57;

// The largest picture any handler lets the toolkit allocate: each side at most 32,768 pixels
// and 2^27 pixels in all (384 MiB of RGB plus 128 MiB of alpha), the bounds of the program's
// own decoders.
inline constexpr std::int64_t kMaxImageSide = 32768;
inline constexpr std::int64_t kMaxImagePixels = 134217728;
bool imageSizeAllowed(std::int64_t width, std::int64_t height);
// The most a decoder may hold of a picture besides the pixels it hands over, whatever scale it
// decodes at (a JPEG's coefficients of every scan, a lossless WebP's whole ARGB picture): what
// the largest picture within the bounds takes in RGB, 384 MiB.
inline constexpr std::int64_t kMaxHeldBytes = kMaxImagePixels * 3;

// Image options the preview sets before a load: the box the picture will be shown in. The JPEG
// handler then decodes at the smallest libjpeg scale that still covers the box (never below
// 1/8). QOI, SVG, a TIFF larger than the box and a PNG with a side beyond the bounds (but not
// its pixels) are decoded straight into the box, WebP scaled
// by its decoder (a lossless one after it holds the whole picture); the other program handlers
// shrink the picture to the box as soon as it is decoded, so no full-size copy is ever made of
// it. Every handler that comes back smaller than the picture records the picture's own size in
// wxIMAGE_OPTION_ORIGINAL_WIDTH/HEIGHT: that is the size the views show and zoom by, and what
// makes them ask for the sharper copy. The toolkit's other handlers ignore the box.
inline constexpr char kImageOptionFitWidth[] = "TslFitWidth";
inline constexpr char kImageOptionFitHeight[] = "TslFitHeight";
// Set (to 1) by a handler whose file ended before its picture did: what it decoded is shown,
// the rest of the picture as the decoder left it.
inline constexpr char kImageOptionCutShort[] = "TslCutShort";

// One row of the table of pictures decoded through the format readers.
struct PictureFormat {
  const char* name;
  const char* extension;
  std::int32_t type;
  std::uint64_t headerBytes;  // leading bytes read to recognise the format
  bool (*probe)(const std::uint8_t* bytes, std::size_t count);
  // Bytes the decoder needs, from the header; null where the whole stream is read.
  std::uint64_t (*requiredSize)(const std::uint8_t* bytes, std::size_t count);
  bool (*decode)(const std::uint8_t* bytes, std::size_t count, DecodedImage& image);
  // Decodes no larger than it is needed for a fit box, telling the picture's own size (which
  // the decoded record may be a reduction of); null where only the whole size decodes.
  bool (*decodeToFit)(const std::uint8_t* bytes, std::size_t count, std::int64_t fitWidth,
                      std::int64_t fitHeight, DecodedImage& image, wxSize& own);
};

// DDS, QOI, PNM, Radiance HDR, JPEG 2000, SVG, in that order.
std::span<const PictureFormat> pictureFormats();

bool probeDds(const std::uint8_t* bytes, std::size_t count);
std::uint64_t ddsRequiredSize(const std::uint8_t* bytes, std::size_t count);
bool probeQoi(const std::uint8_t* bytes, std::size_t count);
bool probePnm(const std::uint8_t* bytes, std::size_t count);
bool probeRadianceHdr(const std::uint8_t* bytes, std::size_t count);
// A plain SVG, or gzip bytes whose inflated beginning looks like one.
bool looksLikeSvgOrSvgz(const std::uint8_t* bytes, std::size_t count);

// Reads until count bytes came or a read delivers nothing; the number read.
std::size_t readStreamBytes(wxInputStream& stream, std::uint8_t* buffer, std::size_t count);
// Appends the rest of the stream behind the first have bytes of bytes, in 1 MiB steps; false
// when the stream holds more than 1 GiB in all.
bool readStreamToEnd(wxInputStream& stream, std::vector<std::uint8_t>& bytes, std::size_t have);

// Fills image from a decoded record (straight alpha kept as it is); false when the image cannot
// be created. The image is touched only on success.
bool imageFromDecoded(const DecodedImage& decoded, wxImage& image);
// The same, shrunk by area averaging to fit the box (keeping its shape) when it is larger; the
// decoded record is emptied first where that saves memory. A box of 0 keeps the size. A shrunk
// image says the decoded size in wxIMAGE_OPTION_ORIGINAL_WIDTH/HEIGHT.
bool imageFromDecodedToFit(DecodedImage& decoded, int fitWidth, int fitHeight, wxImage& image);
// Records own as the size a reduced image was decoded from (wxIMAGE_OPTION_ORIGINAL_WIDTH/
// HEIGHT), so that a view showing it larger asks for a sharper copy; nothing when own is no
// larger than the image.
void recordOwnSize(wxImage& image, const wxSize& own);

class BlpImageHandler : public wxImageHandler {
 public:
  BlpImageHandler();
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override;

 protected:
  bool DoCanRead(wxInputStream& stream) override;
};

class PictureImageHandler : public wxImageHandler {
 public:
  explicit PictureImageHandler(const PictureFormat& format);
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override;

 protected:
  bool DoCanRead(wxInputStream& stream) override;

 private:
  const PictureFormat* format_;
};

// The largest embedded JPEG preview of a camera raw file, as stored (no orientation applied).
class RawImageHandler : public wxImageHandler {
 public:
  RawImageHandler();
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override;

 protected:
  bool DoCanRead(wxInputStream& stream) override;
};

// WebP through libwebp: still pictures, and the first frame of an animation.
class WebpImageHandler : public wxImageHandler {
 public:
  WebpImageHandler();
  bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override;

 protected:
  bool DoCanRead(wxInputStream& stream) override;
};

// Registers the toolkit's standard handlers (guarded as above) and the program's own, once per
// process, on the GUI thread before any picture is loaded. Loads that try every handler ask
// the camera raw handler first, so a raw file with a TIFF header is not taken for a TIFF.
void registerImageHandlers();

}  // namespace tsl
