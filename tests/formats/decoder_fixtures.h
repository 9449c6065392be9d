// The picture-decoder fixtures (tests/formats/fixtures/images, made by make-decoders.sh) and
// their reference pixels, and a comparison that names the first pixel out of tolerance.
#pragma once

#include "formats/common/decoded_image.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tsl::test {

inline std::filesystem::path decoderFixture(const std::string& relative) {
  return tsl::test::sourceDir() / "tests" / "formats" / "fixtures" / "images" / relative;
}

// A file that cannot be opened gives an empty vector, not an error, so callers notice it through
// sizes that do not match.
inline std::vector<std::uint8_t> readDecoderFixture(const std::string& relative) {
  std::ifstream in(decoderFixture(relative), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes are interleaved, `channels` per pixel, row by row from the top, unlike DecodedImage,
// which keeps alpha in a buffer of its own.
struct ReferencePixels {
  int width = 0;
  int height = 0;
  int channels = 0;  // 3: opaque, 4: with alpha
  std::vector<std::uint8_t> bytes;
};

inline ReferencePixels readReferencePixels(const std::string& relative) {
  // The file is one text line "width height channels" followed directly by the raw bytes. If it is
  // missing or empty, the numbers stay 0 and `bytes` stays empty.
  const std::vector<std::uint8_t> file = readDecoderFixture(relative + ".ref");
  ReferencePixels ref;
  std::size_t lineEnd = 0;
  while (lineEnd < file.size() && file[lineEnd] != '\n') ++lineEnd;
  std::istringstream head(std::string(file.begin(), file.begin() + static_cast<long>(lineEnd)));
  head >> ref.width >> ref.height >> ref.channels;
  if (lineEnd < file.size())
    ref.bytes.assign(file.begin() + static_cast<long>(lineEnd) + 1, file.end());
  return ref;
}

// Every channel within tolerance of the reference, alpha present exactly when the reference
// has it.
inline testing::AssertionResult matchesReference(const DecodedImage& image,
                                                 const ReferencePixels& ref, int tolerance) {
  if (image.width != ref.width || image.height != ref.height)
    return testing::AssertionFailure() << "size " << image.width << "x" << image.height
                                       << ", expected " << ref.width << "x" << ref.height;
  const bool wantAlpha = ref.channels == 4;
  // Both sides are true when alpha is wanted but absent, and both false when it is present but
  // unwanted, so equality means a mismatch.
  if (image.alpha.empty() == wantAlpha)
    return testing::AssertionFailure() << (wantAlpha ? "no alpha channel" : "an alpha channel");
  const std::size_t pixels = static_cast<std::size_t>(ref.width) * ref.height;
  // Must come before the loop, which indexes both buffers by the reference's size.
  if (ref.bytes.size() != pixels * ref.channels || image.rgb.size() != pixels * 3)
    return testing::AssertionFailure() << "buffer sizes do not match";
  for (std::size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < ref.channels; ++c) {
      // For an image 3 wide, pixel 4 is (1, 1): its green is at `rgb[13]`, and at `bytes[17]` in a
      // reference of four channels.
      const int got = c < 3 ? image.rgb[i * 3 + c] : image.alpha[i];
      const int want = ref.bytes[i * ref.channels + c];
      if (std::abs(got - want) > tolerance)
        return testing::AssertionFailure()
               << "pixel (" << i % ref.width << ", " << i / ref.width << ") channel " << c << ": "
               << got << ", expected " << want;
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace tsl::test
