// What the font view tells about a face: names, format, container, embedding rights, counts,
// strikes, variation axes, and whether its characters share one width.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tsl {

struct FontFacts {
  struct Spacing {
    std::int32_t verdict = 0;  // 0 not analysed, 1 monospaced, 2 proportional
    std::int32_t commonAdvance = 0;
    std::int64_t doubleWidthCount = 0;
    std::int64_t otherCount = 0;
    std::vector<std::uint32_t> exceptions;
  };

  struct Axis {
    std::string tag;
    std::string name;
    double minimum = 0;
    double defaultValue = 0;
    double maximum = 0;
  };

  std::string family;
  std::string style;
  std::string fullName;
  std::string postscriptName;
  std::string version;
  std::string copyright;
  std::string designer;
  std::string foundry;
  std::string licence;
  std::string licenceUrl;
  std::string sampleText;
  std::string format;
  std::string container;
  std::string embedding;
  std::int64_t glyphCount = 0;
  std::int64_t characterCount = 0;
  bool hasUnicodeMap = false;
  bool scalable = true;
  bool colour = false;
  bool markedMonospaced = false;
  Spacing spacing;
  std::vector<std::int32_t> bitmapSizes;
  std::vector<Axis> axes;
};

// Leading and trailing spaces, tabs, CRs and LFs removed.
std::string trimWhitespace(const std::string& text);

// Trimmed, without a leading word "version" (any case) when more follows it.
std::string versionText(const std::string& text);

// Pairs of code point and advance in font units, in code-point order.
FontFacts::Spacing analyseSpacing(
    const std::vector<std::pair<std::uint32_t, std::int64_t>>& advances);

}  // namespace tsl
