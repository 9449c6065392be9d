// The picture decoders on photo-sized pictures made in memory, the area-average reduction of
// an 8000 × 6000 picture to a screen size, and a command mode that decodes one file and writes
// nothing, for bench/compare-image-decode.sh:
//   image_decode_bench --decode FILE   exit status 0 when the file decoded
#include "formats/pictures/blp.h"
#include "formats/common/decoded_image.h"
#include "formats/common/image_resampler.h"
#include "formats/pictures/pnm.h"
#include "formats/pictures/qoi.h"
#include "formats/pictures/radiance_hdr.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The encoders below, the level sizes of the BLP files and the pixel rate in runDecode all depend
// on these two.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// Smooth gradients with a little texture, like a photograph's neighbouring pixels.
Bytes photoPixels(int width, int height, int channels) {
  Bytes px(static_cast<std::size_t>(width) * height * channels);
  // A fixed start makes every call with the same arguments return the same picture.
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      std::uint8_t* p = px.data() + (static_cast<std::size_t>(y) * width + x) * channels;
      // The top two bits of the noise add 0 to 3 to the ramp, and the cast keeps the low eight
      // bits. This channel rarely repeats for long, while the others change slowly and give the
      // run-length coders something to find.
      p[0] = static_cast<std::uint8_t>(x * 255 / width + (noise >> 30));
      if (channels > 1) p[1] = static_cast<std::uint8_t>(y * 255 / height);
      if (channels > 2) p[2] = static_cast<std::uint8_t>((x + y) / 16);
      // Alpha steps down once every 64 columns, from 255 to 226 at the right edge of a 1920-pixel
      // row, so neighbours mostly share it.
      if (channels > 3) p[3] = static_cast<std::uint8_t>(255 - (x / 64));
    }
  }
  return px;
}

Bytes ppmFile() {
  Bytes out;
  append(out, "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n");
  const Bytes px = photoPixels(kWidth, kHeight, 3);
  out.insert(out.end(), px.begin(), px.end());
  return out;
}

Bytes pam16File() {
  Bytes out;
  append(out, "P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) +
                  "\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  // Writing each byte twice makes a 16-bit sample of v × 257, so 255 becomes 65535, the full
  // MAXVAL. With both halves equal, the byte order does not matter.
  for (std::uint8_t v : photoPixels(kWidth, kHeight, 4)) {
    out.push_back(v);
    out.push_back(v);
  }
  return out;
}

Bytes pfmFile() {
  Bytes out;
  // The negative scale declares little-endian samples; the memcpy below writes floats in the
  // host's order, so the two agree on a little-endian machine.
  append(out, "PF\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n-1.0\n");
  for (std::uint8_t v : photoPixels(kWidth, kHeight, 3)) {
    const float f = v / 255.0F;
    std::uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}

// The published QOI encoding.
Bytes qoiFile() {
  const Bytes px = photoPixels(kWidth, kHeight, 4);
  Bytes out = {'q', 'o', 'i', 'f'};
  // Width and height go high byte first: 1920 is written as 00 00 07 80.
  for (std::uint32_t v : {std::uint32_t{kWidth}, std::uint32_t{kHeight}})
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  // Four channels, then the colour space byte.
  out.push_back(4);
  out.push_back(0);
  // The decoder starts from the same zeroed table and opaque black pixel; both sides must update
  // them alike, or index and difference codes would point at other colours.
  std::array<std::array<std::uint8_t, 4>, 64> seen{};
  std::array<std::uint8_t, 4> prev = {0, 0, 0, 255};
  int run = 0;
  const std::size_t count = px.size() / 4;
  for (std::size_t i = 0; i < count; ++i) {
    const std::array<std::uint8_t, 4> p = {px[i * 4], px[i * 4 + 1], px[i * 4 + 2], px[i * 4 + 3]};
    if (p == prev) {
      // A run ends at 62 because the codes for 63 and 64 would be 0xFE and 0xFF, which mark full
      // pixels. 62 is stored as 61, giving 0xFD. The last pixel also ends a run, since no later
      // pixel would write it out.
      if (++run == 62 || i + 1 == count) {
        out.push_back(static_cast<std::uint8_t>(0xC0 | (run - 1)));
        run = 0;
      }
      continue;
    }
    // The waiting run covers pixels before this one, so its code must come first.
    if (run > 0) {
      out.push_back(static_cast<std::uint8_t>(0xC0 | (run - 1)));
      run = 0;
    }
    const int h = (p[0] * 3 + p[1] * 5 + p[2] * 7 + p[3] * 11) % 64;
    // An index code is the bare slot number, 0 to 63, so its top two bits are zero. The slot is
    // compared in full because different colours can share one.
    if (seen[h] == p) {
      out.push_back(static_cast<std::uint8_t>(h));
    } else {
      seen[h] = p;
      // Differences wrap at eight bits, as the decoder's additions do: from 255 to 0 is +1, not
      // -255.
      const auto d = [](int a, int b) {
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(a - b));
      };
      const int dr = d(p[0], prev[0]), dg = d(p[1], prev[1]), db = d(p[2], prev[2]);
      // Only this code carries alpha; the ones below leave the decoder's previous alpha in place,
      // so a changed alpha has to be caught first.
      if (p[3] != prev[3]) {
        out.insert(out.end(), {0xFF, p[0], p[1], p[2], p[3]});
      } else if (dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1) {
        // Each difference is stored plus 2 in two bits: +1, 0, 0 gives 0x40 | 0x30 | 0x08 | 0x02 =
        // 0x7A.
        out.push_back(static_cast<std::uint8_t>(0x40 | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2)));
      } else if (dg >= -32 && dg <= 31 && dr - dg >= -8 && dr - dg <= 7 && db - dg >= -8 &&
                 db - dg <= 7) {
        // Green is stored plus 32, and red and blue as their distance from green plus 8:
        // differences of 3, 0, 0 give 0xA0 0xB8.
        out.push_back(static_cast<std::uint8_t>(0x80 | (dg + 32)));
        out.push_back(static_cast<std::uint8_t>((dr - dg + 8) << 4 | (db - dg + 8)));
      } else {
        out.insert(out.end(), {0xFE, p[0], p[1], p[2]});
      }
    }
    prev = p;
  }
  // The eight-byte end marker of the stream.
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return out;
}

// Run-length coded scanlines: runs where a component repeats, literals elsewhere.
Bytes hdrFile() {
  Bytes out;
  append(out, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(kHeight) + " +X " +
                  std::to_string(kWidth) + "\n");
  const Bytes px = photoPixels(kWidth, kHeight, 3);
  Bytes component(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    // Two bytes of 2 and the width, high byte first, announce a run-length coded scanline; 1920
    // gives 7 and 128.
    out.insert(out.end(), {2, 2, static_cast<std::uint8_t>(kWidth >> 8),
                           static_cast<std::uint8_t>(kWidth & 0xFF)});
    // Each component is coded for the whole row before the next one starts. The fourth is the
    // shared exponent: a constant 128 makes a colour byte stand for v / 256, and the row packs
    // into 16 runs, 15 of 127 and one of 15.
    for (int c = 0; c < 4; ++c) {
      for (int x = 0; x < kWidth; ++x)
        component[x] = c < 3 ? px[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] : 128;
      int x = 0;
      while (x < kWidth) {
        // Counts above 128 mean a run, so 127 is the longest that fits a byte: 128 + 127 = 255.
        int same = 1;
        while (x + same < kWidth && same < 127 && component[x + same] == component[x]) ++same;
        if (same >= 4) {
          out.push_back(static_cast<std::uint8_t>(128 + same));
          out.push_back(component[x]);
          x += same;
          continue;
        }
        // Takes the next 128 bytes, or the rest of the row, without stopping where a run begins;
        // repeats inside are copied as they are, and runs are looked for again only after the
        // block.
        int literal = 0;
        while (x + literal < kWidth && literal < 128) ++literal;
        out.push_back(static_cast<std::uint8_t>(literal));
        out.insert(out.end(), component.begin() + x, component.begin() + x + literal);
        x += literal;
      }
    }
  }
  return out;
}

// A BLP2 file with one level of the given encoding; any bytes are valid block, palette or
// BGRA data, so the level is the photo's bytes repeated.
Bytes blpFile(std::uint8_t encoding, std::uint8_t alphaDepth, std::uint8_t alphaEncoding,
              std::size_t levelBytes) {
  const bool palette = encoding == 1;
  // The header is 20 bytes of fields, 16 level offsets and 16 level lengths: 20 + 64 + 64 = 148. A
  // palette of 256 four-byte entries follows only for encoding 1, and stays zero here.
  Bytes out(148 + (palette ? 1024 : 0), 0);
  std::memcpy(out.data(), "BLP2", 4);
  out[4] = 1;
  out[8] = encoding;
  out[9] = alphaDepth;
  out[10] = alphaEncoding;
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(12, kWidth);
  put(16, kHeight);
  // The level starts where the file ends at this moment, at 148 or 1172, so this must run before
  // the level's bytes are appended.
  put(20, static_cast<std::uint32_t>(out.size()));
  put(84, static_cast<std::uint32_t>(levelBytes));
  const Bytes px = photoPixels(kWidth, kHeight, 4);
  for (std::size_t i = 0; i < levelBytes; ++i) out.push_back(px[i % px.size()]);
  return out;
}

// Takes any decoder with the shared data, size and image arguments. The caller builds the file
// before the timed loop, so encoding it costs nothing in the result.
template <typename Decode>
void runDecode(benchmark::State& state, const Bytes& file, Decode decode) {
  tsl::DecodedImage image;
  for (auto _ : state) {
    const bool ok = decode(file.data(), file.size(), image);
    if (!ok) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.rgb.data());
  }
  // The pixel rate compares the formats with each other; the byte rate below counts encoded input
  // and so also depends on how well a format packs.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

void BM_DecodePpm(benchmark::State& state) { runDecode(state, ppmFile(), tsl::decodePnm); }
void BM_DecodePam16Rgba(benchmark::State& state) { runDecode(state, pam16File(), tsl::decodePnm); }
void BM_DecodePfm(benchmark::State& state) { runDecode(state, pfmFile(), tsl::decodePnm); }
void BM_DecodeQoi(benchmark::State& state) { runDecode(state, qoiFile(), tsl::decodeQoi); }
void BM_DecodeRadianceHdr(benchmark::State& state) {
  runDecode(state, hdrFile(), tsl::decodeRadianceHdr);
}

constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;
void BM_DecodeBlpDxt1(benchmark::State& state) {
  // Eight bytes per 4 × 4 block is half a byte a pixel: 480 × 270 blocks make 1,036,800 bytes.
  runDecode(state, blpFile(2, 0, 0, kPixels / 2), tsl::decodeBlp);
}
void BM_DecodeBlpDxt5(benchmark::State& state) {
  // Sixteen bytes per block, one byte a pixel.
  runDecode(state, blpFile(2, 8, 7, kPixels), tsl::decodeBlp);
}
void BM_DecodeBlpPalette(benchmark::State& state) {
  // One index byte and, at alpha depth 8, one alpha byte for each pixel.
  runDecode(state, blpFile(1, 8, 0, kPixels * 2), tsl::decodeBlp);
}
void BM_DecodeBlpBgra(benchmark::State& state) {
  runDecode(state, blpFile(3, 8, 0, kPixels * 4), tsl::decodeBlp);
}

BENCHMARK(BM_DecodePpm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePam16Rgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePfm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeQoi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRadianceHdr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBlpDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBlpDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBlpPalette)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBlpBgra)->Unit(benchmark::kMillisecond);

// An 8000 × 6000 photograph reduced to fit a 1920 × 1440 screen, opaque and with alpha.
void BM_ReduceToScreen(benchmark::State& state) {
  // Both sides shrink by the same factor, 25/6 or about 4.17, so output pixels do not line up with
  // whole source pixels.
  const int sw = 8'000, sh = 6'000, w = 1'920, h = 1'440;
  const bool withAlpha = state.range(0) != 0;
  const Bytes rgb = photoPixels(sw, sh, 3);
  // Without alpha both buffers stay empty and reducePixels gets null for them.
  const Bytes alpha = withAlpha ? Bytes(static_cast<std::size_t>(sw) * sh, 200) : Bytes();
  Bytes out(static_cast<std::size_t>(w) * h * 3);
  Bytes outAlpha(withAlpha ? static_cast<std::size_t>(w) * h : 0);
  for (auto _ : state) {
    const bool ok = tsl::reducePixels(rgb.data(), withAlpha ? alpha.data() : nullptr, sw, sh,
                                      out.data(), withAlpha ? outAlpha.data() : nullptr, w, h, {});
    if (!ok) state.SkipWithError("reduction failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Items are source pixels, 48 million for each reduction.
  state.SetItemsProcessed(state.iterations() * sw * sh);
}
BENCHMARK(BM_ReduceToScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Decodes one file by whichever decoder's header reader takes it.
int decodeOne(const char* path) {
  // The exit status tells the cases apart: 2 when the file cannot be opened, 1 when no decoder
  // takes it or decoding fails, 0 when it decoded.
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 2;
  Bytes file;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    std::rewind(f);
    // An empty file, or a size that ftell could not give (-1), leaves the buffer empty.
    if (size > 0) {
      file.resize(static_cast<std::size_t>(size));
      // Shrinks the buffer to what was really read, so a short read leaves no zero bytes at the
      // end.
      file.resize(std::fread(file.data(), 1, file.size(), f));
    }
  }
  std::fclose(f);
  tsl::DecodedImage image;
  const std::uint8_t* d = file.data();
  const std::size_t n = file.size();
  bool ok = false;
  if (tsl::parsePnmHeader(d, n).valid) {
    ok = tsl::decodePnm(d, n, image);
  } else if (tsl::isRadianceHdr(d, n)) {
    ok = tsl::decodeRadianceHdr(d, n, image);
  } else if (tsl::parseQoiHeader(d, n).valid) {
    ok = tsl::decodeQoi(d, n, image);
  } else if (tsl::parseBlpHeader(d, n).valid) {
    ok = tsl::decodeBlp(d, n, image);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before the library sees the arguments; with any other number of them, the benchmarks
  // run instead.
  if (argc == 3 && std::strcmp(argv[1], "--decode") == 0) return decodeOne(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
