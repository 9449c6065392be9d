// The reference pixels of the texture and vector fixtures (made by make-textures.sh), stored as
// binary PAM files; the fixtures are read as decoder_fixtures.h reads them.
#pragma once

#include "formats/common/decoded_image.h"
#include "formats/decoder_fixtures.h"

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

struct PamReference {
  int width = 0;
  int height = 0;
  int depth = 0;  // 3 (RGB) or 4 (RGB and alpha)
  std::vector<std::uint8_t> data;
};

inline PamReference referencePixels(const std::string& name) {
  const std::vector<std::uint8_t> bytes = readDecoderFixture(name);
  PamReference ref;
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t end = text.find("ENDHDR\n");
  if (end == std::string::npos) return ref;
  std::istringstream header(text.substr(0, end));
  std::string key;
  while (header >> key) {
    if (key == "WIDTH")
      header >> ref.width;
    else if (key == "HEIGHT")
      header >> ref.height;
    else if (key == "DEPTH")
      header >> ref.depth;
  }
  ref.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end + 7), bytes.end());
  return ref;
}

// The largest difference of any channel between the decoded picture, read at (x0 + step × i,
// y0 + step × j), and the reference; alpha counts when the reference has it (an empty alpha
// reads as 255).
inline int largestPictureDifference(const DecodedImage& image, const PamReference& ref,
                                    int step = 1, int origin = 0) {
  int worst = 0;
  for (int j = 0; j < ref.height; ++j)
    for (int i = 0; i < ref.width; ++i) {
      const int x = origin + step * i, y = origin + step * j;
      const std::size_t at = static_cast<std::size_t>(y) * image.width + x;
      const std::uint8_t* want =
          ref.data.data() + (static_cast<std::size_t>(j) * ref.width + i) * ref.depth;
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(image.rgb[3 * at + c] - want[c]));
      if (ref.depth == 4) {
        const int alpha = image.alpha.empty() ? 255 : image.alpha[at];
        worst = std::max(worst, std::abs(alpha - want[3]));
      }
    }
  return worst;
}

}  // namespace tsl::test
