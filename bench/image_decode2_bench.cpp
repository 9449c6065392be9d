// Decoding speed of the DDS block formats and of JPEG 2000.
//
//   image_decode2_bench                       the Google benchmarks below
//   image_decode2_bench --decode FILE...      decodes each file (DDS, JPEG 2000 or SVG, by its
//                                             bytes) once and prints its size: the side of
//                                             bench/compare-imagemagick-pictures.sh that runs ours
#include "formats/pictures/dds.h"
#include "formats/common/decoded_image.h"
#include "formats/pictures/jpeg2000.h"
#include "formats/pictures/svg_image.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, because iterators over a failed stream
// compare equal at once; the caller then sees a decode that fails, not a read error.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two parent steps lead from this source file through bench to the top of the tree, so the
// pictures are found in the source tree the program was built from.
std::string fixture(const char* name) {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() /
          "tests/formats/fixtures/images" / name)
      .string();
}

// A 2,048 × 2,048 DDS file of random blocks: every bit pattern is a valid block, so this
// exercises every mode of the format.
std::vector<std::uint8_t> randomDds(const char* fourCc, std::uint32_t dxgi,
                                    std::size_t blockBytes) {
  const std::uint32_t side = 2048;
  // The magic and the header take 4 + 124 = 128 bytes; the DX10 extension adds 20, which makes
  // 148. Fields not set below stay zero.
  std::vector<std::uint8_t> file(dxgi != 0 ? 148 : 128, 0);
  // Stores a number low byte first whatever the host's byte order, as the format wants it.
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  std::memcpy(file.data(), "DDS ", 4);
  put(4, 124);
  put(12, side);
  put(16, side);
  put(28, 1);
  // Marks the pixel format as named by the four characters at offset 84.
  put(80, 0x4);
  // With a nonzero dxgi the fourCc argument is not read, so those callers may pass nullptr.
  std::memcpy(file.data() + 84, dxgi != 0 ? "DX10" : fourCc, 4);
  if (dxgi != 0) {
    put(128, dxgi);
    put(132, 3);
    put(140, 1);
  }
  // The fixed seed gives the same blocks in every run, so timings of two builds compare the same
  // work.
  std::mt19937 random(29);
  // One block covers 4 × 4 pixels: 512 × 512 blocks, or 2,097,152 bytes at 8 bytes a block.
  const std::size_t bytes = (side / 4) * (side / 4) * blockBytes;
  for (std::size_t i = 0; i < bytes; ++i) file.push_back(static_cast<std::uint8_t>(random()));
  return file;
}

void decodeDdsBench(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  tsl::DecodedImage image;
  for (auto _ : state) {
    if (!tsl::decodeDds(file.data(), file.size(), image)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.rgb.data());
  }
  // An item is a pixel. The 2048 must match side in randomDds, or the reported rate is wrong.
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

// The first two use the four-character names with dxgi 0; the other two give a DXGI format number
// and so get the longer header.
void BM_DecodeBc1(benchmark::State& state) { decodeDdsBench(state, randomDds("DXT1", 0, 8)); }
void BM_DecodeBc3(benchmark::State& state) { decodeDdsBench(state, randomDds("DXT5", 0, 16)); }
void BM_DecodeBc7(benchmark::State& state) { decodeDdsBench(state, randomDds(nullptr, 98, 16)); }
void BM_DecodeBc6h(benchmark::State& state) { decodeDdsBench(state, randomDds(nullptr, 95, 16)); }
BENCHMARK(BM_DecodeBc1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBc3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBc7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBc6h)->Unit(benchmark::kMillisecond);

void decodeJpeg2000Bench(benchmark::State& state, const char* name) {
  const std::vector<std::uint8_t> file = fileBytes(fixture(name));
  tsl::DecodedImage image;
  for (auto _ : state) {
    if (!tsl::decodeJpeg2000(file.data(), file.size(), image)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.rgb.data());
  }
  // Counts the pixels of the decoded picture, not of the stored one, so a picture reduced while
  // decoding is rated by its reduced size.
  state.SetItemsProcessed(state.iterations() * image.width * image.height);
}
// A small lossless file, and a 9,000 × 9,000 one shown at half size.
void BM_DecodeJpeg2000Small(benchmark::State& state) { decodeJpeg2000Bench(state, "jp2/rgba.jp2"); }
void BM_DecodeJpeg2000Reduced(benchmark::State& state) {
  decodeJpeg2000Bench(state, "jp2/big.j2k");
}
BENCHMARK(BM_DecodeJpeg2000Small)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeJpeg2000Reduced)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--decode") == 0) {
    int failed = 0;
    // One failure does not stop the loop: the file prints no line and the exit status becomes 1 at
    // the end.
    for (int i = 2; i < argc; ++i) {
      const std::vector<std::uint8_t> bytes = fileBytes(argv[i]);
      tsl::DecodedImage image;
      bool decoded = false;
      // DDS and JPEG 2000 are recognised by their first bytes; whatever is left goes to the SVG
      // decoder, which decides by succeeding or failing.
      if (tsl::parseDdsHeader(bytes.data(), bytes.size()).valid)
        decoded = tsl::decodeDds(bytes.data(), bytes.size(), image);
      else if (tsl::isJpeg2000(bytes.data(), bytes.size()))
        decoded = tsl::decodeJpeg2000(bytes.data(), bytes.size(), image);
      else
        decoded = tsl::decodeSvg(bytes.data(), bytes.size(), image);
      if (decoded)
        std::printf("%s\t%d x %d%s\n", argv[i], image.width, image.height,
                    image.alpha.empty() ? "" : " alpha");
      else
        ++failed;
    }
    return failed == 0 ? 0 : 1;
  }
  // Reached only without --decode, so the library never has to parse that flag.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
