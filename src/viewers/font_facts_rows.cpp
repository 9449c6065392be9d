/*
 * Turns what is known of a font into the labelled text rows and rendered sample lines of the
 * sheet. buildRows() fills both lists in display order, with the helpers above it wording single
 * values. Positions and widths are left at 0 here, as layout() sets them afterwards. A row's block
 * says where it goes: 0 above the samples, 1 below the character grid.
 */
#include "core/format_size.h"
#include "formats/fonts/sample_text.h"
#include "viewers/font_view.h"

#include <fmt/format.h>
#include <wx/display.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tsl {

namespace {

constexpr std::u32string_view kPangram = U"The quick brown fox jumps over the lazy dog";

wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

// Just adds an s, so it suits regular nouns alone; a count of 0 gives "0 glyphs".
std::string plural(std::int64_t count, const char* word) {
  return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

// The container and the character count are left out when empty or 0, so the brackets may hold no
// more than "1 glyph".
std::string formatText(const FontFacts& facts) {
  std::string detail;
  if (!facts.container.empty()) detail = facts.container + ", ";
  detail += plural(facts.glyphCount, "glyph");
  if (facts.characterCount > 0) detail += ", " + plural(facts.characterCount, "character");
  return facts.format + " (" + detail + ")";
}

// Needs at least one size, as the unit is added regardless; buildRows() checks first. Sizes 12 and
// 16 give "12, 16 px".
std::string strikeList(const std::vector<std::int32_t>& sizes) {
  std::string text;
  for (const std::int32_t size : sizes) {
    if (!text.empty()) text += ", ";
    text += fmt::format("{}", size);
  }
  return text + " px";
}

// An axis without a name goes by its tag.
std::string axisList(const std::vector<FontFacts::Axis>& axes) {
  std::string text;
  for (const FontFacts::Axis& axis : axes) {
    if (!text.empty()) text += ", ";
    text += fmt::format("{} {}{}{}", axis.name.empty() ? axis.tag : axis.name, axis.minimum,
                        "\u2013", axis.maximum);
  }
  return text;
}

// 0 gives the capitals, 1 the small letters, and any other value the digits, a space and the 32
// ASCII signs, 43 characters in all.
std::u32string alphabetLine(int which) {
  std::u32string line;
  if (which == 0) {
    for (char32_t c = U'A'; c <= U'Z'; ++c) line.push_back(c);
  } else if (which == 1) {
    for (char32_t c = U'a'; c <= U'z'; ++c) line.push_back(c);
  } else {
    for (char32_t c = U'0'; c <= U'9'; ++c) line.push_back(c);
    line.push_back(U' ');
    for (char32_t c = U'!'; c <= U'~'; ++c) {
      const bool alnum =
          (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
      if (!alnum) line.push_back(c);
    }
  }
  return line;
}

// More than half of the line's characters are in the face.
bool mostlyCovered(const std::u32string& line, const std::vector<char32_t>& covered) {
  // The binary search needs covered in ascending order. Of 26 letters 14 must be present, as 2 *
  // 13 is not more than 26; an empty line gives false.
  std::size_t found = 0;
  for (const char32_t c : line) {
    if (std::binary_search(covered.begin(), covered.end(), c)) ++found;
  }
  return 2 * found > line.size();
}

}  // namespace

// Verdict 0 falls back on the font's own mark and 2 means proportional. Other values build a
// sentence such as "Monospaced except 1 character: U+00AD, not marked monospaced".
wxString describeSpacing(const FontFacts& facts) {
  const FontFacts::Spacing& spacing = facts.spacing;
  if (spacing.verdict == 0) return facts.markedMonospaced ? "Monospaced" : "Proportional";
  if (spacing.verdict == 2)
    return facts.markedMonospaced ? "Proportional, though marked monospaced" : "Proportional";
  wxString text = "Monospaced";
  if (spacing.otherCount > 0) {
    text += " except " + formatCount(spacing.otherCount) +
            (spacing.otherCount == 1 ? " character: " : " characters: ");
    for (std::size_t i = 0; i < spacing.exceptions.size(); ++i) {
      if (i > 0) text += ", ";
      text += utf8(fmt::format("U+{:04X}", spacing.exceptions[i]));
    }
    // The list may hold fewer characters than were counted: a count of 5 with 3 listed ends in an
    // ellipsis.
    if (spacing.otherCount > static_cast<std::int64_t>(spacing.exceptions.size()))
      text += wxString::FromUTF8("\u2026");
  }
  if (spacing.doubleWidthCount > 0) {
    text += ", " + formatCount(spacing.doubleWidthCount) +
            (spacing.doubleWidthCount == 1 ? " character" : " characters") + " double width";
  }
  if (!facts.markedMonospaced) text += ", not marked monospaced";
  return text;
}

// An empty value adds no row, so callers can pass optional facts unchecked.
void FontView::Sheet::addRow(const wxString& label, const std::string& value, std::uint8_t block) {
  if (value.empty()) return;
  rows.push_back({label, utf8(value), false, block, nullptr, 0, 0});
}

void FontView::Sheet::addSample(const std::u32string& text, double pixelSize,
                                const wxString& label) {
  if (text.empty() || !font) return;
  int display = wxDisplay::GetFromWindow(this);
  if (display == wxNOT_FOUND) display = 0;
  // The limit is the display's work area, not the sheet's width, so a resized sheet can keep its
  // samples. It is in device pixels: 1920 at a content scale of 2 gives 3840.
  const int workWidth = wxDisplay(static_cast<unsigned>(display)).GetClientArea().GetWidth();
  const auto widthLimit =
      std::max<std::int32_t>(1, static_cast<std::int32_t>(workWidth * GetContentScaleFactor()));
  RenderedText image;
  if (!font->renderText(text, pixelSize, widthLimit, colours.text.Red(), colours.text.Green(),
                        colours.text.Blue(), image, strikeScale()))
    return;
  samples.push_back({label, bitmapFromGlyphImage(image, this), image.baseline, 0, 0});
}

// Needs a font, which rebuild() checks, and empty lists, as it appends to them.
void FontView::Sheet::buildRows() {
  const FontFacts& facts = font->facts();
  const std::string title =
      !facts.fullName.empty()
          ? facts.fullName
          : (facts.style.empty() ? facts.family : facts.family + " " + facts.style);
  // The title and the PostScript name are given a text control, which shows the value in place of
  // painted text.
  rows.push_back({wxString(), utf8(title), true, 0, titleControl, 0, 0});
  rows.push_back({"Format: ", utf8(formatText(facts)), false, 0, nullptr, 0, 0});
  if (!facts.postscriptName.empty())
    rows.push_back(
        {"PostScript name: ", utf8(facts.postscriptName), false, 0, postScriptControl, 0, 0});
  addRow("Foundry: ", facts.foundry, 0);
  rows.push_back({"Spacing: ", describeSpacing(facts), false, 0, nullptr, 0, 0});
  addRow("Version: ", facts.version, 1);
  addRow("Designer: ", facts.designer, 1);
  addRow("Copyright: ", facts.copyright, 1);
  addRow("Licence: ", facts.licence.empty() ? facts.licenceUrl : facts.licence, 1);
  addRow("Embedding: ", facts.embedding, 1);
  if (!facts.bitmapSizes.empty())
    rows.push_back(
        {"Bitmap sizes: ", utf8(strikeList(facts.bitmapSizes)), false, 0, nullptr, 0, 0});
  if (!facts.axes.empty())
    rows.push_back({"Axes: ", utf8(axisList(facts.axes)), false, 0, nullptr, 0, 0});

  const std::vector<char32_t>& covered = font->codePoints();
  const std::u32string sample = chooseSampleText(facts.sampleText, covered);
  // A face with bitmaps alone is sampled at its own sizes, not at point sizes.
  if (bitmapOnly()) {
    for (const std::int32_t size : facts.bitmapSizes)
      addSample(sample, size, utf8(fmt::format("{} px", size)));
  } else {
    // A point is 4/3 pixel at 96 DPI, so with the other factors at 1 the samples run from 16 to 96
    // pixels.
    const double perPoint = 4.0 / 3.0 * GetContentScaleFactor() * GetDPIScaleFactor() * zoom();
    for (const int points : {12, 18, 24, 36, 48, 72})
      addSample(sample, points * perPoint, utf8(fmt::format("{} pt", points)));
  }

  // The alphabet lines are Latin, so they appear if the pangram was chosen, or if the font brings
  // its own sample text and has a Unicode map. Each line must still be mostly covered.
  if (sample == kPangram || (!facts.sampleText.empty() && facts.hasUnicodeMap)) {
    const double px = glyphPixelSize();
    for (int which = 0; which < 3; ++which) {
      const std::u32string line = alphabetLine(which);
      // No label, but layout() still leaves the label column free, so these lines align with the
      // samples above.
      if (mostlyCovered(line, covered)) addSample(line, px, wxString());
    }
  }
}

}  // namespace tsl
