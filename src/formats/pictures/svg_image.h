// SVG drawings, plain or gzip-compressed (SVGZ): a byte-level sniff, the text reader, the facts
// of the image information, the decoder at the drawing size, and rendering at a fixed size.
// Rendering goes through librsvg with no base location, so a drawing's references to other
// files or to the network are never followed: only the document itself (and data: URLs in it)
// is drawn.
#pragma once

#include "formats/common/decoded_image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tsl {

// The largest SVG text, after inflation, that is read.
inline constexpr std::size_t kSvgTextLimit = 67108864;

struct SvgFacts {
  bool valid = false;
  bool compressed = false;  // starts with the gzip signature, whatever the outcome
  double width = 0;         // intrinsic size, set whenever the document loads
  double height = 0;
  std::int32_t drawWidth = 0;  // the drawing size; 0 unless valid
  std::int32_t drawHeight = 0;
};

// A loaded drawing.
class SvgDocument {
 public:
  // Null when the text does not load as a drawing.
  static std::unique_ptr<SvgDocument> load(const char* text, std::size_t size);
  ~SvgDocument();
  SvgDocument(const SvgDocument&) = delete;
  SvgDocument& operator=(const SvgDocument&) = delete;

  float width() const { return width_; }
  float height() const { return height_; }
  void* handle() const { return handle_; }

 private:
  SvgDocument() = default;
  void* handle_ = nullptr;  // RsvgHandle
  float width_ = 0;
  float height_ = 0;
};

bool looksLikeSvg(const std::uint8_t* data, std::size_t size);
bool readSvgText(const std::uint8_t* data, std::size_t size, std::size_t limit, std::string& text);
SvgFacts probeSvg(const std::uint8_t* data, std::size_t size);
bool decodeSvg(const std::uint8_t* data, std::size_t size, DecodedImage& image);
// The same drawn no larger than the fit box, keeping its shape: a drawing is never made at a
// size larger than it is shown. A box of 0 draws at the drawing size, which ownWidth and
// ownHeight are given where they are not null.
bool decodeSvgToFit(const std::uint8_t* data, std::size_t size, std::int64_t fitWidth,
                    std::int64_t fitHeight, DecodedImage& image, std::int32_t* ownWidth = nullptr,
                    std::int32_t* ownHeight = nullptr);
bool renderSvgDocument(const SvgDocument& document, std::int32_t width, std::int32_t height,
                       DecodedImage& image);
bool renderSvgText(const std::string& text, std::int32_t width, std::int32_t height,
                   DecodedImage& image);

}  // namespace tsl
