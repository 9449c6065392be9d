// Reading painted list rows back from pixels: the fill a row was painted with and the letters
// drawn on it.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace tsl::test {

inline wxColour pixelAt(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

inline bool sameRgb(const wxColour& a, const wxColour& b) {
  return a.Red() == b.Red() && a.Green() == b.Green() && a.Blue() == b.Blue();
}

inline std::string css(const wxColour& c) {
  return std::string(c.GetAsString(wxC2S_CSS_SYNTAX).utf8_str());
}

// The colour most pixels of the band [top, top + height) have: a row's fill, whatever text and
// icon sit on it.
inline wxColour bandFill(const wxImage& image, int top, int height) {
  std::map<std::uint32_t, int> counts;
  for (int y = std::max(top, 0); y < top + height && y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      ++counts[(image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y)];
  if (counts.empty()) return wxColour();
  const auto most =
      std::max_element(counts.begin(), counts.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  return wxColour((most->first >> 16) & 0xFF, (most->first >> 8) & 0xFF, most->first & 0xFF);
}

// Pixels of a rectangle nearer the text colour than the fill: the drawn letters. Their count and
// the first and last pixel row they occupy, counted from the rectangle's top (-1 without ink).
struct Ink {
  int pixels = 0;
  int top = -1;
  int bottom = -1;
};

inline Ink inkIn(const wxImage& image, int left, int top, int width, int height,
                 const wxColour& fill, const wxColour& text) {
  const auto distance = [](const wxColour& a, const wxColour& b) {
    return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
           std::abs(a.Blue() - b.Blue());
  };
  Ink ink;
  for (int y = std::max(top, 0); y < top + height && y < image.GetHeight(); ++y) {
    for (int x = std::max(left, 0); x < left + width && x < image.GetWidth(); ++x) {
      const wxColour c = pixelAt(image, x, y);
      if (distance(c, text) >= distance(c, fill)) continue;
      ++ink.pixels;
      if (ink.top < 0) ink.top = y - top;
      ink.bottom = y - top;
    }
  }
  return ink;
}

// How wide the letters drawn in a rectangle are: from the first to the last pixel column that
// holds a pixel nearer the text colour than the fill; 0 without ink.
inline int inkWidth(const wxImage& image, wxRect rect, const wxColour& fill, const wxColour& text) {
  const auto distance = [](const wxColour& a, const wxColour& b) {
    return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
           std::abs(a.Blue() - b.Blue());
  };
  rect.Intersect(wxRect(image.GetSize()));
  int left = -1, right = -1;
  for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x) {
    for (int y = rect.GetTop(); y <= rect.GetBottom(); ++y) {
      const wxColour c = pixelAt(image, x, y);
      if (distance(c, text) >= distance(c, fill)) continue;
      if (left < 0) left = x;
      right = x;
      break;
    }
  }
  return left < 0 ? 0 : right - left + 1;
}

// The ink width of text drawn whole in font, on its own: what a cell that shows the text whole
// holds, whatever the machine's fonts.
inline int wholeTextInkWidth(const wxString& text, const wxFont& font, const wxColour& fill,
                             const wxColour& colour) {
  wxBitmap scratch(wxSize(1, 1));
  wxSize extent;
  {
    wxMemoryDC memory(scratch);
    memory.SetFont(font);
    extent = memory.GetTextExtent(text);
  }
  wxBitmap bitmap(wxSize(extent.GetWidth() + 40, extent.GetHeight() + 8));
  {
    wxMemoryDC memory(bitmap);
    memory.SetBackground(wxBrush(fill));
    memory.Clear();
    memory.SetFont(font);
    memory.SetTextForeground(colour);
    memory.DrawText(text, 20, 4);
  }
  return inkWidth(bitmap.ConvertToImage(), wxRect(bitmap.GetSize()), fill, colour);
}

}  // namespace tsl::test
