/*
 * Decodes the largest level of a BLP texture into separate RGB and alpha planes. decodeBlp has
 * parseBlpHeader turn either header version into one BlpHeader, checks that the bytes it names are
 * present, then branches on the encoding: palette, BGRA and block data are unpacked directly,
 * while a JPEG level is first joined to its shared header and passed to decodeBlpJpeg. The level
 * decoders rely on that size check and test only whether the level is long enough for the picture.
 * libjpeg errors come back by a jump, so code running under it must own nothing that needs a
 * destructor.
 */
#include "formats/pictures/blp.h"

#include "core/byte_order.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace tsl {

// libjpeg reports errors through this routine, which must not return: it jumps back to the
// recovery point that decodeBlpJpeg set before its first library call.
void jpegErrorExit(j_common_ptr info);

namespace {

constexpr std::uint32_t kBlpMaxSide = 8'192;

struct BlpJpegError {
  jpeg_error_mgr manager;  // first, so the library's pointer is also ours
  std::jmp_buf recovery;
};

void blpJpegSilence(j_common_ptr /*info*/) {}

std::uint32_t blpAlphaDepth(std::uint32_t bits) {
  return (bits == 1 || bits == 4 || bits == 8) ? bits : 0;
}

// The colour endpoints of a BC1 block, widened from 5:6:5 with rounding to the nearest code.
void blpEndpoint(std::uint16_t c, std::uint8_t* out) {
  // Full scale stays full scale: 31 gives (31 * 527 + 23) >> 6 = 255, and 16 gives 132.
  out[0] = static_cast<std::uint8_t>((((c >> 11) & 0x1F) * 527 + 23) >> 6);
  out[1] = static_cast<std::uint8_t>((((c >> 5) & 0x3F) * 259 + 33) >> 6);
  out[2] = static_cast<std::uint8_t>(((c & 0x1F) * 527 + 23) >> 6);
  out[3] = 255;
}

// 16 RGBA pixels from an 8-byte colour block. With opaqueOnly (the colour half of DXT3/5) the
// four-colour mode is used whatever the endpoint order.
void blpColourBlock(const std::uint8_t* block, std::uint8_t* pixels, bool opaqueOnly) {
  const std::uint16_t c0 = readLe16(block);
  const std::uint16_t c1 = readLe16(block + 2);
  std::uint8_t colours[4][4];
  blpEndpoint(c0, colours[0]);
  blpEndpoint(c1, colours[1]);
  // The order of the raw 16-bit endpoints selects the mode: a larger first one gives two blends at
  // thirds (255 and 0 yield 170 and 85), otherwise there is one midpoint and a transparent black.
  if (opaqueOnly || c0 > c1) {
    for (int k = 0; k < 3; ++k) {
      colours[2][k] = static_cast<std::uint8_t>((2 * colours[0][k] + colours[1][k] + 1) / 3);
      colours[3][k] = static_cast<std::uint8_t>((colours[0][k] + 2 * colours[1][k] + 1) / 3);
    }
    colours[2][3] = colours[3][3] = 255;
  } else {
    for (int k = 0; k < 3; ++k) {
      colours[2][k] = static_cast<std::uint8_t>((colours[0][k] + colours[1][k] + 1) / 2);
      colours[3][k] = 0;
    }
    colours[2][3] = 255;
    colours[3][3] = 0;
  }
  const std::uint32_t indices = readLe32(block + 4);
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* c = colours[(indices >> (2 * i)) & 3];
    std::copy(c, c + 4, pixels + i * 4);
  }
}

// Overwrites only the alpha bytes of the 16 pixels. The low nibble comes first, and multiplying by
// 17 spreads 0..15 over 0..255 exactly.
void blpExplicitAlpha(const std::uint8_t* block, std::uint8_t* pixels) {
  for (int i = 0; i < 16; ++i) {
    const int nibble = (block[i / 2] >> ((i % 2) * 4)) & 0x0F;
    pixels[i * 4 + 3] = static_cast<std::uint8_t>(nibble * 17);
  }
}

// Builds eight alpha levels from two endpoints, then picks one per pixel by a 3-bit index. With a0
// = 255 and a1 = 0, entry 2 is 6 * 255 / 7 = 218; when a0 is not greater, four blends are made and
// the last two entries are fixed at 0 and 255.
void blpInterpolatedAlpha(const std::uint8_t* block, std::uint8_t* pixels) {
  const int a0 = block[0];
  const int a1 = block[1];
  int table[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
  if (a0 > a1) {
    for (int i = 2; i < 8; ++i) table[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
  } else {
    for (int i = 2; i < 6; ++i) table[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
    table[6] = 0;
    table[7] = 255;
  }
  // The 16 indices fill 48 bits, lowest first, and are gathered in one word because some straddle
  // two bytes.
  std::uint64_t bits = 0;
  for (int k = 0; k < 6; ++k) bits |= std::uint64_t{block[2 + k]} << (8 * k);
  for (int i = 0; i < 16; ++i)
    pixels[i * 4 + 3] = static_cast<std::uint8_t>(table[(bits >> (3 * i)) & 7]);
}

bool blpDecodeBlocks(const std::uint8_t* mip, const BlpHeader& h, DecodedImage& image) {
  const bool dxt1 = h.encoding == BlpEncoding::Dxt1;
  const std::size_t blockBytes = dxt1 ? 8 : 16;
  // Partial blocks at the right and bottom edges are stored whole: 10 x 6 pixels take 3 x 2
  // blocks, 48 bytes as DXT1 or 96 otherwise.
  const std::size_t across = (static_cast<std::size_t>(h.width) + 3) / 4;
  const std::size_t down = (static_cast<std::size_t>(h.height) + 3) / 4;
  if (static_cast<std::size_t>(h.mipLength) / blockBytes < across * down) return false;
  // DXT1 of depth 0 gets no alpha plane, so its transparent code shows as plain black.
  const bool withAlpha = !dxt1 || h.alphaDepth != 0;
  if (!image.allocate(h.width, h.height, withAlpha)) return false;
  std::uint8_t pixels[64];
  for (std::size_t by = 0; by < down; ++by) {
    for (std::size_t bx = 0; bx < across; ++bx) {
      const std::uint8_t* block = mip + (by * across + bx) * blockBytes;
      if (dxt1) {
        blpColourBlock(block, pixels, false);
      } else {
        // The colour half is the second 8 bytes. It has to be decoded before the alpha half, since
        // blpColourBlock also sets the alpha bytes to 255.
        blpColourBlock(block + 8, pixels, true);
        if (h.encoding == BlpEncoding::Dxt3) {
          blpExplicitAlpha(block, pixels);
        } else {
          blpInterpolatedAlpha(block, pixels);
        }
      }
      // Pixels of an edge block beyond the picture are dropped; at width 10 the third block keeps
      // only x = 8 and 9.
      for (std::size_t j = 0; j < 4; ++j) {
        const std::size_t y = by * 4 + j;
        if (y >= static_cast<std::size_t>(h.height)) break;
        for (std::size_t i = 0; i < 4; ++i) {
          const std::size_t x = bx * 4 + i;
          if (x >= static_cast<std::size_t>(h.width)) break;
          const std::uint8_t* p = pixels + (j * 4 + i) * 4;
          const std::size_t at = y * static_cast<std::size_t>(h.width) + x;
          image.rgb[at * 3] = p[0];
          image.rgb[at * 3 + 1] = p[1];
          image.rgb[at * 3 + 2] = p[2];
          if (withAlpha) image.alpha[at] = p[3];
        }
      }
    }
  }
  return true;
}

bool blpDecodePalette(const std::uint8_t* data, const std::uint8_t* mip, const BlpHeader& h,
                      DecodedImage& image) {
  const std::size_t n = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height);
  const std::size_t length = static_cast<std::size_t>(h.mipLength);
  if (length < n) return false;
  // The alpha plane follows the n indices, packed and rounded up to whole bytes: 5 pixels need 3
  // bytes at depth 4 and 1 byte at depth 1.
  std::size_t alphaBytes = 0;
  if (h.alphaDepth == 8) alphaBytes = n;
  if (h.alphaDepth == 4) alphaBytes = (n + 1) / 2;
  if (h.alphaDepth == 1) alphaBytes = (n + 7) / 8;
  // Too little alpha data is not an error: the picture is then shown opaque.
  const bool withAlpha = h.alphaDepth != 0 && length - n >= alphaBytes;
  if (!image.allocate(h.width, h.height, withAlpha)) return false;
  const std::uint8_t* palette = data + h.extraOffset;
  for (std::size_t i = 0; i < n; ++i) {
    // An 8-bit index reaches at most byte 1023, inside the 1,024-byte palette that requiredSize
    // covers. Entries are stored blue, green, red.
    const std::uint8_t* entry = palette + std::size_t{mip[i]} * 4;
    image.rgb[i * 3] = entry[2];
    image.rgb[i * 3 + 1] = entry[1];
    image.rgb[i * 3 + 2] = entry[0];
  }
  if (!withAlpha) return true;
  const std::uint8_t* a = mip + n;
  for (std::size_t i = 0; i < n; ++i) {
    if (h.alphaDepth == 8) {
      image.alpha[i] = a[i];
    } else if (h.alphaDepth == 4) {
      image.alpha[i] = static_cast<std::uint8_t>(((a[i / 2] >> ((i % 2) * 4)) & 0x0F) * 17);
    } else {
      image.alpha[i] = ((a[i / 8] >> (i % 8)) & 1) != 0 ? 255 : 0;
    }
  }
  return true;
}

bool blpDecodeBgra(const std::uint8_t* mip, const BlpHeader& h, DecodedImage& image) {
  const std::size_t n = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height);
  if (static_cast<std::size_t>(h.mipLength) / 4 < n) return false;
  const bool withAlpha = h.alphaDepth != 0;
  if (!image.allocate(h.width, h.height, withAlpha)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = mip + i * 4;
    image.rgb[i * 3] = p[2];
    image.rgb[i * 3 + 1] = p[1];
    image.rgb[i * 3 + 2] = p[0];
    if (withAlpha) image.alpha[i] = p[3];
  }
  return true;
}

// The part of decodeBlpJpeg between the recovery point and the end: kept apart so that no
// local of the function that calls setjmp lives across the jump.
bool blpReadJpeg(jpeg_decompress_struct& info, DecodedImage& image) {
  jpeg_read_header(&info, TRUE);
  const int components = info.num_components;
  if (info.image_width < 1 || info.image_width > kBlpMaxSide || info.image_height < 1 ||
      info.image_height > kBlpMaxSide || (components != 1 && components != 3 && components != 4))
    return false;
  // Four components pass through unconverted: they are blue, green, red and alpha, not ink.
  info.out_color_space = components == 4 ? JCS_CMYK : components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  if (info.output_components != components) return false;
  const auto width = static_cast<std::int32_t>(info.output_width);
  const auto height = static_cast<std::int32_t>(info.output_height);
  if (!image.allocate(width, height, components == 4)) return false;
  // The row buffer comes from libjpeg's image pool, which jpeg_destroy_decompress frees even after
  // an error jump; a container here would have its destructor skipped.
  JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              info.output_width * components, 1);
  while (info.output_scanline < info.output_height) {
    const JDIMENSION y = info.output_scanline;
    if (jpeg_read_scanlines(&info, line, 1) != 1) break;
    const JSAMPLE* s = line[0];
    std::uint8_t* out = image.rgb.data() + std::size_t{y} * width * 3;
    std::uint8_t* a = components == 4 ? image.alpha.data() + std::size_t{y} * width : nullptr;
    for (std::int32_t x = 0; x < width; ++x) {
      const JSAMPLE* p = s + std::size_t{static_cast<std::size_t>(x)} * components;
      if (components == 1) {
        out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = p[0];
      } else {
        out[x * 3] = p[2];
        out[x * 3 + 1] = p[1];
        out[x * 3 + 2] = p[0];
        if (a != nullptr) a[x] = p[3];
      }
    }
  }
  return true;
}

}  // namespace

void jpegErrorExit(j_common_ptr info) {
  // The cast holds because info->err points at the manager member, the first in BlpJpegError. The
  // jump makes setjmp in decodeBlpJpeg return 1.
  auto* error = reinterpret_cast<BlpJpegError*>(info->err);
  std::longjmp(error->recovery, 1);
}

std::uint64_t BlpHeader::requiredSize() const {
  if (!valid) return 0;
  // The sums are made in 64 bits from 32-bit file values and cannot wrap. The larger end counts
  // because the level and the palette or JPEG header may lie in either order.
  const std::uint64_t extraEnd = static_cast<std::uint64_t>(extraOffset + extraLength);
  const std::uint64_t mipEnd = static_cast<std::uint64_t>(mipOffset + mipLength);
  return std::max(extraEnd, mipEnd);
}

// On refusal valid stays false but other fields may already be filled, so callers must test valid
// first. The fixed header ends with 16 offsets and then 16 lengths of 4 bytes each: at 28 + 128 =
// 156 in BLP1 and 20 + 128 = 148 in BLP2, which is why those sizes are demanded before the tables
// are read.
BlpHeader parseBlpHeader(const std::uint8_t* data, std::size_t size) {
  BlpHeader h;
  if (data == nullptr || size < 148) return h;
  std::size_t table = 0;
  std::int64_t firstMip = 0;
  if (hasTag(data, "BLP1")) {
    if (size < 156) return h;
    h.version = 1;
    const std::uint32_t compression = readLe32(data + 4);
    const std::uint32_t alphaBits = readLe32(data + 8);
    if (compression == 1) {
      h.alphaDepth = blpAlphaDepth(alphaBits);
      h.extraOffset = 156;
      h.extraLength = 1'024;
      firstMip = 156;
    } else if (compression == 0) {
      if (size < 160) return h;
      h.encoding = BlpEncoding::Jpeg;
      h.alphaDepth = alphaBits != 0 ? 8 : 0;
      h.extraOffset = 160;
      h.extraLength = readLe32(data + 156);
      firstMip = 160;
    } else {
      return h;
    }
    table = 28;
  } else if (hasTag(data, "BLP2")) {
    h.version = 2;
    if (readLe32(data + 4) != 1) return h;
    h.alphaDepth = blpAlphaDepth(data[9]);
    const std::uint8_t encoding = data[8];
    if (encoding == 3) {
      h.encoding = BlpEncoding::Bgra;
    } else if (encoding == 2) {
      // The raw depth byte decides here, not the mapped one: below 2 means DXT1, otherwise byte 10
      // tells DXT5 (7) from DXT3.
      h.encoding = data[9] < 2     ? BlpEncoding::Dxt1
                   : data[10] == 7 ? BlpEncoding::Dxt5
                                   : BlpEncoding::Dxt3;
    } else if (encoding == 1) {
      h.extraOffset = 148;
      h.extraLength = 1'024;
    } else {
      return h;
    }
    table = 20;
    firstMip = 148;
  } else {
    return h;
  }
  const std::uint32_t widthWord = readLe32(data + 12);
  const std::uint32_t heightWord = readLe32(data + 16);
  // Capping before the cast keeps huge values from turning negative; 0xFFFFFFFF becomes 8,193,
  // which the range check below refuses.
  h.width = static_cast<std::int32_t>(std::min<std::uint32_t>(widthWord, kBlpMaxSide + 1));
  h.height = static_cast<std::int32_t>(std::min<std::uint32_t>(heightWord, kBlpMaxSide + 1));
  if (h.width < 1 || h.width > static_cast<std::int32_t>(kBlpMaxSide) || h.height < 1 ||
      h.height > static_cast<std::int32_t>(kBlpMaxSide))
    return h;
  h.mipOffset = readLe32(data + table);
  h.mipLength = readLe32(data + table + 64);
  if (h.mipLength == 0 || h.mipOffset < firstMip) return h;
  int count = 0;
  // Stops at the first gap; the tests of level 0 above make the count at least 1.
  while (count < 16 && readLe32(data + table + 4 * count) != 0 &&
         readLe32(data + table + 64 + 4 * count) != 0)
    ++count;
  h.mipCount = count;
  h.valid = true;
  return h;
}

bool decodeBlp(const std::uint8_t* data, std::size_t size, DecodedImage& image) {
  const BlpHeader h = parseBlpHeader(data, size);
  if (!h.valid || size < h.requiredSize()) return false;
  const std::uint8_t* mip = data + h.mipOffset;
  switch (h.encoding) {
    case BlpEncoding::Jpeg: {
      std::vector<std::uint8_t> stream;
      try {
        // The shared header supplies the start of the JPEG and the level the rest, so they are
        // joined in that order into one stream.
        stream.reserve(static_cast<std::size_t>(h.extraLength + h.mipLength));
        stream.insert(stream.end(), data + h.extraOffset, data + h.extraOffset + h.extraLength);
        stream.insert(stream.end(), mip, mip + h.mipLength);
      } catch (const std::bad_alloc&) {
        return false;
      }
      if (!decodeBlpJpeg(stream.data(), stream.size(), image)) return false;
      if (h.alphaDepth == 0) {
        image.alpha.clear();
      } else if (!image.alpha.empty() && std::all_of(image.alpha.begin(), image.alpha.end(),
                                                     [first = image.alpha.front()](std::uint8_t a) {
                                                       return a == first;
                                                     })) {
        // A constant alpha plane carries nothing, whatever its value.
        image.alpha.clear();
      }
      return true;
    }
    case BlpEncoding::Palette:
      return blpDecodePalette(data, mip, h, image);
    case BlpEncoding::Bgra:
      return blpDecodeBgra(mip, h, image);
    case BlpEncoding::Dxt1:
    case BlpEncoding::Dxt3:
    case BlpEncoding::Dxt5:
      break;
  }
  return blpDecodeBlocks(mip, h, image);
}

bool decodeBlpJpeg(const std::uint8_t* data, std::size_t size, DecodedImage& image) {
  if (data == nullptr || size == 0) return false;
  // Zeroed so that the recovery branch can destroy the object even if jpeg_create_decompress
  // fails. err is set before that call, which may already report through it.
  jpeg_decompress_struct info{};
  BlpJpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  error.manager.output_message = blpJpegSilence;
  // Reached a second time through jpegErrorExit. image may then be partly written, so its contents
  // count only when the result is true.
  if (setjmp(error.recovery) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = 268'435'456;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  bool ok = false;
  // An exception from blpReadJpeg is turned into a plain failure here, so that the libjpeg object
  // is still released below.
  try {
    ok = blpReadJpeg(info, image);
  } catch (...) {
    ok = false;
  }
  jpeg_destroy_decompress(&info);
  return ok;
}

}  // namespace tsl
