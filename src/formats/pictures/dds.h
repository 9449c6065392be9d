// DDS textures: the header with its pixel format, and the decoder of the first image (first
// mip level of the first face, element or slice). Block-compressed data goes through the block
// decoders of dds_blocks.h; high-dynamic-range values are shown as linear light in sRGB codes,
// without tone mapping.
#pragma once

#include "formats/common/decoded_image.h"

#include <cstddef>
#include <cstdint>

namespace tsl {

enum class DdsFormatKind : std::uint32_t {
  Bc1 = 0,
  Bc2 = 1,
  Bc3 = 2,
  Bc4 = 3,
  Bc5 = 4,
  Bc6h = 5,
  Bc7 = 6,
  Masked = 7,  // uncompressed, channels given by bit masks
  Unorm16 = 8,
  Half = 9,
  Float = 10,
  R11G11B10Float = 11,
  Rgb9E5 = 12,
};

enum class DdsLayout : std::uint32_t { Plain = 0, CubeMap = 1, Array = 2, Volume = 3 };

struct DdsPixelFormat {
  DdsFormatKind kind = DdsFormatKind::Masked;
  const char* name = "";
  bool isSigned = false;
  bool premultiplied = false;  // DXT2, DXT4
  bool swizzledRxgb = false;   // RXGB: red travels in the alpha of BC3 blocks
  std::uint32_t bitCount = 0;
  std::uint32_t redMask = 0;
  std::uint32_t greenMask = 0;
  std::uint32_t blueMask = 0;
  std::uint32_t alphaMask = 0;
  bool luminance = false;  // grey from the red mask
  bool alphaOnly = false;  // only an alpha mask, shown as grey
  std::int32_t channels = 0;
};

struct DdsHeader {
  bool valid = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t mipCount = 1;
  DdsLayout layout = DdsLayout::Plain;
  std::uint32_t layerCount = 1;
  DdsPixelFormat format;
  std::uint64_t dataOffset = 0;
  std::int64_t dataLength = 0;  // bytes of the first image

  std::uint64_t requiredSize() const;
};

DdsHeader parseDdsHeader(const std::uint8_t* data, std::size_t size);
bool ddsFormatFromDxgi(std::uint32_t dxgi, DdsPixelFormat& format);

bool decodeDds(const std::uint8_t* data, std::size_t size, DecodedImage& image);
// The block kinds Bc1 to Bc7, from the first block; the caller has checked the data's length.
bool decodeDdsBlocks(const std::uint8_t* blocks, const DdsHeader& header, DecodedImage& image);
// The Masked kind, from the first pixel; the caller has checked the data's length.
bool decodeDdsMasked(const std::uint8_t* pixels, const DdsHeader& header, DecodedImage& image);

}  // namespace tsl
