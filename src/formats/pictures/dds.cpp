/*
 * Turns the first image of a DDS texture into 8-bit RGB, with an alpha plane for the formats that
 * carry one. parseDdsHeader checks the fixed-offset fields, maps the stored format code or bit
 * masks to a DdsPixelFormat, and works out where the first image starts and how many bytes it
 * takes. decodeDds compares that length with the buffer and then picks one of three decoders by
 * format kind: blocks, bit masks, or wide and packed numbers. The decoders do no length checks of
 * their own, so the header must be parsed and compared with the buffer first. Adding a format
 * means keeping its kind, its channel count or masks, the length calculation and the decoder's
 * step in agreement.
 */
#include "formats/pictures/dds.h"

#include "core/byte_order.h"
#include "formats/pictures/dds_blocks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace tsl {

namespace {

// Puts the first character in the lowest byte, so the result equals what readLe32 gives for the
// same four bytes in a file: "DXT1" becomes 0x31545844. Being constexpr, it can serve as a case
// label. The casts through unsigned char keep a character above 127 from spreading its sign bit
// over the higher bytes.
constexpr std::uint32_t ddsFourCc(const char (&text)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24);
}

// The name pointer is stored as given, so callers pass string literals. The channel count stays 0
// because the masks alone tell decodeDdsMasked what exists; a zero mask means the channel is
// absent.
DdsPixelFormat ddsMasked(const char* name, std::uint32_t bits, std::uint32_t red,
                         std::uint32_t green, std::uint32_t blue, std::uint32_t alpha) {
  DdsPixelFormat format;
  format.kind = DdsFormatKind::Masked;
  format.name = name;
  format.bitCount = bits;
  format.redMask = red;
  format.greenMask = green;
  format.blueMask = blue;
  format.alphaMask = alpha;
  return format;
}

// The channel count matters for Unorm16, Half and Float, where it decides the alpha plane and how
// channels are spread over RGB, and for the last two also the bytes per pixel. Block kinds leave
// it at 0.
DdsPixelFormat ddsOfKind(DdsFormatKind kind, const char* name, std::int32_t channels = 0,
                         bool isSigned = false) {
  DdsPixelFormat format;
  format.kind = kind;
  format.name = name;
  format.channels = channels;
  format.isSigned = isSigned;
  return format;
}

// Accepts both four-character codes and small integers kept in the same field. Those integers are
// a different numbering from the one in ddsFormatFromDxgi: 81 is L16 here but signed BC4 there, so
// the two tables can't be merged. On false, the format is left untouched.
bool ddsFormatFromFourCc(std::uint32_t fourCc, DdsPixelFormat& format) {
  switch (fourCc) {
    case ddsFourCc("DXT1"):
      format = ddsOfKind(DdsFormatKind::Bc1, "DXT1");
      return true;
    case ddsFourCc("DXT2"):
      format = ddsOfKind(DdsFormatKind::Bc2, "DXT2");
      // The blocks are laid out as for DXT3; this flag makes decodeDdsBlocks divide the colour by
      // alpha again.
      format.premultiplied = true;
      return true;
    case ddsFourCc("DXT3"):
      format = ddsOfKind(DdsFormatKind::Bc2, "DXT3");
      return true;
    case ddsFourCc("DXT4"):
      format = ddsOfKind(DdsFormatKind::Bc3, "DXT4");
      format.premultiplied = true;
      return true;
    case ddsFourCc("DXT5"):
      format = ddsOfKind(DdsFormatKind::Bc3, "DXT5");
      return true;
    case ddsFourCc("RXGB"):
      format = ddsOfKind(DdsFormatKind::Bc3, "RXGB");
      // Makes decodeDdsBlocks take red from the alpha position and produce no alpha plane.
      format.swizzledRxgb = true;
      return true;
    case ddsFourCc("ATI1"):
    case ddsFourCc("BC4U"):
      format = ddsOfKind(DdsFormatKind::Bc4, "BC4");
      return true;
    case ddsFourCc("BC4S"):
      format = ddsOfKind(DdsFormatKind::Bc4, "BC4 (signed)", 0, true);
      return true;
    case ddsFourCc("ATI2"):
    case ddsFourCc("BC5U"):
      format = ddsOfKind(DdsFormatKind::Bc5, "BC5");
      return true;
    case ddsFourCc("BC5S"):
      format = ddsOfKind(DdsFormatKind::Bc5, "BC5 (signed)", 0, true);
      return true;
    case 36:
      format = ddsOfKind(DdsFormatKind::Unorm16, "A16B16G16R16", 4);
      return true;
    case 81:
      format = ddsMasked("L16", 16, 0xFFFF, 0, 0, 0);
      format.luminance = true;
      return true;
    case 111:
      format = ddsOfKind(DdsFormatKind::Half, "R16F", 1);
      return true;
    case 112:
      format = ddsOfKind(DdsFormatKind::Half, "G16R16F", 2);
      return true;
    case 113:
      format = ddsOfKind(DdsFormatKind::Half, "A16B16G16R16F", 4);
      return true;
    case 114:
      format = ddsOfKind(DdsFormatKind::Float, "R32F", 1);
      return true;
    case 115:
      format = ddsOfKind(DdsFormatKind::Float, "G32R32F", 2);
      return true;
    case 116:
      format = ddsOfKind(DdsFormatKind::Float, "A32B32G32R32F", 4);
      return true;
    default:
      return false;
  }
}

}  // namespace

// Several numbers share one entry where the bytes are laid out alike, such as typeless, UNORM and
// sRGB variants; 8-bit codes are then shown as stored, with no transfer curve applied. On false,
// the format is left untouched.
bool ddsFormatFromDxgi(std::uint32_t dxgi, DdsPixelFormat& format) {
  switch (dxgi) {
    case 2:
      format = ddsOfKind(DdsFormatKind::Float, "R32G32B32A32_FLOAT", 4);
      return true;
    case 6:
      format = ddsOfKind(DdsFormatKind::Float, "R32G32B32_FLOAT", 3);
      return true;
    case 9:
    case 11:
      format = ddsOfKind(DdsFormatKind::Unorm16, "R16G16B16A16_UNORM", 4);
      return true;
    case 10:
      format = ddsOfKind(DdsFormatKind::Half, "R16G16B16A16_FLOAT", 4);
      return true;
    case 16:
      format = ddsOfKind(DdsFormatKind::Float, "R32G32_FLOAT", 2);
      return true;
    case 23:
    case 24:
      // Red sits in the lowest ten bits and alpha in the top two, so alpha has just four levels,
      // which decodeDdsMasked spreads to 0, 85, 170 and 255.
      format = ddsMasked("R10G10B10A2_UNORM", 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000);
      return true;
    case 26:
      format = ddsOfKind(DdsFormatKind::R11G11B10Float, "R11G11B10_FLOAT", 3);
      return true;
    case 27:
    case 28:
    case 29:
      format = ddsMasked("R8G8B8A8_UNORM", 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
      return true;
    case 33:
    case 35:
      // With no blue mask, blue decodes to 0 rather than the pixel turning grey; grey needs the
      // luminance flag, as R16_UNORM sets it.
      format = ddsMasked("R16G16_UNORM", 32, 0xFFFF, 0xFFFF0000, 0, 0);
      return true;
    case 34:
      format = ddsOfKind(DdsFormatKind::Half, "R16G16_FLOAT", 2);
      return true;
    case 41:
      format = ddsOfKind(DdsFormatKind::Float, "R32_FLOAT", 1);
      return true;
    case 48:
    case 49:
      format = ddsMasked("R8G8_UNORM", 16, 0xFF, 0xFF00, 0, 0);
      return true;
    case 53:
    case 56:
      format = ddsMasked("R16_UNORM", 16, 0xFFFF, 0, 0, 0);
      format.luminance = true;
      return true;
    case 54:
      format = ddsOfKind(DdsFormatKind::Half, "R16_FLOAT", 1);
      return true;
    case 60:
    case 61:
      format = ddsMasked("R8_UNORM", 8, 0xFF, 0, 0, 0);
      format.luminance = true;
      return true;
    case 65:
      format = ddsMasked("A8_UNORM", 8, 0, 0, 0, 0xFF);
      format.alphaOnly = true;
      return true;
    case 67:
      format = ddsOfKind(DdsFormatKind::Rgb9E5, "R9G9B9E5_SHAREDEXP", 3);
      return true;
    case 70:
    case 71:
    case 72:
      format = ddsOfKind(DdsFormatKind::Bc1, "BC1");
      return true;
    case 73:
    case 74:
    case 75:
      format = ddsOfKind(DdsFormatKind::Bc2, "BC2");
      return true;
    case 76:
    case 77:
    case 78:
      format = ddsOfKind(DdsFormatKind::Bc3, "BC3");
      return true;
    case 79:
    case 80:
      format = ddsOfKind(DdsFormatKind::Bc4, "BC4");
      return true;
    case 81:
      format = ddsOfKind(DdsFormatKind::Bc4, "BC4 (signed)", 0, true);
      return true;
    case 82:
    case 83:
      format = ddsOfKind(DdsFormatKind::Bc5, "BC5");
      return true;
    case 84:
      format = ddsOfKind(DdsFormatKind::Bc5, "BC5 (signed)", 0, true);
      return true;
    case 85:
      format = ddsMasked("B5G6R5_UNORM", 16, 0xF800, 0x7E0, 0x1F, 0);
      return true;
    case 86:
      format = ddsMasked("B5G5R5A1_UNORM", 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
      return true;
    case 87:
    case 90:
    case 91:
      format = ddsMasked("B8G8R8A8_UNORM", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
      return true;
    case 88:
    case 92:
    case 93:
      // The alpha mask is 0 although the pixel has a fourth byte, so the filler is never taken for
      // transparency and no alpha plane is made.
      format = ddsMasked("B8G8R8X8_UNORM", 32, 0xFF0000, 0xFF00, 0xFF, 0);
      return true;
    case 94:
    case 95:
      format = ddsOfKind(DdsFormatKind::Bc6h, "BC6H");
      return true;
    case 96:
      format = ddsOfKind(DdsFormatKind::Bc6h, "BC6H (signed)", 0, true);
      return true;
    case 97:
    case 98:
    case 99:
      format = ddsOfKind(DdsFormatKind::Bc7, "BC7");
      return true;
    case 115:
      format = ddsMasked("B4G4R4A4_UNORM", 16, 0xF00, 0xF0, 0xF, 0xF000);
      return true;
    default:
      return false;
  }
}

// An invalid header gives 0, which every buffer satisfies, so callers must test valid as well as
// the size.
std::uint64_t DdsHeader::requiredSize() const {
  if (!valid) return 0;
  return dataOffset + static_cast<std::uint64_t>(dataLength);
}

// Each early return hands back a header still at its defaults, with valid false. The layout, sizes
// and format are filled in only once the format has been accepted.
DdsHeader parseDdsHeader(const std::uint8_t* data, std::size_t size) {
  DdsHeader header;
  // The 128 bytes are the four of the signature plus the 124 the header declares for itself. Every
  // fixed-offset read below up to offset 112 relies on this check.
  if (data == nullptr || size < 128 || std::memcmp(data, "DDS ", 4) != 0 ||
      readLe32(data + 4) != 124)
    return header;
  const std::uint32_t height = readLe32(data + 12);
  const std::uint32_t width = readLe32(data + 16);
  // Besides the limit per side, the area may not exceed 2^27 pixels, so 32768 by 4096 just passes.
  // At 16 bytes per pixel, the widest format, the first image then stays within 2^31 bytes, well
  // inside the 64-bit length.
  if (width < 1 || width > 32768 || height < 1 || height > 32768 ||
      static_cast<std::uint64_t>(width) * height > 134217728)
    return header;
  // A depth of 0 is read as a single slice. The value is used only when the texture turns out to
  // be a volume.
  std::uint32_t depth = readLe32(data + 24);
  if (depth == 0) depth = 1;
  depth = std::min<std::uint32_t>(depth, 65535);
  const std::uint32_t flags = readLe32(data + 80);
  const std::uint32_t fourCc = readLe32(data + 84);

  DdsPixelFormat format;
  if ((flags & 0x4) != 0 && fourCc == ddsFourCc("DX10")) {
    // The extended header takes 20 more bytes, from 128 to 147, so the size is tested before the
    // format number at 128 is read, and pixel data starts at 148.
    if (size < 148 || !ddsFormatFromDxgi(readLe32(data + 128), format)) return header;
    const std::uint32_t dimension = readLe32(data + 132);
    const std::uint32_t misc = readLe32(data + 136) & 0xFF;
    const std::uint32_t arraySize = readLe32(data + 140);
    // The order of the tests decides mixed cases: volume wins over cube, and cube over array. An
    // array of cubes is therefore reported as one cube map with 6 layers, and an array size of 0
    // or 1 stays a plain image.
    if (dimension == 4) {
      header.layout = DdsLayout::Volume;
      header.layerCount = depth;
    } else if ((misc & 0x4) != 0) {
      header.layout = DdsLayout::CubeMap;
      header.layerCount = 6;
    } else if (arraySize >= 2) {
      header.layout = DdsLayout::Array;
      header.layerCount = std::min<std::uint32_t>(arraySize, 65535);
    }
    header.dataOffset = 148;
  } else {
    if ((flags & 0x4) != 0) {
      if (!ddsFormatFromFourCc(fourCc, format)) return header;
    } else {
      const std::uint32_t bits = readLe32(data + 88);
      const std::uint32_t red = readLe32(data + 92);
      const std::uint32_t green = readLe32(data + 96);
      const std::uint32_t blue = readLe32(data + 100);
      const std::uint32_t storedAlpha = readLe32(data + 104);
      // decodeDdsMasked reads whole bytes per pixel, from one to four, so other bit counts are
      // refused here.
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return header;
      // Masks may not reach beyond the pixel: at 16 bits the limit is 0xFFFF. The 32-bit case is
      // left out because every mask fits and shifting a 32-bit one by 32 is undefined.
      if (bits < 32) {
        const std::uint32_t limit = (1u << bits) - 1;
        if (red > limit || green > limit || blue > limit || storedAlpha > limit) return header;
      }
      // The stored alpha mask counts only when the flags announce alpha beside colour. The
      // alpha-only case below goes by another flag bit, so it uses the stored mask directly.
      const std::uint32_t alpha = (flags & 0x1) != 0 ? storedAlpha : 0;
      // Luminance keeps only the red mask; whatever the green and blue masks hold is dropped. Such
      // a format without a red mask has nothing to show and is refused.
      if ((flags & 0x20000) != 0) {
        if (red == 0) return header;
        format = ddsMasked("uncompressed", bits, red, 0, 0, alpha);
        format.luminance = true;
      } else if (red == 0 && green == 0 && blue == 0 && (flags & 0x2) != 0) {
        if (storedAlpha == 0) return header;
        format = ddsMasked("uncompressed", bits, 0, 0, 0, storedAlpha);
        format.alphaOnly = true;
      } else if (red == 0 && green == 0 && blue == 0 && (flags & 0x40) == 0) {
        return header;
      } else {
        format = ddsMasked("uncompressed", bits, red, green, blue, alpha);
      }
    }
    const std::uint32_t caps2 = readLe32(data + 112);
    // Older headers mark each cube face they contain with its own bit, so the layer count is the
    // number of bits set: 0xFC00 gives 6 and 0x0C00 gives 2. The cube bit is tested before the
    // volume bit.
    if ((caps2 & 0x200) != 0) {
      header.layout = DdsLayout::CubeMap;
      header.layerCount = static_cast<std::uint32_t>(std::popcount(caps2 & 0xFC00u));
    } else if ((caps2 & 0x200000) != 0) {
      header.layout = DdsLayout::Volume;
      header.layerCount = depth;
    }
    header.dataOffset = 128;
  }

  // A count of 0 means just the main image. The count is only reported: the length below covers
  // the first level whatever it says.
  std::uint32_t mips = readLe32(data + 28);
  if (mips == 0) mips = 1;
  header.mipCount = std::min<std::uint32_t>(mips, 32);
  header.width = width;
  header.height = height;
  header.format = format;

  // Blocks cover 4 by 4 pixels, and partly filled ones at the edges are stored whole. A 5 by 5
  // image needs 2 by 2 blocks, which is 32 bytes at 8 per block or 64 at 16.
  const std::int64_t blocks = static_cast<std::int64_t>((width + 3) / 4) * ((height + 3) / 4);
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  switch (format.kind) {
    case DdsFormatKind::Bc1:
    case DdsFormatKind::Bc4:
      header.dataLength = blocks * 8;
      break;
    case DdsFormatKind::Bc2:
    case DdsFormatKind::Bc3:
    case DdsFormatKind::Bc5:
    case DdsFormatKind::Bc6h:
    case DdsFormatKind::Bc7:
      header.dataLength = blocks * 16;
      break;
    case DdsFormatKind::Masked:
      // Rows are taken as tightly packed, without padding: 3 by 2 pixels at 24 bits take 18 bytes.
      // decodeDdsMasked steps through the data on the same assumption.
      header.dataLength = pixels * (format.bitCount / 8);
      break;
    case DdsFormatKind::Unorm16:
      header.dataLength = pixels * 8;
      break;
    case DdsFormatKind::Half:
      header.dataLength = pixels * format.channels * 2;
      break;
    case DdsFormatKind::Float:
      header.dataLength = pixels * format.channels * 4;
      break;
    case DdsFormatKind::R11G11B10Float:
    case DdsFormatKind::Rgb9E5:
      header.dataLength = pixels * 4;
      break;
  }
  // Set last, so a true value means that all the other fields have been filled in.
  header.valid = header.dataLength > 0;
  return header;
}

namespace {

// Rescales a signed code to an unsigned byte with integer arithmetic: -127 gives 0, 0 gives 127
// and 127 gives 255.
std::uint8_t ddsSignedToByte(std::uint8_t stored) {
  const int v = static_cast<std::int8_t>(stored);
  return static_cast<std::uint8_t>((255 * v + 32385) / 254);
}

// Alpha is a coverage value and not light, so it is scaled evenly instead of going through the
// sRGB curve: 0.5 gives 128. The negated comparison also sends NaN to 0, which keeps the cast
// below within range.
std::uint8_t ddsLinearAlpha(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<std::uint8_t>(value * 255.0f + 0.5f);
}

// Expands the unsigned small floats of R11G11B10, which have a 5-bit exponent with bias 15 and no
// sign. With 6 mantissa bits, exponent 15 and mantissa 32 give (32 + 64) / 64 = 1.5. Exponent 0
// has no implied leading bit; exponent 31 would be infinity or NaN and is turned into 1 or 0, so
// that only finite values go on.
float ddsPackedFloat(std::uint32_t exponent, std::uint32_t mantissa, int mantissaBits) {
  if (exponent == 0) return std::ldexp(static_cast<float>(mantissa), -14 - mantissaBits);
  if (exponent == 31) return mantissa == 0 ? 1.0f : 0.0f;
  return std::ldexp(static_cast<float>(mantissa + (1u << mantissaBits)),
                    static_cast<int>(exponent) - 15 - mantissaBits);
}

float ddsLe32Float(const std::uint8_t* p) { return std::bit_cast<float>(readLe32(p)); }

// Handles the kinds after Masked. The pixels must hold the header's dataLength bytes, which
// decodeDds has checked.
bool ddsDecodePixels(const std::uint8_t* pixels, const DdsHeader& header, DecodedImage& image) {
  const DdsPixelFormat& format = header.format;
  const bool withAlpha =
      (format.kind == DdsFormatKind::Unorm16 || format.kind == DdsFormatKind::Half ||
       format.kind == DdsFormatKind::Float) &&
      format.channels == 4;
  if (!image.allocate(static_cast<std::int32_t>(header.width),
                      static_cast<std::int32_t>(header.height), withAlpha))
    return false;
  const std::size_t count = static_cast<std::size_t>(header.width) * header.height;
  std::uint8_t* rgb = image.rgb.data();
  std::uint8_t* alpha = withAlpha ? image.alpha.data() : nullptr;
  const int channels = format.channels;
  // Spreads one pixel's channels over RGB: one channel becomes grey, and two leave blue at 0. The
  // alpha pointer is set only for four-channel formats, so the fourth value is always a real one
  // when it is used.
  const auto store = [&](std::size_t i, const std::uint8_t* values) {
    std::uint8_t* out = rgb + 3 * i;
    if (channels == 1) {
      out[0] = out[1] = out[2] = values[0];
    } else {
      out[0] = values[0];
      out[1] = values[1];
      out[2] = channels >= 3 ? values[2] : 0;
      if (alpha != nullptr) alpha[i] = values[3];
    }
  };
  switch (format.kind) {
    case DdsFormatKind::Unorm16:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels + 8 * i;
        // Keeps the high byte of each little-endian 16-bit channel, so 0x80FF becomes 0x80. The
        // low byte is dropped without rounding.
        const std::uint8_t values[4] = {p[1], p[3], p[5], p[7]};
        store(i, values);
      }
      break;
    case DdsFormatKind::Half:
    case DdsFormatKind::Float: {
      const bool half = format.kind == DdsFormatKind::Half;
      // This step must match the bytes per pixel that parseDdsHeader used for the length, or the
      // loop would leave the checked range.
      const std::size_t step = static_cast<std::size_t>(channels) * (half ? 2 : 4);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels + step * i;
        std::uint8_t values[4] = {0, 0, 0, 255};
        for (int c = 0; c < channels; ++c) {
          const float v = half ? halfToFloat(readLe16(p + 2 * c)) : ddsLe32Float(p + 4 * c);
          values[c] = c == 3 ? ddsLinearAlpha(v) : linearToSrgb8(v);
        }
        store(i, values);
      }
      break;
    }
    case DdsFormatKind::R11G11B10Float:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = readLe32(pixels + 4 * i);
        std::uint8_t* out = rgb + 3 * i;
        // From the lowest bit up, red and green take 11 bits each and blue 10. In each channel the
        // mantissa lies below its 5-bit exponent, and blue has one mantissa bit fewer.
        out[0] = linearToSrgb8(ddsPackedFloat((word >> 6) & 0x1F, word & 0x3F, 6));
        out[1] = linearToSrgb8(ddsPackedFloat((word >> 17) & 0x1F, (word >> 11) & 0x3F, 6));
        out[2] = linearToSrgb8(ddsPackedFloat((word >> 27) & 0x1F, (word >> 22) & 0x1F, 5));
      }
      break;
    case DdsFormatKind::Rgb9E5:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = readLe32(pixels + 4 * i);
        // All three channels share the top five bits as exponent. The 24 is the bias of 15 plus
        // the 9 mantissa bits, which count as a fraction: exponent 16 gives -8, so a mantissa of
        // 256 means 1.0.
        const int exponent = static_cast<int>(word >> 27) - 24;
        std::uint8_t* out = rgb + 3 * i;
        out[0] = linearToSrgb8(std::ldexp(static_cast<float>(word & 0x1FF), exponent));
        out[1] = linearToSrgb8(std::ldexp(static_cast<float>((word >> 9) & 0x1FF), exponent));
        out[2] = linearToSrgb8(std::ldexp(static_cast<float>((word >> 18) & 0x1FF), exponent));
      }
      break;
    case DdsFormatKind::Bc1:
    case DdsFormatKind::Bc2:
    case DdsFormatKind::Bc3:
    case DdsFormatKind::Bc4:
    case DdsFormatKind::Bc5:
    case DdsFormatKind::Bc6h:
    case DdsFormatKind::Bc7:
    case DdsFormatKind::Masked:
      return false;
  }
  return true;
}

}  // namespace

// Decodes block by block into a small buffer, then copies the texels that fall inside the image.
// The block pointer moves on in step with the columns, so clipping at the edges never disturbs the
// position in the data.
bool decodeDdsBlocks(const std::uint8_t* blocks, const DdsHeader& header, DecodedImage& image) {
  const DdsPixelFormat& format = header.format;
  const DdsFormatKind kind = format.kind;
  // Relies on the block kinds being numbered first in DdsFormatKind, up to Bc7. It also means that
  // the later kinds listed in the switches below never reach them.
  if (static_cast<std::uint32_t>(kind) > static_cast<std::uint32_t>(DdsFormatKind::Bc7))
    return false;
  const bool withAlpha = (kind == DdsFormatKind::Bc1 || kind == DdsFormatKind::Bc2 ||
                          kind == DdsFormatKind::Bc3 || kind == DdsFormatKind::Bc7) &&
                         !format.swizzledRxgb;
  const auto width = static_cast<std::int32_t>(header.width);
  const auto height = static_cast<std::int32_t>(header.height);
  if (!image.allocate(width, height, withAlpha)) return false;
  const int blockBytes = (kind == DdsFormatKind::Bc1 || kind == DdsFormatKind::Bc4) ? 8 : 16;
  const std::int32_t columns = (width + 3) / 4;
  const std::int32_t rows = (height + 3) / 4;
  std::uint8_t* rgb = image.rgb.data();
  std::uint8_t* alpha = withAlpha ? image.alpha.data() : nullptr;
  const std::uint8_t* block = blocks;
  for (std::int32_t by = 0; by < rows; ++by) {
    for (std::int32_t bx = 0; bx < columns; ++bx, block += blockBytes) {
      // Room for 16 texels of four bytes. BC4 and BC5 results are read back more tightly, at one
      // and two bytes per texel, while BC6H uses the float buffer with three values each.
      std::uint8_t texel[64];
      float hdr[48];
      switch (kind) {
        case DdsFormatKind::Bc1:
          decodeBc1Block(block, texel, true);
          break;
        case DdsFormatKind::Bc2:
          decodeBc2Block(block, texel);
          break;
        case DdsFormatKind::Bc3:
          decodeBc3Block(block, texel);
          break;
        case DdsFormatKind::Bc4:
          decodeBc4Block(block, texel, 1, format.isSigned);
          break;
        case DdsFormatKind::Bc5:
          decodeBc5Block(block, texel, format.isSigned);
          break;
        case DdsFormatKind::Bc6h:
          decodeBc6hBlock(block, hdr, format.isSigned);
          break;
        case DdsFormatKind::Bc7:
        case DdsFormatKind::Masked:
        case DdsFormatKind::Unorm16:
        case DdsFormatKind::Half:
        case DdsFormatKind::Float:
        case DdsFormatKind::R11G11B10Float:
        case DdsFormatKind::Rgb9E5:
          decodeBc7Block(block, texel);
          break;
      }
      for (int j = 0; j < 4; ++j) {
        const std::int32_t y = 4 * by + j;
        // Edge blocks reach past the image. At a width of 5, the second block supplies only x = 4,
        // and its other columns are skipped; writing them would spill into the next row or past
        // the end.
        if (y >= height) break;
        for (int i = 0; i < 4; ++i) {
          const std::int32_t x = 4 * bx + i;
          if (x >= width) break;
          const int k = 4 * j + i;
          const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
          std::uint8_t* out = rgb + 3 * at;
          switch (kind) {
            case DdsFormatKind::Bc6h:
              out[0] = linearToSrgb8(hdr[3 * k]);
              out[1] = linearToSrgb8(hdr[3 * k + 1]);
              out[2] = linearToSrgb8(hdr[3 * k + 2]);
              break;
            case DdsFormatKind::Bc5:
              out[0] = format.isSigned ? ddsSignedToByte(texel[2 * k]) : texel[2 * k];
              out[1] = format.isSigned ? ddsSignedToByte(texel[2 * k + 1]) : texel[2 * k + 1];
              out[2] = 0;
              break;
            case DdsFormatKind::Bc4:
              out[0] = out[1] = out[2] = format.isSigned ? ddsSignedToByte(texel[k]) : texel[k];
              break;
            case DdsFormatKind::Bc1:
            case DdsFormatKind::Bc2:
            case DdsFormatKind::Bc3:
            case DdsFormatKind::Bc7:
            case DdsFormatKind::Masked:
            case DdsFormatKind::Unorm16:
            case DdsFormatKind::Half:
            case DdsFormatKind::Float:
            case DdsFormatKind::R11G11B10Float:
            case DdsFormatKind::Rgb9E5: {
              const std::uint8_t* p = texel + 4 * k;
              // Leaves the switch before the alpha copy, as this format has no alpha plane and its
              // fourth value has already been used as red.
              if (format.swizzledRxgb) {
                out[0] = p[3];
                out[1] = p[1];
                out[2] = p[2];
                break;
              }
              const int a = p[3];
              // Undoes the multiplication by alpha: colour 64 at alpha 128 becomes 127. Alpha 0
              // must be left out to avoid dividing by zero, and 255 would change nothing. The
              // clamp catches colours larger than their alpha, such as 200 at 100, which would
              // give 510.
              if (format.premultiplied && a != 0 && a != 255) {
                for (int c = 0; c < 3; ++c)
                  out[c] = static_cast<std::uint8_t>(std::min(255, p[c] * 255 / a));
              } else {
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
              }
              if (alpha != nullptr) alpha[at] = p[3];
              break;
            }
          }
        }
      }
    }
  }
  // BC1 and BC7 may or may not use transparency, and only the decoded texels tell. If all are
  // opaque, the plane is emptied; BC2 and BC3 keep theirs even then.
  if (withAlpha && (kind == DdsFormatKind::Bc1 || kind == DdsFormatKind::Bc7) &&
      std::all_of(image.alpha.begin(), image.alpha.end(), [](std::uint8_t a) { return a == 255; }))
    image.alpha.clear();
  return true;
}

// Reads each pixel as one little-endian number and cuts the channels out with the masks. An
// alpha-only format gets no alpha plane, because its alpha is shown as grey.
bool decodeDdsMasked(const std::uint8_t* pixels, const DdsHeader& header, DecodedImage& image) {
  const DdsPixelFormat& format = header.format;
  const bool withAlpha = format.alphaMask != 0 && !format.alphaOnly;
  if (!image.allocate(static_cast<std::int32_t>(header.width),
                      static_cast<std::int32_t>(header.height), withAlpha))
    return false;
  const unsigned bytes = format.bitCount / 8;
  if (bytes < 1 || bytes > 4) return false;
  // The top field holds the largest value the mask can yield. It is 64 bits wide, like the sample,
  // because a wide mask times 255 would overflow 32 bits.
  struct Channel {
    std::uint32_t mask;
    int shift;
    std::uint64_t top;
  };
  const auto channelOf = [](std::uint32_t mask) {
    Channel channel{mask, 0, 0};
    // A zero mask has 32 trailing zeros, and shifting by that much is undefined, so it is left
    // with shift and top at 0. For 0x7E0 the shift is 5 and the top 63.
    if (mask != 0) {
      channel.shift = std::countr_zero(mask);
      channel.top = mask >> channel.shift;
    }
    return channel;
  };
  // Scales to 0..255 with rounding: 16 out of 31 gives (4080 + 15) / 31 = 132. The test for an
  // absent channel must come first, since its top of 0 would be the divisor. Eight-bit channels
  // skip the division, which would return the same value.
  const auto value = [](const Channel& channel, std::uint32_t p) -> std::uint8_t {
    if (channel.mask == 0) return 0;
    const std::uint64_t v = (p & channel.mask) >> channel.shift;
    if (channel.top == 255) return static_cast<std::uint8_t>(v);
    return static_cast<std::uint8_t>((v * 255 + channel.top / 2) / channel.top);
  };
  const Channel red = channelOf(format.redMask), green = channelOf(format.greenMask),
                blue = channelOf(format.blueMask), alphaChannel = channelOf(format.alphaMask);
  const std::size_t count = static_cast<std::size_t>(header.width) * header.height;
  std::uint8_t* rgb = image.rgb.data();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* q = pixels + bytes * i;
    std::uint32_t p = 0;
    // Gathers only the bytes that belong to the pixel, so the last 24-bit pixel is read without
    // touching a byte beyond the data.
    for (unsigned b = 0; b < bytes; ++b) p |= static_cast<std::uint32_t>(q[b]) << (8 * b);
    std::uint8_t* out = rgb + 3 * i;
    if (format.alphaOnly) {
      out[0] = out[1] = out[2] = value(alphaChannel, p);
    } else if (format.luminance) {
      out[0] = out[1] = out[2] = value(red, p);
    } else {
      out[0] = value(red, p);
      out[1] = value(green, p);
      out[2] = value(blue, p);
    }
    if (withAlpha) image.alpha[i] = value(alphaChannel, p);
  }
  return true;
}

// Any exception on the way, such as a failed allocation, ends as a plain false, so nothing is
// thrown to the caller.
bool decodeDds(const std::uint8_t* data, std::size_t size, DecodedImage& image) {
  try {
    const DdsHeader header = parseDdsHeader(data, size);
    // This is the one length check the three decoders depend on. Further mip levels, faces or
    // slices are not counted, so a file cut off after its first image still decodes.
    if (!header.valid || size < header.requiredSize()) return false;
    const std::uint8_t* pixels = data + header.dataOffset;
    const auto kind = static_cast<std::uint32_t>(header.format.kind);
    // The numbers follow the order of DdsFormatKind: below 7 are the block kinds, 7 is Masked, and
    // the rest are wide or packed formats. Renumbering the enum would misdirect this choice.
    if (kind < 7) return decodeDdsBlocks(pixels, header, image);
    if (kind == 7) return decodeDdsMasked(pixels, header, image);
    return ddsDecodePixels(pixels, header, image);
  } catch (...) {
    return false;
  }
}

}  // namespace tsl
