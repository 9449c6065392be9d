/*
 * Turns the bytes of a picture file into short texts for its format, colour and encoding, without
 * decoding the pixels. describeImageFormat compares signatures, with weak ones such as a single
 * byte near the end, and hands the buffer to one describer. That describer fills in what the
 * header bears out and leaves the other texts empty when the buffer is short or the header makes
 * no sense. The functions after it serve details taken from elsewhere: a decoded wxImage, a type
 * number, the picture's sides or a PNG's density chunk. No state is kept between calls.
 */
#include "imageio/image_format_description.h"

#include "core/byte_order.h"
#include "core/format_size.h"
#include "core/text.h"
#include "formats/pictures/blp.h"
#include "formats/pictures/camera_raw.h"
#include "formats/pictures/dds.h"
#include "formats/pictures/jpeg2000.h"
#include "formats/pictures/pnm.h"
#include "formats/pictures/qoi.h"
#include "formats/pictures/radiance_hdr.h"
#include "formats/pictures/svg_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

namespace tsl {

namespace {

const char kTimes[] = "\xC3\x97";  // U+00D7 MULTIPLICATION SIGN

// The texts are UTF-8, and kTimes is two bytes long, so they are converted explicitly instead of
// by the locale's encoding.
wxString utf8Text(const std::string& text) { return fromUtf8(text); }

// The length is compared first, so a buffer shorter than the text is never read past its end.
bool startsWith(const std::uint8_t* bytes, std::size_t count, const char* text) {
  const std::size_t length = std::strlen(text);
  return count >= length && std::memcmp(bytes, text, length) == 0;
}

// Expects the eight signature bytes to have been matched. The last byte read is the interlace
// method at 28, hence the 29 bytes; a shorter buffer still gets the format's name.
void describePng(const std::uint8_t* b, std::size_t n, ImageFormatDescription& out) {
  out.format = "PNG";
  if (n < 29 || std::memcmp(b + 12, "IHDR", 4) != 0) return;
  // The depth is per sample, so the texts multiply it: 16 with colour type 2 reads as 48-bit RGB.
  const int depth = b[24];
  switch (b[25]) {
    case 0:
      out.colour = utf8Text(fmt::format("{}-bit greyscale", depth));
      break;
    case 2:
      out.colour = utf8Text(fmt::format("{}-bit RGB", 3 * depth));
      break;
    case 3:
      // Here the depth is the width of a palette index, not of a colour: 8 means up to 256
      // colours.
      out.colour = paletteText(depth);
      break;
    case 4:
      out.colour = utf8Text(fmt::format("{}-bit greyscale + alpha", 2 * depth));
      break;
    case 6:
      out.colour = utf8Text(fmt::format("{}-bit RGBA", 4 * depth));
      break;
    default:
      break;
  }
  if (b[28] != 0) out.encoding = "interlaced (Adam7)";
}

// Walks the marker segments up to the first frame header, which holds the precision and the number
// of components. At the top of each round, at must be on a 0xFF byte; anything else ends the walk
// with just the format's name known.
void describeJpeg(const std::uint8_t* b, std::size_t n, ImageFormatDescription& out) {
  out.format = "JPEG";
  if (n < 6) return;
  // Steps over the two bytes of the start marker, which the caller has matched.
  std::size_t at = 2;
  for (;;) {
    if (at >= n || b[at] != 0xFF) return;
    while (at < n && b[at] == 0xFF) ++at;
    // The marker byte and a length behind it.
    if (at >= n || n - at < 3) return;
    const std::uint8_t marker = b[at];
    // These markers stand alone with no length behind them; reading one would take the next marker
    // for a size and lose the chain.
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      ++at;
      continue;
    }
    // The end of the picture or the start of its scan data: no frame header can be found by
    // walking further.
    if (marker == 0xD9 || marker == 0xDA) return;
    // The length counts its own two bytes but not the marker, so less than 2 is damage. The
    // segment must also lie wholly within the buffer.
    const std::size_t length = readBe16(b + at + 1);
    if (length < 2 || at + 1 + length > n) return;
    // The range C0 to CF holds the frame headers, except C4 (Huffman tables), C8 (reserved) and CC
    // (arithmetic coding conditions).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // With a length of at least 8 and the check above, at + 8 is still inside the buffer.
      if (length < 8) return;
      // Behind the two length bytes come the precision, two bytes each of height and width, and
      // then the component count.
      const int precision = b[at + 3];
      const int components = b[at + 8];
      if (components == 4)
        out.colour = utf8Text(fmt::format("{}-bit CMYK", 4 * precision));
      else if (components == 3)
        out.colour = utf8Text(fmt::format("{}-bit YCbCr", 3 * precision));
      else if (components == 1)
        out.colour = utf8Text(fmt::format("{}-bit greyscale", precision));
      else
        out.colour =
            utf8Text(fmt::format("{}-bit, {} channels", components * precision, components));
      const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      out.encoding = progressive ? "progressive" : "baseline";
      return;
    }
    // One marker byte plus the length: a first segment with its marker at 3 and a length of 16
    // ends at 20, where the next 0xFF belongs.
    const std::size_t next = at + 1 + length;
    // Fewer than four bytes can't hold another marker with its length.
    if (next >= n || n - next < 4) return;
    at = next;
  }
}

void describeBmp(const std::uint8_t* b, std::size_t n, ImageFormatDescription& out) {
  out.format = "BMP";
  if (n < 30) return;
  const std::uint32_t header = readLe32(b + 14);
  // The old 12-byte header keeps its bit count at 24, the longer ones at 28. The check for 30
  // bytes above covers both.
  const int bits = readLe16(b + (header == 12 ? 24 : 28));
  switch (bits) {
    case 1:
    case 4:
    case 8:
      out.colour = paletteText(bits);
      break;
    case 16:
      out.colour = "16-bit RGB";
      break;
    case 24:
      out.colour = "24-bit RGB";
      break;
    case 32:
      out.colour = "32-bit RGBA";
      break;
    default:
      break;
  }
  // The compression field exists from the 40-byte header on and ends at byte 33, so it needs more
  // bytes than the bit count did.
  if (header >= 40 && n >= 34) {
    const std::uint32_t compression = readLe32(b + 30);
    if (compression == 1 || compression == 2) out.encoding = "run-length encoded";
  }
}

void describeWebp(const std::uint8_t* b, std::size_t n, ImageFormatDescription& out) {
  out.format = "WebP";
  if (n < 16) return;
  // The name of the first chunk decides. Only the extended form has flags, at byte 20, where the
  // bit of value 2 marks an animation; that is why it asks for 21 bytes.
  if (std::memcmp(b + 12, "VP8L", 4) == 0)
    out.encoding = "lossless";
  else if (std::memcmp(b + 12, "VP8 ", 4) == 0)
    out.encoding = "lossy";
  else if (std::memcmp(b + 12, "VP8X", 4) == 0 && n >= 21)
    out.encoding = (b[20] & 2) != 0 ? "animated" : "extended";
}

// Reads b[3] before parsing, so the caller must have matched the four signature bytes. A header
// that doesn't parse still leaves the version as the format.
void describeBlp(const std::uint8_t* b, std::size_t n, ImageFormatDescription& out) {
  out.format = b[3] == '1' ? "BLP1" : "BLP2";
  const BlpHeader header = parseBlpHeader(b, n);
  if (!header.valid) return;
  std::string encoding;
  switch (header.encoding) {
    case BlpEncoding::Jpeg:
      encoding = "JPEG";
      break;
    // The alpha is stored apart from the palette index, so it is added to the text: "8-bit palette
    // (256 colours) + 8-bit alpha".
    case BlpEncoding::Palette: {
      encoding = "indexed";
      wxString colour = paletteText(8);
      if (header.alphaDepth != 0)
        colour += utf8Text(fmt::format(" + {}-bit alpha", header.alphaDepth));
      out.colour = colour;
      break;
    }
    case BlpEncoding::Dxt1:
      encoding = "DXT1";
      break;
    case BlpEncoding::Dxt3:
      encoding = "DXT3";
      break;
    case BlpEncoding::Dxt5:
      encoding = "DXT5";
      break;
    case BlpEncoding::Bgra:
      encoding = "uncompressed";
      out.colour = header.alphaDepth != 0 ? "32-bit RGBA" : "24-bit RGB";
      break;
  }
  // A count of 1 is just the picture itself and is not worth a mention.
  if (header.mipCount >= 2) encoding += fmt::format(", {} mipmap levels", header.mipCount);
  out.encoding = utf8Text(encoding);
}

const char* floatChannelLetters(int channels) {
  if (channels <= 1) return "R";
  if (channels == 2) return "RG";
  if (channels == 3) return "RGB";
  return "RGBA";
}

void describeDds(const std::uint8_t* b, std::size_t n, ImageFormatDescription& out) {
  out.format = "DDS";
  const DdsHeader header = parseDdsHeader(b, n);
  if (!header.valid) return;
  // The text starts with the pixel format's name and gains the layout and the mipmap levels, as in
  // "name, cube map, 9 mipmap levels".
  std::string encoding = header.format.name;
  switch (header.layout) {
    case DdsLayout::CubeMap:
      encoding += ", cube map";
      break;
    case DdsLayout::Array:
      encoding += fmt::format(", array of {}", header.layerCount);
      break;
    case DdsLayout::Volume:
      encoding += fmt::format(", volume of {} slices", header.layerCount);
      break;
    case DdsLayout::Plain:
      break;
  }
  if (header.mipCount >= 2) encoding += fmt::format(", {} mipmap levels", header.mipCount);
  out.encoding = utf8Text(encoding);

  const DdsPixelFormat& format = header.format;
  // No default case, so a compiler that checks switches over enumerations can point out a kind
  // added later.
  switch (format.kind) {
    case DdsFormatKind::Masked:
      // The bit count covers the whole pixel, alpha included. Alpha-only and greyscale are asked
      // first, since the masks tell just the colour formats apart: green without blue is RG,
      // otherwise the alpha mask decides between RGBA and RGB.
      if (format.alphaOnly)
        out.colour = utf8Text(fmt::format("{}-bit alpha only", format.bitCount));
      else if (format.luminance)
        out.colour = utf8Text(fmt::format("{}-bit greyscale{}", format.bitCount,
                                          format.alphaMask != 0 ? " + alpha" : ""));
      else
        out.colour = utf8Text(fmt::format("{}-bit {}", format.bitCount,
                                          format.blueMask == 0 && format.greenMask != 0 ? "RG"
                                          : format.alphaMask != 0                       ? "RGBA"
                                                                                        : "RGB"));
      break;
    case DdsFormatKind::Unorm16:
      out.colour = "48-bit RGB + 16-bit alpha";
      break;
    case DdsFormatKind::Half:
    case DdsFormatKind::Float:
      out.colour =
          utf8Text(fmt::format("{}, {}-bit float per channel", floatChannelLetters(format.channels),
                               format.kind == DdsFormatKind::Half ? 16 : 32));
      break;
    case DdsFormatKind::R11G11B10Float:
      out.colour = "32-bit float RGB (11, 11, 10)";
      break;
    case DdsFormatKind::Rgb9E5:
      out.colour = "32-bit float RGB (shared exponent)";
      break;
    case DdsFormatKind::Bc1:
    case DdsFormatKind::Bc2:
    case DdsFormatKind::Bc3:
    case DdsFormatKind::Bc4:
    case DdsFormatKind::Bc5:
    case DdsFormatKind::Bc6h:
    case DdsFormatKind::Bc7:
      break;  // block-compressed: the format's name says it
  }
}

void describeJpeg2000(const std::uint8_t* b, std::size_t n, ImageFormatDescription& out) {
  const Jpeg2000Header header = parseJpeg2000Header(b, n);
  // The box form starts with the signature box; a bare code stream with its SOC marker.
  const bool boxForm = n >= 12 && b[0] == 0 && b[3] == 0x0C;
  // Named even when the header doesn't parse, since the caller has already recognised the
  // signature.
  out.format = header.valid && header.isJpx ? "JPEG 2000 (JPX)"
               : boxForm                    ? "JPEG 2000"
                                            : "JPEG 2000 codestream";
  if (!header.valid) return;
  // The depth is per component, so three components of 8 bits read as 24-bit colour.
  const int bits = header.bitDepth;
  switch (header.components) {
    case 3:
      out.colour = utf8Text(fmt::format("{}-bit colour", 3 * bits));
      break;
    case 2:
      out.colour = utf8Text(fmt::format("{}-bit greyscale + alpha", 2 * bits));
      break;
    case 1:
      out.colour = utf8Text(fmt::format("{}-bit greyscale", bits));
      break;
    default:
      out.colour = utf8Text(fmt::format("{} channels of {} bits", header.components, bits));
      break;
  }
  std::string encoding;
  if (header.levels > 0)
    encoding =
        fmt::format("{} wavelet, {} levels",
                    header.reversible ? "reversible 5/3" : "irreversible 9/7", header.levels);
  // Each later part adds its comma only when something stands before it, because the wavelet part
  // is missing when there are no levels.
  if (header.highThroughput) encoding += encoding.empty() ? "High-Throughput" : ", High-Throughput";
  // The reduction is a power of two: 2 gives 1/4 scale. The cap at 30 keeps the shift within its
  // type.
  const int reduction = jpeg2000Reduction(static_cast<std::int64_t>(header.width),
                                          static_cast<std::int64_t>(header.height));
  if (reduction >= 1)
    encoding += fmt::format("{}shown at 1/{} scale", encoding.empty() ? "" : ", ",
                            std::uint64_t{1} << std::min(reduction, 30));
  out.encoding = utf8Text(encoding);
}

void describeSvg(const std::uint8_t* b, std::size_t n, ImageFormatDescription& out) {
  const bool gzip = n >= 2 && b[0] == 0x1F && b[1] == 0x8B;
  const SvgFacts facts = probeSvg(b, n);
  // Any gzip file reaches this function by its first two bytes, so without a valid SVG inside
  // nothing is claimed. Plain text was recognised as SVG by the caller and keeps the name below.
  if (gzip && !facts.valid) return;
  out.format = gzip ? "SVG (compressed)" : "SVG";
  if (!facts.valid) return;
  // The picture's own size may have fractions and is rounded for display; behind it stands the
  // size it is drawn at.
  out.encoding = utf8Text(fmt::format("vector, {}{}{} drawn at {}{}{}",
                                      static_cast<long long>(std::llround(facts.width)), kTimes,
                                      static_cast<long long>(std::llround(facts.height)),
                                      facts.drawWidth, kTimes, facts.drawHeight));
}

void describePcx(const std::uint8_t* b, std::size_t n, ImageFormatDescription& out) {
  // The format is named only after this check, because the caller matched no more than one byte.
  if (n < 68) return;
  out.format = "PCX";
  // Bits per plane times planes: 8 * 3 is 24-bit RGB, while 1 * 4 is a palette of 16 colours.
  const int bits = b[3] * b[65];
  if (bits == 0) return;
  out.colour = bits > 8 ? utf8Text(fmt::format("{}-bit RGB", bits)) : paletteText(bits);
  if (b[2] == 1) out.encoding = "run-length encoded";
}

void describePnm(const std::uint8_t* b, std::size_t n, ImageFormatDescription& out) {
  const PnmHeader header = parsePnmHeader(b, n);
  // The caller saw just the letter P, so without a valid header even the format stays empty.
  if (!header.valid) return;
  switch (header.kind) {
    case PnmKind::PlainBitmap:
    case PnmKind::RawBitmap:
      out.format = "PBM";
      out.colour = "1-bit black and white";
      break;
    case PnmKind::PlainGraymap:
    case PnmKind::RawGraymap:
      out.format = "PGM";
      out.colour = pnmLevelsText(header.maxval, 1, "greyscale");
      break;
    case PnmKind::PlainPixmap:
    case PnmKind::RawPixmap:
      out.format = "PPM";
      out.colour = pnmLevelsText(header.maxval, 3, "RGB");
      break;
    case PnmKind::Pam:
      out.format = "PAM";
      // A PAM file names its channels by tuple type, and the channel count passed on includes
      // alpha: 4 for RGBA with a maximum of 255 gives 32-bit.
      switch (header.tupleType) {
        case PamTupleType::BlackAndWhite:
          out.colour = "1-bit black and white";
          break;
        case PamTupleType::Grayscale:
          out.colour = pnmLevelsText(header.maxval, 1, "greyscale");
          break;
        case PamTupleType::Rgb:
          out.colour = pnmLevelsText(header.maxval, 3, "RGB");
          break;
        case PamTupleType::BlackAndWhiteAlpha:
          out.colour = "black and white + alpha";
          break;
        case PamTupleType::GrayscaleAlpha:
          out.colour = pnmLevelsText(header.maxval, 2, "greyscale + alpha");
          break;
        case PamTupleType::RgbAlpha:
          out.colour = pnmLevelsText(header.maxval, 4, "RGBA");
          break;
      }
      break;
    case PnmKind::FloatRgb:
      out.format = "PFM";
      out.colour = "RGB, 32-bit float per channel";
      break;
    case PnmKind::FloatGrey:
      out.format = "PFM";
      out.colour = "greyscale, 32-bit float";
      break;
  }
  // Three kinds write their samples as decimal text; the others, PAM and the float maps included,
  // count as raw.
  const bool plain = header.kind == PnmKind::PlainBitmap || header.kind == PnmKind::PlainGraymap ||
                     header.kind == PnmKind::PlainPixmap;
  out.encoding = plain ? "plain (ASCII)" : "raw";
}

}  // namespace

ImageFormatDescription describeImageFormat(const std::uint8_t* bytes, std::size_t count) {
  ImageFormatDescription out;
  // Four bytes are the least that lets the tests below read b[0] to b[3] without a check of their
  // own.
  if (bytes == nullptr || count < 4) return out;
  const std::uint8_t* b = bytes;
  const std::size_t n = count;
  // Asked before the signatures, because many camera raw files are built as TIFF and would be
  // named so below. One without a confirmed preview goes on to the ordinary tests.
  if (classifyRaw(b, n) != 0) {
    const RawPreview preview = findRawPreview(b, n);
    if (preview.isRaw) {
      out.format = fromUtf8(preview.formatName);
      out.encoding = "embedded JPEG preview";
      return out;
    }
  }
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 8 && std::memcmp(b, kPng, 8) == 0) {
    describePng(b, n, out);
  } else if (startsWith(b, n, "GIF8")) {
    out.format = "GIF";
    // The top bit says that a global colour table follows, and the low three bits hold its index
    // width less one: 7 gives 8 bits, 256 colours.
    if (n >= 11 && (b[10] & 0x80) != 0) out.colour = paletteText((b[10] & 7) + 1);
  } else if (b[0] == 0xFF && b[1] == 0xD8) {
    describeJpeg(b, n, out);
  } else if (startsWith(b, n, "BM")) {
    describeBmp(b, n, out);
  } else if (n >= 12 && startsWith(b, n, "RIFF") && std::memcmp(b + 8, "WEBP", 4) == 0) {
    describeWebp(b, n, out);
  } else if ((b[0] == 'I' && b[1] == 'I' && b[2] == 0x2A && b[3] == 0) ||
             (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 0x2A)) {
    // The colour stays empty here; tiffColourText gives it from the options of the decoded image.
    out.format = "TIFF";
  } else if (startsWith(b, n, "BLP1") || startsWith(b, n, "BLP2")) {
    describeBlp(b, n, out);
  } else if (startsWith(b, n, "DDS ")) {
    describeDds(b, n, out);
  } else if (startsWith(b, n, "qoif")) {
    out.format = "QOI";
    const QoiHeader header = parseQoiHeader(b, n);
    if (header.valid) {
      out.colour = utf8Text(fmt::format("{}{}", header.channels == 4 ? "32-bit RGBA" : "24-bit RGB",
                                        header.linear ? ", linear" : ""));
      out.encoding = "lossless";
    }
  } else if (isRadianceHdr(b, n)) {
    out.format = "Radiance HDR";
    const RadianceHeader header = parseRadianceHeader(b, n);
    if (header.valid)
      out.colour = header.xyze ? "32-bit XYZE (shared exponent)" : "32-bit RGBE (shared exponent)";
  } else if (isJpeg2000(b, n)) {
    describeJpeg2000(b, n, out);
  } else if (looksLikeSvg(b, n)) {
    describeSvg(b, n, out);
  } else if (b[0] == 0x0A) {
    // A single byte is a weak sign, so this comes after the longer signatures and the SVG test.
    describePcx(b, n, out);
  } else if (b[0] == 'P') {
    describePnm(b, n, out);
  } else if (b[0] == 0x1F && b[1] == 0x8B) {
    // A gzip header says nothing about its content; describeSvg decides whether it holds a
    // picture.
    describeSvg(b, n, out);
  }
  return out;
}

// The type numbers are written out, so they must agree with the numbering the callers use. An
// unlisted number gives an empty text.
wxString bitmapTypeName(int type) {
  switch (type) {
    case 1:
      return "BMP";
    case 3:
      return "ICO";
    case 5:
      return "CUR";
    case 7:
      return "XBM";
    case 9:
      return "XPM";
    case 11:
      return "TIFF";
    case 13:
      return "GIF";
    case 15:
      return "PNG";
    case 17:
      return "JPEG";
    case 19:
      return "PNM";
    case 21:
      return "PCX";
    case 23:
      return "PICT";
    case 27:
      return "ANI";
    case 28:
      return "IFF";
    case 29:
      return "TGA";
    case 32:
      return "WebP";
    default:
      return {};
  }
}

wxString aspectRatioText(int width, int height) {
  if (width < 1 || height < 1) return {};
  // Reduces the sides to lowest terms: 1920 by 1080 share 120 and give 16:9. 1366 by 768 give
  // 683:384, which is too unwieldy, so the quotient is shown instead as 1.78:1.
  const int divisor = std::gcd(width, height);
  const int w = width / divisor;
  const int h = height / divisor;
  if (w <= 64 && h <= 64) return utf8Text(fmt::format("{}:{}", w, h));
  std::string ratio = fmt::format("{:.2f}", static_cast<double>(width) / height);
  wxString text = utf8Text(ratio);
  // The formatting above writes a point in every locale, so it is exchanged for the user's decimal
  // sign.
  const wchar_t point = decimalPoint();
  if (point != L'.') text.Replace(".", wxString(point));
  return text + ":1";
}

// A wxImage holds 8 bits per channel whatever the file had, so this tells of the decoded picture,
// not of the file's depth.
wxString decodedColourText(const wxImage& image) {
  return image.HasAlpha() ? "32-bit RGBA" : "24-bit RGB";
}

wxString tiffColourText(const wxImage& image) {
  // Without both options there is nothing to go by, and the text stays empty.
  if (!image.HasOption(wxIMAGE_OPTION_BITSPERSAMPLE) ||
      !image.HasOption(wxIMAGE_OPTION_SAMPLESPERPIXEL))
    return {};
  const int bits = image.GetOptionInt(wxIMAGE_OPTION_BITSPERSAMPLE);
  const int samples = image.GetOptionInt(wxIMAGE_OPTION_SAMPLESPERPIXEL);
  if (bits <= 0 || samples <= 0) return {};
  // Photometric 3 is TIFF's palette colour. It is asked before the sample count, because a palette
  // picture has one sample and would pass for greyscale.
  if (image.HasOption(wxIMAGE_OPTION_TIFF_PHOTOMETRIC) &&
      image.GetOptionInt(wxIMAGE_OPTION_TIFF_PHOTOMETRIC) == 3)
    return paletteText(bits);
  if (samples < 3)
    return utf8Text(
        fmt::format("{}-bit greyscale{}", bits * samples, samples == 2 ? " + alpha" : ""));
  return utf8Text(fmt::format("{}-bit {}", bits * samples, samples == 3 ? "RGB" : "RGBA"));
}

// Walks the chunks to the physical size chunk and converts its pixels per metre to dots per inch.
// The result counts only when true is returned: x and y may have been written even when it is
// false.
bool pngDensity(const std::uint8_t* bytes, std::size_t count, long& x, long& y) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (count < 8 || std::memcmp(bytes, kPng, 8) != 0) return false;
  // Widened to unsigned before shifting, since a byte of 128 or more shifted by 24 would not fit a
  // signed int.
  const auto word = [bytes](std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
  };
  std::size_t at = 8;
  // Twelve bytes are the least a chunk takes: length, type and checksum of four each. at never
  // passes count, so the subtraction can't wrap.
  while (count - at >= 12) {
    const std::uint32_t length = word(at);
    const std::uint8_t* type = bytes + at + 4;
    // The density chunk has to come before the image data, so the search can end here.
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return false;
    if (std::memcmp(type, "pHYs", 4) == 0) {
      // The chunk's data is two words and a unit byte, nine bytes in all.
      if (length != 9 || count - at - 8 < 9) return false;
      const std::uint32_t perMetreX = word(at + 8), perMetreY = word(at + 12);
      // Unit 1 is the metre; unit 0 gives just the pixel's proportions, from which no density
      // follows.
      if (bytes[at + 16] != 1 || perMetreX == 0 || perMetreY == 0) return false;
      // 3780 pixels per metre * 0.0254 = 96.012, which rounds to 96 dpi.
      x = std::lround(perMetreX * 0.0254);
      y = std::lround(perMetreY * 0.0254);
      return x > 0 && y > 0;
    }
    // Compared by subtraction, so a huge length can't overflow a sum, and at stays within the
    // buffer after the step.
    if (length > count - at - 12) return false;
    at += std::size_t{length} + 12;
  }
  return false;
}

wxString densityText(const wxImage& image) {
  if (!image.HasOption(wxIMAGE_OPTION_RESOLUTIONX) || !image.HasOption(wxIMAGE_OPTION_RESOLUTIONY))
    return {};
  long x = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX);
  long y = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY);
  if (x <= 0 || y <= 0) return {};
  const int unit = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT);
  if (unit == wxIMAGE_RESOLUTION_CM) {
    // 118 per centimetre is 299.72 per inch; adding 0.5 before the cut rounds it to 300.
    x = static_cast<long>(x * 2.54 + 0.5);
    y = static_cast<long>(y * 2.54 + 0.5);
  } else if (unit != wxIMAGE_RESOLUTION_INCHES) {
    // Without a unit the two numbers are a mere proportion, so no dpi is shown.
    return {};
  }
  if (x == y) return utf8Text(fmt::format("{} dpi", x));
  return utf8Text(fmt::format("{}{}{} dpi", x, kTimes, y));
}

// The clamp keeps the shift defined for odd depths out of a file; the text still shows bits as
// given. 4 gives "4-bit palette (16 colours)".
wxString paletteText(int bits) {
  return utf8Text(fmt::format("{}-bit palette ({} colours)", bits,
                              std::uint64_t{1} << std::clamp(bits, 0, 63)));
}

wxString pnmLevelsText(unsigned maxval, int channels, const char* name) {
  // Stays at 16 when maxval is beyond 65535; the test below then fails and the levels are shown.
  int bits = 16;
  for (int b = 1; b <= 16; ++b)
    if (maxval < (1u << b)) {
      bits = b;
      break;
    }
  // A depth is named only when maxval fills it: 255 with three channels is 24-bit, while 100 needs
  // 7 bits but falls short of 127 and reads as 101 levels a channel.
  if (maxval == (1u << bits) - 1) return utf8Text(fmt::format("{}-bit {}", channels * bits, name));
  // Widened before adding one, so the largest unsigned value doesn't wrap to 0 levels.
  return utf8Text(fmt::format("{}, {} levels a channel", name, std::uint64_t{maxval} + 1));
}

}  // namespace tsl
