/*
 * Connects the program's picture decoders to the toolkit's image loading. A handler recognises a
 * file from a short head; loading reads that head again, fetches as much more as the format needs
 * and decodes it. Most decoders fill a DecodedImage, which imageFromDecodedToFit turns into a
 * wxImage, while WebP writes its pixels straight into one and camera raw hands an embedded JPEG
 * back to the toolkit. A fit box travels in as options on the target image, and the size before
 * reduction travels out the same way. Sizes are checked against limits before large buffers are
 * filled. registerImageHandlers sets the handlers' order, which decides who is asked first.
 */
#include "imageio/image_handlers.h"

#include "core/cancel_token.h"
#include "formats/common/image_resampler.h"
#include "formats/pictures/blp.h"
#include "formats/pictures/camera_raw.h"
#include "formats/pictures/dds.h"
#include "formats/pictures/jpeg2000.h"
#include "formats/pictures/pnm.h"
#include "formats/pictures/qoi.h"
#include "formats/pictures/radiance_hdr.h"
#include "formats/pictures/svg_image.h"
#include "imageio/beyond_bounds.h"
#include "imageio/picture_decode.h"
#include "imageio/toolkit_handlers.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace tsl {

namespace {

// The buffer grows by this much at a time, so memory follows what the stream delivers rather than
// what it claims.
constexpr std::size_t kReadStep = 1048576;
// Inclusive: a stream of exactly this many bytes is still accepted, one byte more is refused.
constexpr std::size_t kStreamLimit = 1073741824;
// Bounds the size worked out from a BLP header, before the buffer grows to it.
constexpr std::uint64_t kBlpLimit = 268435456;
constexpr std::size_t kBlpHeaderBytes = 160;
constexpr std::size_t kRawHeadBytes = 1048576;
// Enough for classifyRaw to turn most files away without reading the much larger raw head.
constexpr std::size_t kRawClassifyBytes = 16;
// RIFF, size, WEBP, the first chunk's header and the few bytes WebPGetInfo needs.
constexpr std::size_t kWebpHeaderBytes = 64;

// The reduced picture no longer tells its full size, so the header is parsed here to report it in
// own. The size check stands before the decode, so a header claiming too much costs no decoding.
bool qoiToFit(const std::uint8_t* bytes, std::size_t count, std::int64_t fitWidth,
              std::int64_t fitHeight, DecodedImage& image, wxSize& own) {
  const QoiHeader header = parseQoiHeader(bytes, count);
  if (!header.valid || !imageSizeAllowed(header.width, header.height) ||
      !decodeQoiToFit(bytes, count, fitWidth, fitHeight, image))
    return false;
  own = wxSize(static_cast<int>(header.width), static_cast<int>(header.height));
  return true;
}

// Here the decoder itself reports the document's size; own is left alone when decoding fails.
bool svgToFit(const std::uint8_t* bytes, std::size_t count, std::int64_t fitWidth,
              std::int64_t fitHeight, DecodedImage& image, wxSize& own) {
  std::int32_t width = 0;
  std::int32_t height = 0;
  if (!decodeSvgToFit(bytes, count, fitWidth, fitHeight, image, &width, &height)) return false;
  own = wxSize(width, height);
  return true;
}

// After name, extension and type come the head size, probe, required size, full decode and decode
// to fit. A null required size means the stream is read to its end; a null decode to fit means the
// picture is decoded whole and reduced afterwards. The head size must satisfy the probe, which
// sees nothing else.
const PictureFormat kPictureFormats[] = {
    {"DDS file", "dds", kBitmapTypeDds, 148, probeDds, ddsRequiredSize, decodeDds, nullptr},
    {"QOI file", "qoi", kBitmapTypeQoi, 14, probeQoi, nullptr, decodeQoi, qoiToFit},
    {"PNM file", "pnm", wxBITMAP_TYPE_PNM, 4096, probePnm, nullptr, decodePnm, nullptr},
    {"Radiance HDR file", "hdr", kBitmapTypeRadianceHdr, 16, probeRadianceHdr, nullptr,
     decodeRadianceHdr, nullptr},
    {"JPEG 2000 file", "jp2", kBitmapTypeJpeg2000, 12, isJpeg2000, nullptr, decodeJpeg2000,
     nullptr},
    {"SVG file", "svg", kBitmapTypeSvg, 4096, looksLikeSvgOrSvgz, nullptr, decodeSvg, svgToFit},
};

// The fit box a load was asked for; 0 by 0 when none.
wxSize fitBox(const wxImage* image) {
  // A missing option reads as 0, so a box with only one side set, such as 800 by 0, counts as no
  // box.
  if (image == nullptr) return {0, 0};
  const int width = image->GetOptionInt(kImageOptionFitWidth);
  const int height = image->GetOptionInt(kImageOptionFitHeight);
  if (width < 1 || height < 1) return {0, 0};
  return {width, height};
}

// The lossless decoder holds the whole picture at four bytes a pixel whatever the scale, and a
// few bytes can claim the largest picture at once (every pixel a repeat of the one before).
bool losslessWebpAllowed(const WebPBitstreamFeatures& features) {
  // Format 2 is libwebp's mark for a lossless bitstream. A lossless 10000 by 10000 picture counts
  // as 400,000,000 bytes here, even when it is to be shown as a thumbnail.
  return features.format != 2 ||
         std::int64_t{features.width} * features.height * 4 <= kMaxHeldBytes;
}

// The frame within the bounds, or marked as beyond them.
bool webpWithinBounds(const WebPBitstreamFeatures& features) {
  if (imageSizeAllowed(features.width, features.height) && losslessWebpAllowed(features))
    return true;
  markBeyondBounds();
  return false;
}

// A short stream gives a shorter vector, not one padded with zeros, so the probes see the true
// count. The stream is left just behind the head, where the later reads carry on.
std::vector<std::uint8_t> readHead(wxInputStream& stream, std::size_t count) {
  std::vector<std::uint8_t> bytes(count, 0);
  bytes.resize(readStreamBytes(stream, bytes.data(), count));
  return bytes;
}

// Grows bytes to size and reads what is missing; false unless all of it came.
bool readStreamUpTo(wxInputStream& stream, std::vector<std::uint8_t>& bytes, std::size_t size) {
  // The stream must stand right behind the bytes already held. A size already covered succeeds
  // without trimming, so the vector may hold more than was asked for; after a failure its tail is
  // zeros.
  const std::size_t have = bytes.size();
  if (size <= have) return true;
  bytes.resize(size, 0);
  return readStreamBytes(stream, bytes.data() + have, size - have) == size - have;
}

}  // namespace

// The sides are tested first, so the product is formed only from two positive, bounded numbers and
// huge header values never reach the multiplication.
bool imageSizeAllowed(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

// The table is static, so the pointers that handlers keep to its entries stay valid.
std::span<const PictureFormat> pictureFormats() { return kPictureFormats; }

bool probeDds(const std::uint8_t* bytes, std::size_t count) {
  return parseDdsHeader(bytes, count).valid;
}

// Does not report an invalid header; PictureImageHandler::LoadFile runs the probe on the same
// bytes first.
std::uint64_t ddsRequiredSize(const std::uint8_t* bytes, std::size_t count) {
  return parseDdsHeader(bytes, count).requiredSize();
}

bool probeQoi(const std::uint8_t* bytes, std::size_t count) {
  return parseQoiHeader(bytes, count).valid;
}

bool probePnm(const std::uint8_t* bytes, std::size_t count) {
  return parsePnmHeader(bytes, count).valid;
}

bool probeRadianceHdr(const std::uint8_t* bytes, std::size_t count) {
  return isRadianceHdr(bytes, count);
}

bool looksLikeSvgOrSvgz(const std::uint8_t* bytes, std::size_t count) {
  if (looksLikeSvg(bytes, count)) return true;
  // 1F 8B opens a gzip stream, the packing of an svgz file. The count is tested before either byte
  // is touched.
  if (count < 2 || bytes[0] != 0x1F || bytes[1] != 0x8B) return false;
  // Only the beginning is at hand: the inflater stops at the end of the bytes with whatever
  // text it got, which is enough to see the root element.
  std::string text;
  (void)readSvgText(bytes, count, kSvgTextLimit, text);
  return looksLikeSvg(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// One Read may deliver less than asked, so reading goes on until the count is met or a read brings
// nothing. A short result means the end or an error; the two are not told apart.
std::size_t readStreamBytes(wxInputStream& stream, std::uint8_t* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::size_t last = stream.Read(buffer + got, count - got).LastRead();
    if (last == 0) break;
    got += last;
  }
  return got;
}

// Expects the first have bytes of the stream in the vector and the stream standing behind them.
// True means the end was reached within kStreamLimit.
bool readStreamToEnd(wxInputStream& stream, std::vector<std::uint8_t>& bytes, std::size_t have) {
  bytes.resize(have, 0);
  const wxFileOffset length = stream.GetLength();
  // Only spares reallocations while the buffer grows. An unknown length is negative and skips it,
  // and the cap keeps a false length from reserving more than the limit.
  if (length > 0)
    bytes.reserve(static_cast<std::size_t>(std::min<wxFileOffset>(length, kStreamLimit)));
  // With 4096 bytes held of a 2,500,000-byte file, two full steps bring 2,101,248 bytes; the third
  // gets 398,752, less than a step, which marks the end and trims the buffer.
  while (have < kStreamLimit) {
    const std::size_t step = std::min(kReadStep, kStreamLimit - have);
    bytes.resize(have + step, 0);
    const std::size_t got = readStreamBytes(stream, bytes.data() + have, step);
    have += got;
    if (got < step) {
      bytes.resize(have);
      return true;
    }
  }
  // The buffer is full, so one more byte is tried: none left means the stream ended exactly at the
  // limit.
  std::uint8_t scratch = 0;
  return readStreamBytes(stream, &scratch, 1) == 0;
}

bool imageFromDecoded(const DecodedImage& decoded, wxImage& image) {
  const std::size_t pixels =
      static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height);
  // The copies below trust these sizes, so both planes must match the dimensions exactly. An empty
  // alpha plane is valid and means an opaque picture.
  if (decoded.width < 1 || decoded.height < 1 || decoded.rgb.size() != pixels * 3 ||
      (!decoded.alpha.empty() && decoded.alpha.size() != pixels))
    return false;
  wxImage made;
  if (!made.Create(decoded.width, decoded.height, false)) return false;
  std::memcpy(made.GetData(), decoded.rgb.data(), decoded.rgb.size());
  if (!decoded.alpha.empty()) {
    made.SetAlpha();
    // A failed allocation shows only as a missing alpha plane, so it is checked before the copy.
    if (!made.HasAlpha()) return false;
    std::memcpy(made.GetAlpha(), decoded.alpha.data(), decoded.alpha.size());
  }
  // Assigned last, so a failure leaves the caller's image untouched.
  image = made;
  return true;
}

// Writes the options only for a picture that was really reduced. For an 800 by 600 image, 4000 by
// 3000 is recorded, while 800 by 600 or the unknown 0 by 0 changes nothing.
void recordOwnSize(wxImage& image, const wxSize& own) {
  if (!image.IsOk() || own.x < image.GetWidth() || own.y < image.GetHeight() ||
      own == image.GetSize())
    return;
  image.SetOption(wxIMAGE_OPTION_ORIGINAL_WIDTH, own.x);
  image.SetOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT, own.y);
}

// Without a box, or when the picture already fits, it is copied whole; pictures are never
// enlarged. After a reduction the decoded buffers are emptied, so the caller must not use them
// again.
bool imageFromDecodedToFit(DecodedImage& decoded, int fitWidth, int fitHeight, wxImage& image) {
  if (fitWidth < 1 || fitHeight < 1 || (decoded.width <= fitWidth && decoded.height <= fitHeight))
    return imageFromDecoded(decoded, image);
  const std::size_t pixels =
      static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height);
  if (decoded.width < 1 || decoded.height < 1 || decoded.rgb.size() != pixels * 3 ||
      (!decoded.alpha.empty() && decoded.alpha.size() != pixels))
    return false;
  // The tighter side decides, which keeps the proportions: 4000 by 3000 in a box of 800 by 800
  // gives 0.2 and so 800 by 600.
  const double scale = std::min(static_cast<double>(fitWidth) / decoded.width,
                                static_cast<double>(fitHeight) / decoded.height);
  // Rounding down can reach zero for a very thin picture: 10000 by 5 in 100 by 100 would be 0
  // high, so a side is at least 1.
  const int width = std::max(1, static_cast<int>(decoded.width * scale));
  const int height = std::max(1, static_cast<int>(decoded.height * scale));
  wxImage made;
  if (!made.Create(width, height, false)) return false;
  const bool alpha = !decoded.alpha.empty();
  if (alpha) {
    made.SetAlpha();
    if (!made.HasAlpha()) return false;
  }
  const CancelToken never;
  if (!reducePixels(decoded.rgb.data(), alpha ? decoded.alpha.data() : nullptr, decoded.width,
                    decoded.height, made.GetData(), alpha ? made.GetAlpha() : nullptr, width,
                    height, never))
    return false;
  // Swapping with an empty vector gives the memory back at once, which clear() would not. The
  // dimensions survive for the record below.
  std::vector<std::uint8_t>().swap(decoded.rgb);
  std::vector<std::uint8_t>().swap(decoded.alpha);
  recordOwnSize(made, wxSize(decoded.width, decoded.height));
  image = made;
  return true;
}

// ---- BLP

BlpImageHandler::BlpImageHandler() {
  SetName("BLP file");
  SetExtension("blp");
  SetType(static_cast<wxBitmapType>(kBitmapTypeBlp));
}

// The toolkit restores the stream position after this call, so LoadFile starts at the beginning
// again.
bool BlpImageHandler::DoCanRead(wxInputStream& stream) {
  const std::vector<std::uint8_t> head = readHead(stream, kBlpHeaderBytes);
  return parseBlpHeader(head.data(), head.size()).valid;
}

bool BlpImageHandler::LoadFile(wxImage* image, wxInputStream& stream, bool, int) {
  try {
    std::vector<std::uint8_t> bytes = readHead(stream, kBlpHeaderBytes);
    const BlpHeader header = parseBlpHeader(bytes.data(), bytes.size());
    const std::uint64_t needed = header.requiredSize();
    // Refused before the buffer grows, since the size rests on nothing but header fields.
    if (!header.valid || needed == 0 || needed > kBlpLimit) return false;
    if (!readStreamUpTo(stream, bytes, static_cast<std::size_t>(needed))) return false;
    DecodedImage decoded;
    // Passes needed rather than the vector's size, because the head may already reach past the
    // picture's end.
    const bool ok = decodeBlp(bytes.data(), static_cast<std::size_t>(needed), decoded);
    // The file's bytes go before the wxImage is built, so the two are not held together.
    std::vector<std::uint8_t>().swap(bytes);
    const wxSize fit = fitBox(image);
    return ok && image != nullptr && imageFromDecodedToFit(decoded, fit.x, fit.y, *image);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// ---- the table's formats

PictureImageHandler::PictureImageHandler(const PictureFormat& format) : format_(&format) {
  SetName(format.name);
  SetExtension(format.extension);
  SetType(static_cast<wxBitmapType>(format.type));
}

bool PictureImageHandler::DoCanRead(wxInputStream& stream) {
  const std::vector<std::uint8_t> head =
      readHead(stream, static_cast<std::size_t>(format_->headerBytes));
  return format_->probe(head.data(), head.size());
}

bool PictureImageHandler::LoadFile(wxImage* image, wxInputStream& stream, bool, int) {
  try {
    std::vector<std::uint8_t> bytes =
        readHead(stream, static_cast<std::size_t>(format_->headerBytes));
    // Repeated because a load cannot count on DoCanRead having run, and the size function below
    // relies on a valid header.
    if (!format_->probe(bytes.data(), bytes.size())) return false;
    if (format_->requiredSize != nullptr) {
      const std::uint64_t needed = format_->requiredSize(bytes.data(), bytes.size());
      // The limit also guards the narrowing to size_t. Bytes behind the needed size are left
      // unread.
      if (needed < 1 || needed > kStreamLimit) return false;
      if (!readStreamUpTo(stream, bytes, static_cast<std::size_t>(needed))) return false;
    } else if (!readStreamToEnd(stream, bytes, bytes.size())) {
      return false;
    }
    DecodedImage decoded;
    // Taken before the target is assigned, since a wxImage's options are replaced along with its
    // pixels.
    const wxSize fit = fitBox(image);
    // Stays 0 by 0 unless a decode to fit fills it in, and recordOwnSize ignores that value.
    wxSize own(0, 0);
    const bool ok =
        fit.x > 0 && format_->decodeToFit != nullptr
            ? format_->decodeToFit(bytes.data(), bytes.size(), fit.x, fit.y, decoded, own)
            : format_->decode(bytes.data(), bytes.size(), decoded);
    std::vector<std::uint8_t>().swap(bytes);
    if (!ok || image == nullptr || !imageFromDecodedToFit(decoded, fit.x, fit.y, *image))
      return false;
    // Decoded reduced already: the size it was reduced from is the header's, not the record's.
    recordOwnSize(*image, own);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// ---- camera raw previews

RawImageHandler::RawImageHandler() {
  SetName("Camera raw file");
  SetExtension("dng");
  SetType(static_cast<wxBitmapType>(kBitmapTypeCameraRaw));
}

bool RawImageHandler::DoCanRead(wxInputStream& stream) {
  try {
    std::vector<std::uint8_t> bytes = readHead(stream, kRawClassifyBytes);
    const int kind = classifyRaw(bytes.data(), bytes.size());
    // Kind 2 is settled by these few bytes; kind 1 needs the longer look below, and other kinds
    // are refused.
    if (kind == 2) return true;
    if (kind != 1) return false;
    // A TIFF header: only the directories tell a camera's raw from an ordinary TIFF.
    const std::size_t have = bytes.size();
    bytes.resize(kRawHeadBytes, 0);
    // Cut to what really arrived, so the search does not run over padding zeros.
    bytes.resize(have + readStreamBytes(stream, bytes.data() + have, kRawHeadBytes - have));
    return findRawPreview(bytes.data(), bytes.size()).isRaw;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Works in two passes: the head's directories tell how far to read, then the search is repeated
// over the longer buffer and the largest JPEG is picked from it.
bool RawImageHandler::LoadFile(wxImage* image, wxInputStream& stream, bool, int) {
  try {
    std::vector<std::uint8_t> bytes = readHead(stream, kRawHeadBytes);
    RawPreview preview = findRawPreview(bytes.data(), bytes.size());
    if (!preview.isRaw) return false;
    if (preview.needsWholeFile) {
      if (!readStreamToEnd(stream, bytes, bytes.size())) return false;
    } else if (!preview.previews.empty()) {
      // Reading stops at the end of the furthest preview, not of the file. Previews at 1,200,000
      // and 2,000,000 with lengths 100,000 and 500,000 need the first 2,500,000 bytes.
      std::uint64_t furthest = 0;
      for (const RawPreview::Range& range : preview.previews)
        furthest = std::max(furthest, range.offset + range.length);
      furthest = std::min<std::uint64_t>(furthest, kStreamLimit);
      // No more than the stream holds: a few bytes whose directory names a preview a gigabyte
      // in would otherwise take a gigabyte of zeros first.
      const wxFileOffset length = stream.GetLength();
      // The stream stands behind the head, so the bytes held plus length minus position are all
      // there can be. A stream that cannot tell either keeps only the kStreamLimit cap.
      const wxFileOffset at = stream.TellI();
      if (length != wxInvalidOffset && at != wxInvalidOffset && length >= at)
        furthest = std::min<std::uint64_t>(furthest,
                                           bytes.size() + static_cast<std::uint64_t>(length - at));
      if (furthest > bytes.size()) {
        const std::size_t have = bytes.size();
        bytes.resize(static_cast<std::size_t>(furthest), 0);
        // A file shorter than its directory says keeps what it has.
        bytes.resize(have + readStreamBytes(stream, bytes.data() + have, bytes.size() - have));
      }
    }
    // The first result came from the head alone; the ranges must be judged against the bytes now
    // held.
    preview = findRawPreview(bytes.data(), bytes.size());
    RawPreview::Range range;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!pickLargestJpeg(bytes.data(), bytes.size(), preview, range, width, height)) return false;
    // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids a sum
    // that could overflow.
    if (range.offset > bytes.size() || range.length > bytes.size() - range.offset) return false;
    // Silences the toolkit's messages until the function returns; a broken preview shows only as a
    // false result.
    wxLogNull quiet;
    // The memory stream reads from the vector without copying, so bytes must stay unchanged until
    // the JPEG is loaded.
    wxMemoryInputStream jpeg(bytes.data() + range.offset, static_cast<std::size_t>(range.length));
    wxImage loaded;
    // A preview is decoded reduced for the box as a JPEG file would be.
    if (image != nullptr)
      for (const char* option : {kImageOptionFitWidth, kImageOptionFitHeight})
        if (image->HasOption(option)) loaded.SetOption(option, image->GetOptionInt(option));
    if (!loaded.LoadFile(jpeg, wxBITMAP_TYPE_JPEG, -1)) return false;
    if (image != nullptr) *image = loaded;
    return image != nullptr;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// ---- WebP

WebpImageHandler::WebpImageHandler() {
  SetName("WebP file");
  SetExtension("webp");
  SetType(static_cast<wxBitmapType>(kBitmapTypeWebp));
  SetMimeType("image/webp");
}

// Bytes 4 to 7 hold the RIFF size, which varies by file and is not compared.
bool WebpImageHandler::DoCanRead(wxInputStream& stream) {
  std::uint8_t head[12] = {};
  return readStreamBytes(stream, head, sizeof head) == sizeof head &&
         std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0;
}

// Loads the first frame only, so an animation becomes a still picture with that frame's size, not
// the canvas's.
bool WebpImageHandler::LoadFile(wxImage* image, wxInputStream& stream, bool, int) {
  try {
    std::vector<std::uint8_t> bytes = readHead(stream, kWebpHeaderBytes);
    int width = 0;
    int height = 0;
    // The canvas size of an extended file, the frame size of a simple one: known before a
    // byte of pixel data is read.
    if (WebPGetInfo(bytes.data(), bytes.size(), &width, &height) == 0) return false;
    if (!imageSizeAllowed(width, height)) {
      markBeyondBounds();
      return false;
    }
    if (!readStreamToEnd(stream, bytes, bytes.size())) return false;

    // The demuxer and its frames point into bytes without copying, so the vector must not change
    // or be freed before the demuxer is deleted.
    WebPData data{bytes.data(), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return false;
    WebPIterator frame;
    // Frame numbers start at 1; 0 would ask libwebp for the last frame.
    const bool haveFrame = WebPDemuxGetFrame(demux, 1, &frame) != 0;
    // From here to the demuxer's deletion nothing returns: a failed step leaves ok false, so the
    // releases below are still reached.
    bool ok = false;
    wxImage made;
    wxSize own(0, 0);
    if (haveFrame) {
      WebPDecoderConfig config;
      // The config must be initialised before any field is set. The features come from the frame's
      // own bitstream, so its size is checked again besides the canvas size.
      if (WebPInitDecoderConfig(&config) != 0 &&
          WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &config.input) ==
              VP8_STATUS_OK &&
          webpWithinBounds(config.input)) {
        const bool alpha = config.input.has_alpha != 0;
        own = wxSize(config.input.width, config.input.height);
        config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
        // A lossy picture is scaled as it is decoded, never held whole larger than its box.
        const wxSize fit = fitBox(image);
        if (fit.x > 0 && (config.input.width > fit.x || config.input.height > fit.y)) {
          const double scale = std::min(static_cast<double>(fit.x) / config.input.width,
                                        static_cast<double>(fit.y) / config.input.height);
          // Must be set before WebPDecode. A 4000 by 3000 frame in a box of 1000 by 1000 is scaled
          // by 0.25 to 1000 by 750.
          config.options.use_scaling = 1;
          config.options.scaled_width = std::max(1, static_cast<int>(config.input.width * scale));
          config.options.scaled_height = std::max(1, static_cast<int>(config.input.height * scale));
        }
        if (WebPDecode(frame.fragment.bytes, frame.fragment.size, &config) == VP8_STATUS_OK) {
          const WebPRGBABuffer& out = config.output.u.RGBA;
          // The output's size, not the input's: after scaling only this matches the rows in the
          // buffer.
          const int w = config.output.width;
          const int h = config.output.height;
          if (made.Create(w, h, false)) {
            if (alpha) made.SetAlpha();
            unsigned char* rgb = made.GetData();
            unsigned char* a = alpha ? made.GetAlpha() : nullptr;
            if (!alpha || a != nullptr) {
              const int step = alpha ? 4 : 3;
              for (int y = 0; y < h; ++y) {
                // Rows are stride bytes apart, which need not equal the width times the bytes a
                // pixel.
                const std::uint8_t* row = out.rgba + static_cast<std::size_t>(y) * out.stride;
                for (int x = 0; x < w; ++x) {
                  const std::size_t p = static_cast<std::size_t>(y) * w + x;
                  // The toolkit keeps colour and alpha in separate planes, so each pixel is split.
                  // At x 2, y 3 in a picture 100 wide, p is 302: colour goes to byte 906 and alpha
                  // comes from row byte 11.
                  std::memcpy(rgb + p * 3, row + x * step, 3);
                  if (a != nullptr) a[p] = row[x * step + 3];
                }
              }
              ok = true;
            }
          }
          // libwebp allocated this buffer during the decode; it is freed only after the rows are
          // copied.
          WebPFreeDecBuffer(&config.output);
        }
      }
      // The iterator belongs to the demuxer and is released before it.
      WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demux);
    if (!ok || image == nullptr) return false;
    recordOwnSize(made, own);
    *image = made;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// ---- registration

void registerImageHandlers() {
  // Once per process: tests and the application may both ask.
  if (wxImage::FindHandler(static_cast<wxBitmapType>(kBitmapTypeCameraRaw)) != nullptr) return;
  // The toolkit's handlers must be in the list before any can be replaced or removed. Handlers
  // added afterwards belong to the toolkit, which deletes them.
  wxInitAllImageHandlers();
  replaceToolkitHandlers();
  wxImage::AddHandler(new BlpImageHandler);
  // The toolkit refuses a second handler of a bitmap type: its own Netpbm handler must go
  // before the program's takes wxBITMAP_TYPE_PNM.
  wxImage::RemoveHandler("PNM file");
  const std::span<const PictureFormat> formats = pictureFormats();
  // AddHandler appends, so this loop puts PNM ahead of the table's other formats when files are
  // probed.
  for (const PictureFormat& format : formats)
    if (format.type == wxBITMAP_TYPE_PNM) wxImage::AddHandler(new PictureImageHandler(format));
  for (const PictureFormat& format : formats)
    if (format.type != wxBITMAP_TYPE_PNM) wxImage::AddHandler(new PictureImageHandler(format));
  wxImage::AddHandler(new WebpImageHandler);
  // Inserted at the front, ahead of the toolkit's TIFF handler, because many camera raws begin
  // with an ordinary TIFF header. It is also the type the check at the top looks for.
  wxImage::InsertHandler(new RawImageHandler);
  registerPictureTypeCarrier();
}

}  // namespace tsl
