/*
 * Each decoder here turns one compressed block into 16 pixels, row by row, keeping no state
 * between calls. BC1 to BC5 combine two helpers: one expands a four-entry colour palette, the
 * other an eight-entry single-channel palette, and both look pixels up in it by small indices.
 * BC6H and BC7 read their block as one bit stream through a shared reader, so the order of the
 * reads is itself the format. Both pick a mode from the first bits, collect endpoints, bring them
 * to a common precision and blend them with weights chosen by per-pixel indices. The partition,
 * anchor and weight tables are shared by these two.
 */
#include "formats/pictures/dds_blocks.h"

#include "core/byte_order.h"
#include "formats/common/decoded_image.h"

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

// The 128 bits of a BC6H or BC7 block, read from the lowest bit up.
class BcnBits {
 public:
  explicit BcnBits(const std::uint8_t* block) : low_(readLe64(block)), high_(readLe64(block + 8)) {}

  // count is at most 32.
  std::uint32_t take(int count) {
    // A width of zero gives 0 and leaves the position alone. The BC7 decoder relies on this to
    // read header fields that its mode does not have.
    if (count <= 0) return 0;
    std::uint64_t value = 0;
    // Reads past bit 128 give zeros. Position 0 has its own branch because the general case would
    // shift high_ by 64, which is undefined in C++. At position 62, for example, two bits come
    // from low_ and high_ << 2 supplies the rest.
    if (position_ >= 128)
      value = 0;
    else if (position_ >= 64)
      value = high_ >> (position_ - 64);
    else if (position_ == 0)
      value = low_;
    else
      value = (low_ >> position_) | (high_ << (64 - position_));
    position_ += count;
    return static_cast<std::uint32_t>(value & ((std::uint64_t{1} << count) - 1));
  }
  int position() const { return position_; }
  // Moves to an absolute bit position without a range check; the decoders use it to step over the
  // mode bits.
  void seek(int position) { position_ = position; }

 private:
  std::uint64_t low_;
  std::uint64_t high_;
  int position_ = 0;
};

// The colour half of BC1, BC2 and BC3 blocks, into the RGB of 16 RGBA pixels; alpha is set
// only by the three-colour mode's transparent entry.
void bcnColourBlock(const std::uint8_t* block, std::uint8_t* rgba, bool threeColourAllowed,
                    bool setAlpha) {
  const std::uint16_t c0 = readLe16(block);
  const std::uint16_t c1 = readLe16(block + 2);
  const std::uint32_t indices = readLe32(block + 4);
  std::uint8_t palette[4][4];
  // Widens 5:6:5 to eight bits by repeating the top bits at the bottom, so that both ends of the
  // range are exact: red 31 becomes 248 | 7 = 255, and red 16 becomes 128 | 4 = 132.
  const auto expand = [](std::uint16_t c, std::uint8_t* out) {
    const int r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    out[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
    out[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
    out[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
    out[3] = 255;
  };
  expand(c0, palette[0]);
  expand(c1, palette[1]);
  // The order of the two endpoints is the mode flag, compared as raw 16-bit values before
  // expansion. Equal endpoints therefore choose the three-colour form when it is allowed.
  if (c0 > c1 || !threeColourAllowed) {
    for (int k = 0; k < 3; ++k) {
      // The added 1 rounds the division by 3 to the nearest. Endpoints 255 and 0 give 170 for
      // entry 2 and 85 for entry 3.
      palette[2][k] = static_cast<std::uint8_t>((2 * palette[0][k] + palette[1][k] + 1) / 3);
      palette[3][k] = static_cast<std::uint8_t>((palette[0][k] + 2 * palette[1][k] + 1) / 3);
    }
    palette[2][3] = palette[3][3] = 255;
  } else {
    for (int k = 0; k < 3; ++k) {
      palette[2][k] = static_cast<std::uint8_t>((palette[0][k] + palette[1][k] + 1) / 2);
      palette[3][k] = 0;
    }
    palette[2][3] = 255;
    palette[3][3] = 0;
  }
  for (int i = 0; i < 16; ++i) {
    // Pixel i uses the two index bits at 2i, so pixel 0 sits in the lowest bits.
    const std::uint8_t* colour = palette[(indices >> (2 * i)) & 3];
    std::memcpy(rgba + 4 * i, colour, setAlpha ? 4 : 3);
  }
}

// The interpolated single-channel block of BC3's alpha, BC4 and BC5.
void bcnChannelBlock(const std::uint8_t* block, std::uint8_t* out, int stride, bool isSigned) {
  // Dropping the two endpoint bytes leaves 48 bits, three for each of the 16 pixels.
  const std::uint64_t bits = readLe64(block) >> 16;
  int values[8];
  int e0 = block[0], e1 = block[1];
  int low = 0, high = 255;
  if (isSigned) {
    // Signed −128 is folded onto −127, so that the range is symmetric and both byte values mean
    // the same minimum.
    e0 = std::max(-127, static_cast<int>(static_cast<std::int8_t>(block[0])));
    e1 = std::max(-127, static_cast<int>(static_cast<std::int8_t>(block[1])));
    low = -127;
    high = 127;
  }
  values[0] = e0;
  values[1] = e1;
  // Rounded to the nearest, halves away from zero, so signed data stays symmetric.
  const auto mix = [](int a, int b, int wa, int wb, int sum) {
    // Integer division truncates toward zero, so a negative total is negated, rounded and negated
    // back. A total of −11 over 7 gives −((11 + 3) / 7) = −2; adding 3 to it directly would give
    // −1.
    const int total = a * wa + b * wb;
    return total >= 0 ? (total + sum / 2) / sum : -((-total + sum / 2) / sum);
  };
  // Endpoint order again selects the layout. A falling pair gets six steps between the endpoints.
  // Otherwise there are four steps, and the last two entries are the exact limits of the range: 0
  // and 100 give 20, 40, 60 and 80, then 0 and 255 for unsigned data.
  if (e0 > e1) {
    for (int i = 1; i <= 6; ++i) values[1 + i] = mix(e0, e1, 7 - i, i, 7);
  } else {
    for (int i = 1; i <= 4; ++i) values[1 + i] = mix(e0, e1, 5 - i, i, 5);
    values[6] = low;
    values[7] = high;
  }
  for (int i = 0; i < 16; ++i)
    out[i * stride] = static_cast<std::uint8_t>(values[(bits >> (3 * i)) & 7]);
}

// The partitions of two-subset BC6H and BC7 blocks: bit i set puts pixel i in subset 1.
constexpr std::uint16_t kBcnPartitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80,
    0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310,
    0x3100, 0x8CCE, 0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA,
    0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696, 0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC,
    0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720, 0xC936, 0x936C, 0x39C6,
    0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22};

// The partitions of three-subset BC7 blocks, two bits per pixel (pixel i at bits 2i).
constexpr std::uint32_t bcnPack3(const char (&row)[17]) {
  // The array type demands 16 digits and the terminating zero, so a row of the wrong length does
  // not compile. A row starting "0011" sets bits 4 and 6, giving a lowest byte of 0x50 when pixels
  // 4 to 15 are left out... of the reckoning beyond that byte.
  std::uint32_t value = 0;
  for (int i = 0; i < 16; ++i) value |= static_cast<std::uint32_t>(row[i] - '0') << (2 * i);
  return value;
}
// The rows stay readable as four groups of four pixels and are packed at compile time. BC7 mode 0
// stores a four-bit partition number and so reaches just the first 16 entries.
constexpr std::uint32_t kBcnPartitions3[64] = {
    bcnPack3("0011001102212222"), bcnPack3("0001001122112221"), bcnPack3("0000200122112211"),
    bcnPack3("0222002200110111"), bcnPack3("0000000011221122"), bcnPack3("0011001100220022"),
    bcnPack3("0022002211111111"), bcnPack3("0011001122112211"), bcnPack3("0000000011112222"),
    bcnPack3("0000111111112222"), bcnPack3("0000111122222222"), bcnPack3("0012001200120012"),
    bcnPack3("0112011201120112"), bcnPack3("0122012201220122"), bcnPack3("0011011211221222"),
    bcnPack3("0011200122002220"), bcnPack3("0001001101121122"), bcnPack3("0111001120012200"),
    bcnPack3("0000112211221122"), bcnPack3("0022002200221111"), bcnPack3("0111011102220222"),
    bcnPack3("0001000122212221"), bcnPack3("0000001101220122"), bcnPack3("0000110022102210"),
    bcnPack3("0122012200110000"), bcnPack3("0012001211222222"), bcnPack3("0110122112210110"),
    bcnPack3("0000011012211221"), bcnPack3("0022110211020022"), bcnPack3("0110011020022222"),
    bcnPack3("0011012201220011"), bcnPack3("0000200022112221"), bcnPack3("0000000211221222"),
    bcnPack3("0222002200120011"), bcnPack3("0011001200220222"), bcnPack3("0120012001200120"),
    bcnPack3("0000111122220000"), bcnPack3("0120120120120120"), bcnPack3("0120201212010120"),
    bcnPack3("0011220011220011"), bcnPack3("0011112222000011"), bcnPack3("0101010122222222"),
    bcnPack3("0000000021212121"), bcnPack3("0022112200221122"), bcnPack3("0022001100220011"),
    bcnPack3("0220122102201221"), bcnPack3("0101222222220101"), bcnPack3("0000212121212121"),
    bcnPack3("0101010101012222"), bcnPack3("0222011102220111"), bcnPack3("0002111200021112"),
    bcnPack3("0000211221122112"), bcnPack3("0222011101110222"), bcnPack3("0002111211120002"),
    bcnPack3("0110011001102222"), bcnPack3("0000000021122112"), bcnPack3("0110011022222222"),
    bcnPack3("0022001100110022"), bcnPack3("0022112211220022"), bcnPack3("0000000000002112"),
    bcnPack3("0002000100020001"), bcnPack3("0222122202221222"), bcnPack3("0101222222222222"),
    bcnPack3("0111201122012220")};

// The pixel of each later subset whose index is stored with one bit fewer.
constexpr std::uint8_t kBcnAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2, 2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8, 2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15};
// Here are the anchors of subset 1; the next table holds those of subset 2. Both must stay in step
// with the partition table, since a wrong anchor shifts every index read after it.
constexpr std::uint8_t kBcnAnchor3a[64] = {
    3,  3,  15, 15, 8, 3,  15, 15, 8,  8,  6, 6,  6, 5,  3, 3,  3,  3,  8,  15, 3,  3,
    6,  10, 5,  8,  8, 6,  8,  5,  15, 15, 8, 15, 3, 5,  6, 10, 8,  15, 15, 3,  15, 5,
    15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5, 10, 5, 10, 8, 13, 15, 12, 3,  3};
constexpr std::uint8_t kBcnAnchor3b[64] = {
    15, 8, 8, 3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8, 3, 15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6, 6, 8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

// In the three weight tables, entries mirrored about the middle add up to 64. Swapping two
// endpoints and inverting the indices thus gives the same colours, which lets an encoder always
// make an anchor's top index bit zero and leave it out.
constexpr int kBcnWeights2[4] = {0, 21, 43, 64};
constexpr int kBcnWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr int kBcnWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Any width other than 2 or 3 gets the 16-entry table, so callers must pass 2, 3 or 4.
const int* bcnWeights(int bits) {
  return bits == 2 ? kBcnWeights2 : bits == 3 ? kBcnWeights3 : kBcnWeights4;
}

// Returns 0 for single-subset modes, where the partition number is ignored.
int bcnSubset(int subsets, int partition, int pixel) {
  if (subsets == 2) return (kBcnPartitions2[partition] >> pixel) & 1;
  if (subsets == 3) return static_cast<int>((kBcnPartitions3[partition] >> (2 * pixel)) & 3);
  return 0;
}

// Pixel 0 is the anchor of subset 0 in each partition. For three subsets it does not matter which
// table matches, because either one shortens the index by one bit.
bool bcnIsAnchor(int subsets, int partition, int pixel) {
  if (pixel == 0) return true;
  if (subsets == 2) return pixel == kBcnAnchor2[partition];
  if (subsets == 3) return pixel == kBcnAnchor3a[partition] || pixel == kBcnAnchor3b[partition];
  return false;
}

// Bit widths of the fields of one BC7 mode, in the order they are stored, except that the index
// widths are per pixel before the anchor's saving. A width of zero means the field is absent.
struct Bc7Mode {
  int subsets;
  int partitionBits;
  int rotationBits;
  int selectorBits;
  int colourBits;
  int alphaBits;
  int endpointPBits;  // one per endpoint
  int sharedPBits;    // one per subset
  int indexBits;
  int secondIndexBits;
};

// Indexed by mode number. The widths of a row have to fill the block exactly: mode 0 uses 1 mode
// bit, 4 partition bits, 6 × 3 × 4 = 72 colour bits, 6 endpoint bits and 16 × 3 − 3 = 45 index
// bits, 128 together.
constexpr Bc7Mode kBc7Modes[8] = {{3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
                                  {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
                                  {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
                                  {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};

}  // namespace

void decodeBc1Block(const std::uint8_t* block, std::uint8_t* rgba, bool threeColourAllowed) {
  bcnColourBlock(block, rgba, threeColourAllowed, true);
}

void decodeBc2Block(const std::uint8_t* block, std::uint8_t* rgba) {
  // The colour pass also writes 255 into alpha, so the stored alpha has to be written after it.
  // Multiplying by 17 spreads 0 to 15 over 0 to 255 exactly.
  bcnColourBlock(block + 8, rgba, false, true);
  const std::uint64_t alpha = readLe64(block);
  for (int i = 0; i < 16; ++i)
    rgba[4 * i + 3] = static_cast<std::uint8_t>(((alpha >> (4 * i)) & 0xF) * 17);
}

void decodeBc3Block(const std::uint8_t* block, std::uint8_t* rgba) {
  // Colour goes first here too, since it overwrites the alpha bytes that the channel block then
  // fills at a stride of 4.
  bcnColourBlock(block + 8, rgba, false, true);
  bcnChannelBlock(block, rgba + 3, 4, false);
}

void decodeBc4Block(const std::uint8_t* block, std::uint8_t* out, int stride, bool isSigned) {
  bcnChannelBlock(block, out, stride, isSigned);
}

void decodeBc5Block(const std::uint8_t* block, std::uint8_t* out, bool isSigned) {
  // The two halves are independent channel blocks, interleaved by starting the second one byte
  // later.
  bcnChannelBlock(block, out, 2, isSigned);
  bcnChannelBlock(block + 8, out + 1, 2, isSigned);
}

void decodeBc7Block(const std::uint8_t* block, std::uint8_t* rgba) {
  int modeIndex = 0;
  while (modeIndex < 8 && !((block[0] >> modeIndex) & 1)) ++modeIndex;
  // The mode is the position of the lowest set bit of the first byte: 0x40 means mode 6. A zero
  // byte has none, and the output is cleared so that the caller never sees stale pixels.
  if (modeIndex == 8) {
    std::memset(rgba, 0, 64);
    return;
  }
  const Bc7Mode& mode = kBc7Modes[modeIndex];
  BcnBits bits(block);
  // The zeros and the set bit that encode the mode take modeIndex + 1 bits. From here on the order
  // of the take calls must not change.
  bits.seek(modeIndex + 1);
  const int partition = static_cast<int>(bits.take(mode.partitionBits));
  const int rotation = static_cast<int>(bits.take(mode.rotationBits));
  const int selector = static_cast<int>(bits.take(mode.selectorBits));

  const int endpoints = mode.subsets * 2;
  int colour[6][4] = {};
  // Endpoints are stored by channel, with all the reds before the first green, and not endpoint by
  // endpoint.
  for (int channel = 0; channel < 3; ++channel)
    for (int e = 0; e < endpoints; ++e)
      colour[e][channel] = static_cast<int>(bits.take(mode.colourBits));
  for (int e = 0; e < endpoints; ++e)
    colour[e][3] = mode.alphaBits ? static_cast<int>(bits.take(mode.alphaBits)) : 255;

  int colourPrecision = mode.colourBits;
  int alphaPrecision = mode.alphaBits;
  // These extra low bits lie between the endpoints and the indices. Each is shared by the channels
  // of an endpoint, or by both endpoints of a subset, and adds one bit of precision: the six-bit
  // value 45 with a set bit becomes 91.
  if (mode.endpointPBits || mode.sharedPBits) {
    int pBits[6];
    if (mode.endpointPBits) {
      for (int e = 0; e < endpoints; ++e) pBits[e] = static_cast<int>(bits.take(1));
    } else {
      for (int s = 0; s < mode.subsets; ++s)
        pBits[2 * s] = pBits[2 * s + 1] = static_cast<int>(bits.take(1));
    }
    for (int e = 0; e < endpoints; ++e) {
      for (int channel = 0; channel < 3; ++channel)
        colour[e][channel] = (colour[e][channel] << 1) | pBits[e];
      // In modes without stored alpha the value is already a full 255 and must be neither shifted
      // nor widened.
      if (mode.alphaBits) colour[e][3] = (colour[e][3] << 1) | pBits[e];
    }
    ++colourPrecision;
    if (mode.alphaBits) ++alphaPrecision;
  }
  // Moves the value to the top of the byte and fills the gap with its own high bits. With seven
  // bits, 91 becomes 182 | 1 = 183; with eight bits it is unchanged.
  const auto widen = [](int value, int precision) {
    value <<= 8 - precision;
    return value | (value >> precision);
  };
  for (int e = 0; e < endpoints; ++e) {
    for (int channel = 0; channel < 3; ++channel)
      colour[e][channel] = widen(colour[e][channel], colourPrecision);
    if (mode.alphaBits) colour[e][3] = widen(colour[e][3], alphaPrecision);
  }

  int primary[16];
  int secondary[16] = {};
  for (int i = 0; i < 16; ++i) {
    // An anchor's missing top bit is zero, so the shorter read already gives the right index.
    const int count = mode.indexBits - (bcnIsAnchor(mode.subsets, partition, i) ? 1 : 0);
    primary[i] = static_cast<int>(bits.take(count));
  }
  // The modes with a second index set have a single subset, so pixel 0 is the sole anchor. The
  // whole primary set precedes the secondary one.
  if (mode.secondIndexBits)
    for (int i = 0; i < 16; ++i)
      secondary[i] = static_cast<int>(bits.take(mode.secondIndexBits - (i == 0 ? 1 : 0)));

  for (int i = 0; i < 16; ++i) {
    const int subset = bcnSubset(mode.subsets, partition, i);
    const int* a = colour[2 * subset];
    const int* b = colour[2 * subset + 1];
    int colourWeight, alphaWeight;
    // With one index set, colour and alpha share a weight. With two, the selector decides which
    // set drives which: in mode 4, selector 1 gives colour the three-bit indices and alpha the
    // two-bit ones.
    if (mode.secondIndexBits == 0) {
      colourWeight = alphaWeight = bcnWeights(mode.indexBits)[primary[i]];
    } else if (selector == 0) {
      colourWeight = bcnWeights(mode.indexBits)[primary[i]];
      alphaWeight = bcnWeights(mode.secondIndexBits)[secondary[i]];
    } else {
      colourWeight = bcnWeights(mode.secondIndexBits)[secondary[i]];
      alphaWeight = bcnWeights(mode.indexBits)[primary[i]];
    }
    std::uint8_t* out = rgba + 4 * i;
    // A 6-bit fixed-point blend, where 32 rounds to the nearest. From 0 to 255 with weight 21 it
    // gives (5355 + 32) >> 6 = 84.
    for (int channel = 0; channel < 3; ++channel)
      out[channel] = static_cast<std::uint8_t>(
          ((64 - colourWeight) * a[channel] + colourWeight * b[channel] + 32) >> 6);
    out[3] = static_cast<std::uint8_t>(((64 - alphaWeight) * a[3] + alphaWeight * b[3] + 32) >> 6);
    // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It must follow the blend,
    // because the exchanged channel was stored with alpha's precision and weights.
    if (rotation != 0) std::swap(out[3], out[rotation - 1]);
  }
}

namespace {

// Which endpoint value a stored BC6H bit belongs to: w, x, y, z of red, green and blue.
enum Bc6hField : std::uint8_t { RW, RX, RY, RZ, GW, GX, GY, GZ, BW, BX, BY, BZ };

// A run of stored bits of one field, from bit `first` toward bit `last` (either direction).
struct Bc6hRun {
  // The enumerator doubles as an index into the decoder's values array: colour × 4 plus endpoint,
  // so GY is 4 + 2 = 6.
  std::uint8_t field;
  std::uint8_t last;
  std::uint8_t first;
};

// Endpoint w has endpointBits bits. In transformed modes the others are signed offsets from w,
// with deltaBits bits for each colour; otherwise they are full values.
struct Bc6hMode {
  int modeBits;
  int regions;
  bool transformed;
  int endpointBits;
  int deltaBits[3];
  // The longest lists here have 23 runs, which leaves room for the closing zero entry. That entry
  // reads as {RW, 0, 0}, so a real run may not take this form.
  Bc6hRun runs[24];  // ends at the first all-zero entry
};

// The fourteen modes, by their stored mode value; the runs follow the mode bits.
constexpr Bc6hMode kBc6hModes[14] = {
    {2,
     2,
     true,
     10,
     {5, 5, 5},
     {{GY, 4, 4},
      {BY, 4, 4},
      {BZ, 4, 4},
      {RW, 9, 0},
      {GW, 9, 0},
      {BW, 9, 0},
      {RX, 4, 0},
      {GZ, 4, 4},
      {GY, 3, 0},
      {GX, 4, 0},
      {BZ, 0, 0},
      {GZ, 3, 0},
      {BX, 4, 0},
      {BZ, 1, 1},
      {BY, 3, 0},
      {RY, 4, 0},
      {BZ, 2, 2},
      {RZ, 4, 0},
      {BZ, 3, 3}}},
    {2, 2, true, 7, {6, 6, 6}, {{GY, 5, 5}, {GZ, 4, 4}, {GZ, 5, 5}, {RW, 6, 0}, {BZ, 0, 0},
                                {BZ, 1, 1}, {BY, 4, 4}, {GW, 6, 0}, {BY, 5, 5}, {BZ, 2, 2},
                                {GY, 4, 4}, {BW, 6, 0}, {BZ, 3, 3}, {BZ, 5, 5}, {BZ, 4, 4},
                                {RX, 5, 0}, {GY, 3, 0}, {GX, 5, 0}, {GZ, 3, 0}, {BX, 5, 0},
                                {BY, 3, 0}, {RY, 5, 0}, {RZ, 5, 0}}},
    {5,
     2,
     true,
     11,
     {5, 4, 4},
     {{RW, 9, 0},
      {GW, 9, 0},
      {BW, 9, 0},
      {RX, 4, 0},
      {RW, 10, 10},
      {GY, 3, 0},
      {GX, 3, 0},
      {GW, 10, 10},
      {BZ, 0, 0},
      {GZ, 3, 0},
      {BX, 3, 0},
      {BW, 10, 10},
      {BZ, 1, 1},
      {BY, 3, 0},
      {RY, 4, 0},
      {BZ, 2, 2},
      {RZ, 4, 0},
      {BZ, 3, 3}}},
    {5, 2, true, 11, {4, 5, 4}, {{RW, 9, 0}, {GW, 9, 0},   {BW, 9, 0}, {RX, 3, 0},   {RW, 10, 10},
                                 {GZ, 4, 4}, {GY, 3, 0},   {GX, 4, 0}, {GW, 10, 10}, {GZ, 3, 0},
                                 {BX, 3, 0}, {BW, 10, 10}, {BZ, 1, 1}, {BY, 3, 0},   {RY, 3, 0},
                                 {BZ, 0, 0}, {BZ, 2, 2},   {RZ, 3, 0}, {GY, 4, 4},   {BZ, 3, 3}}},
    {5, 2, true, 11, {4, 4, 5}, {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0},   {RX, 3, 0},   {RW, 10, 10},
                                 {BY, 4, 4}, {GY, 3, 0}, {GX, 3, 0},   {GW, 10, 10}, {BZ, 0, 0},
                                 {GZ, 3, 0}, {BX, 4, 0}, {BW, 10, 10}, {BY, 3, 0},   {RY, 3, 0},
                                 {BZ, 1, 1}, {BZ, 2, 2}, {RZ, 3, 0},   {BZ, 4, 4},   {BZ, 3, 3}}},
    {5,
     2,
     true,
     9,
     {5, 5, 5},
     {{RW, 8, 0},
      {BY, 4, 4},
      {GW, 8, 0},
      {GY, 4, 4},
      {BW, 8, 0},
      {BZ, 4, 4},
      {RX, 4, 0},
      {GZ, 4, 4},
      {GY, 3, 0},
      {GX, 4, 0},
      {BZ, 0, 0},
      {GZ, 3, 0},
      {BX, 4, 0},
      {BZ, 1, 1},
      {BY, 3, 0},
      {RY, 4, 0},
      {BZ, 2, 2},
      {RZ, 4, 0},
      {BZ, 3, 3}}},
    {5,
     2,
     true,
     8,
     {6, 5, 5},
     {{RW, 7, 0},
      {GZ, 4, 4},
      {BY, 4, 4},
      {GW, 7, 0},
      {BZ, 2, 2},
      {GY, 4, 4},
      {BW, 7, 0},
      {BZ, 3, 3},
      {BZ, 4, 4},
      {RX, 5, 0},
      {GY, 3, 0},
      {GX, 4, 0},
      {BZ, 0, 0},
      {GZ, 3, 0},
      {BX, 4, 0},
      {BZ, 1, 1},
      {BY, 3, 0},
      {RY, 5, 0},
      {RZ, 5, 0}}},
    {5, 2, true, 8, {5, 6, 5}, {{RW, 7, 0}, {BZ, 0, 0}, {BY, 4, 4}, {GW, 7, 0}, {GY, 5, 5},
                                {GY, 4, 4}, {BW, 7, 0}, {GZ, 5, 5}, {BZ, 4, 4}, {RX, 4, 0},
                                {GZ, 4, 4}, {GY, 3, 0}, {GX, 5, 0}, {GZ, 3, 0}, {BX, 4, 0},
                                {BZ, 1, 1}, {BY, 3, 0}, {RY, 4, 0}, {BZ, 2, 2}, {RZ, 4, 0},
                                {BZ, 3, 3}}},
    {5, 2, true, 8, {5, 5, 6}, {{RW, 7, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 7, 0}, {BY, 5, 5},
                                {GY, 4, 4}, {BW, 7, 0}, {BZ, 5, 5}, {BZ, 4, 4}, {RX, 4, 0},
                                {GZ, 4, 4}, {GY, 3, 0}, {GX, 4, 0}, {BZ, 0, 0}, {GZ, 3, 0},
                                {BX, 5, 0}, {BY, 3, 0}, {RY, 4, 0}, {BZ, 2, 2}, {RZ, 4, 0},
                                {BZ, 3, 3}}},
    {5, 2, false, 6, {6, 6, 6}, {{RW, 5, 0}, {GZ, 4, 4}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4},
                                 {GW, 5, 0}, {GY, 5, 5}, {BY, 5, 5}, {BZ, 2, 2}, {GY, 4, 4},
                                 {BW, 5, 0}, {GZ, 5, 5}, {BZ, 3, 3}, {BZ, 5, 5}, {BZ, 4, 4},
                                 {RX, 5, 0}, {GY, 3, 0}, {GX, 5, 0}, {GZ, 3, 0}, {BX, 5, 0},
                                 {BY, 3, 0}, {RY, 5, 0}, {RZ, 5, 0}}},
    {5,
     1,
     false,
     10,
     {10, 10, 10},
     {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 9, 0}, {GX, 9, 0}, {BX, 9, 0}}},
    {5,
     1,
     true,
     11,
     {9, 9, 9},
     {{RW, 9, 0},
      {GW, 9, 0},
      {BW, 9, 0},
      {RX, 8, 0},
      {RW, 10, 10},
      {GX, 8, 0},
      {GW, 10, 10},
      {BX, 8, 0},
      {BW, 10, 10}}},
    {5,
     1,
     true,
     12,
     {8, 8, 8},
     {{RW, 9, 0},
      {GW, 9, 0},
      {BW, 9, 0},
      {RX, 7, 0},
      {RW, 10, 11},
      {GX, 7, 0},
      {GW, 10, 11},
      {BX, 7, 0},
      {BW, 10, 11}}},
    {5,
     1,
     true,
     16,
     {4, 4, 4},
     {{RW, 9, 0},
      {GW, 9, 0},
      {BW, 9, 0},
      {RX, 3, 0},
      {RW, 10, 15},
      {GX, 3, 0},
      {GW, 10, 15},
      {BX, 3, 0},
      {BW, 10, 15}}},
};

// Maps the stored mode to a row of kBc6hModes. The two-bit modes must be tested first, since their
// next three bits are already endpoint data. The four remaining five-bit values give −1.
int bc6hModeIndex(std::uint8_t first) {
  switch (first & 3) {
    case 0:
      return 0;
    case 1:
      return 1;
    default:
      break;
  }
  switch (first & 0x1F) {
    case 0x02:
      return 2;
    case 0x06:
      return 3;
    case 0x0A:
      return 4;
    case 0x0E:
      return 5;
    case 0x12:
      return 6;
    case 0x16:
      return 7;
    case 0x1A:
      return 8;
    case 0x1E:
      return 9;
    case 0x03:
      return 10;
    case 0x07:
      return 11;
    case 0x0B:
      return 12;
    case 0x0F:
      return 13;
    default:
      return -1;
  }
}

// Puts the field's sign bit at bit 31 and shifts back: 0x1F with five bits becomes −1. Higher bits
// are discarded on the way, and the unsigned cast avoids shifting a signed value left.
int bc6hSignExtend(int value, int bits) {
  if (bits <= 0 || bits >= 32) return value;
  const int shift = 32 - bits;
  return static_cast<int>(static_cast<std::uint32_t>(value) << shift) >> shift;
}

// Spreads an endpoint over the 16-bit range before blending. The extremes are handled apart so
// that they are reached exactly: with ten unsigned bits, 1023 gives 0xFFFF, while 512 gives 32800.
// Signed values are scaled by magnitude, and −512 is limited to the same size as −511.
int bc6hUnquantize(int value, int bits, bool isSigned) {
  if (!isSigned) {
    if (bits >= 15) return value;
    if (value == 0) return 0;
    if (value == (1 << bits) - 1) return 0xFFFF;
    return ((value << 16) + 0x8000) >> bits;
  }
  if (bits >= 16) return value;
  const bool negative = value < 0;
  int magnitude = negative ? -value : value;
  int result;
  if (magnitude == 0)
    result = 0;
  else if (magnitude >= (1 << (bits - 1)) - 1)
    result = 0x7FFF;
  else
    result = ((magnitude << 15) + 0x4000) >> (bits - 1);
  return negative ? -result : result;
}

// Scales the blended integer into the bit pattern of a half float. Both 0xFFFF unsigned and 0x7FFF
// signed give 0x7BFF, the largest finite half. A negative value is stored as magnitude plus sign
// bit, not as two's complement.
std::uint16_t bc6hFinish(int value, bool isSigned) {
  if (!isSigned) return static_cast<std::uint16_t>((value * 31) >> 6);
  if (value < 0) return static_cast<std::uint16_t>(0x8000 | (((-value) * 31) >> 5));
  return static_cast<std::uint16_t>((value * 31) >> 5);
}

}  // namespace

void decodeBc6hBlock(const std::uint8_t* block, float* rgb, bool isSigned) {
  const int modeIndex = bc6hModeIndex(block[0]);
  if (modeIndex < 0) {
    std::fill(rgb, rgb + 48, 0.0f);
    return;
  }
  const Bc6hMode& mode = kBc6hModes[modeIndex];
  BcnBits bits(block);
  bits.seek(mode.modeBits);
  int values[12] = {};
  for (const Bc6hRun& run : mode.runs) {
    if (run.field == RW && run.last == 0 && run.first == 0) break;
    const int step = run.last >= run.first ? 1 : -1;
    // The end test follows the store, so a run such as {GY, 4, 4} handles one bit. {RW, 10, 15}
    // runs downward, with the first stored bit landing in bit 15. Several runs may add to one
    // field, hence the OR.
    for (int b = run.first;; b += step) {
      values[run.field] |= static_cast<int>(bits.take(1)) << b;
      if (b == run.last) break;
    }
  }
  // Two-region modes have used 77 bits by now; five partition bits and 46 index bits complete the
  // 128. Five bits reach just the first 32 partitions.
  const int partition = mode.regions == 2 ? static_cast<int>(bits.take(5)) : 0;

  const int endpointCount = mode.regions * 2;
  // endpoints[e][channel]: e 0, 1 are w, x; 2, 3 are y, z.
  int endpoints[4][3];
  for (int channel = 0; channel < 3; ++channel)
    for (int e = 0; e < 4; ++e) endpoints[e][channel] = values[channel * 4 + e];
  const int mask = (1 << mode.endpointBits) - 1;
  for (int channel = 0; channel < 3; ++channel) {
    // The base must be sign-extended before the offsets are added to it.
    if (isSigned) endpoints[0][channel] = bc6hSignExtend(endpoints[0][channel], mode.endpointBits);
    for (int e = 1; e < endpointCount; ++e) {
      int& v = endpoints[e][channel];
      if (mode.transformed) {
        v = bc6hSignExtend(v, mode.deltaBits[channel]);
        // The sum wraps within the endpoint's width: with ten bits, 1020 plus 7 gives 3. Signed
        // data is then extended again, because the mask removed its sign.
        v = (endpoints[0][channel] + v) & mask;
      }
      if (isSigned) v = bc6hSignExtend(v, mode.endpointBits);
    }
    // This waits until the channel's offsets are resolved, since they are relative to the unscaled
    // base.
    for (int e = 0; e < endpointCount; ++e)
      endpoints[e][channel] = bc6hUnquantize(endpoints[e][channel], mode.endpointBits, isSigned);
  }

  const int indexBits = mode.regions == 2 ? 3 : 4;
  const int* weights = bcnWeights(indexBits);
  for (int i = 0; i < 16; ++i) {
    const bool anchor = i == 0 || (mode.regions == 2 && i == kBcnAnchor2[partition]);
    const int index = static_cast<int>(bits.take(indexBits - (anchor ? 1 : 0)));
    const int subset = mode.regions == 2 ? bcnSubset(2, partition, i) : 0;
    const int w = weights[index];
    for (int channel = 0; channel < 3; ++channel) {
      const int a = endpoints[2 * subset][channel];
      const int b = endpoints[2 * subset + 1][channel];
      // Blending happens on the scaled integers, and conversion to float comes last; blending the
      // floats would give different colours.
      const int mixed = ((64 - w) * a + w * b + 32) >> 6;
      rgb[3 * i + channel] = halfToFloat(bc6hFinish(mixed, isSigned));
    }
  }
}

}  // namespace tsl
