// The font view: one font file in the file view, as a chooser of its faces (collections and the
// named instances of variable faces) over a scrolled sheet that tells the selected face's facts,
// shows its sample text at several sizes and draws a grid of every character it maps.
//
// GUI thread only. The view owns the font file; the sheet borrows it and forgets it first when
// the view goes away. Glyphs are drawn only for the rows on screen and kept for one screen above
// and below, so a face of tens of thousands of characters costs no more than a screenful.
#pragma once

#include "core/font_zoom.h"
#include "formats/fonts/font_file.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class wxChoice;
class wxTextCtrl;

namespace tsl {

class FontView : public wxPanel {
 public:
  // The CSV view takes the same record; the file view makes it from the list colours.
  struct Colours {
    wxColour background;
    wxColour text;    // labels and the ink of glyphs and samples
    wxColour accent;  // values and the title
  };
  class Sheet;

  // font must be open with at least one face.
  FontView(wxWindow* parent, std::unique_ptr<FontFile> font, FontScope scope,
           const Colours& colours);
  ~FontView() override;

  wxSize preferredSize() const;
  // '+', '=', '-', '_', '0' and their keypad keys; true for any of them, changed or not. The
  // caller passes only keys without Ctrl, Alt or Meta.
  bool handleZoomKey(const wxKeyEvent& event);
  // The font area's zoom offset changed.
  void applyFontScale();
  // Left and Right on the sheet: the face delta places away, or a beep at either end.
  void stepFace(int delta);
  void SetFocus() override;

  Sheet* sheetWindow() const { return sheet; }
  wxChoice* faceChooser() const { return choice; }
  const FontFile& fontFile() const { return *font; }

 private:
  void onFaceChosen(wxCommandEvent& event);

  std::unique_ptr<FontFile> font;
  wxChoice* choice = nullptr;
  Sheet* sheet = nullptr;
};

class FontView::Sheet : public wxScrolled<wxWindow> {
 public:
  struct TextRow {
    wxString label;
    wxString value;
    bool heading = false;
    std::uint8_t block = 0;  // 0 above the grid, 1 below it
    wxTextCtrl* control = nullptr;
    int y = 0;
    int width = 0;
  };
  struct SampleRow {
    wxString label;  // empty for the alphabet lines
    wxBitmap bitmap;
    int baseline = 0;
    int y = 0;
    int height = 0;
  };
  struct GlyphCell {
    wxBitmap bitmap;
    int top = 0;
    bool empty = true;
  };

  Sheet(FontView* owner, FontFile* font, FontScope scope, const Colours& colours);
  ~Sheet() override;

  void rebuild();
  void layout();
  wxSize preferredSize() const;
  void SetFocus() override;

  // Called by the view's destructor before the font goes.
  void forgetFont() { font = nullptr; }
  double zoomScale() const { return scale; }
  void setZoomScale(double value) { scale = value; }

  const std::vector<TextRow>& textRows() const { return rows; }
  const std::vector<SampleRow>& sampleRows() const { return samples; }
  const std::unordered_map<std::int64_t, GlyphCell>& cachedCells() const { return glyphCache; }
  std::int64_t cellCount() const;
  int columnCount() const { return columns; }
  int gridTopY() const { return gridTop; }
  int cellRowHeight() const { return cellHeight; }
  wxString cellLabel(std::int64_t index) const;
  // The glyph size in pixels the grid and the alphabet lines are drawn at.
  double glyphPixelSize() const;

 private:
  void buildRows();
  void addRow(const wxString& label, const std::string& value, std::uint8_t block);
  void addSample(const std::u32string& text, double pixelSize, const wxString& label);
  wxTextCtrl* makeValueControl();
  void placeRows(wxDC& dc, std::uint8_t block, int& y, int lineHeight);
  void drawGrid(wxDC& dc, int top, int bottom);

  double zoom() const;
  bool bitmapOnly() const;
  int strikeScale() const;
  wxFont bodyFont() const;
  wxFont headingFont() const;
  wxFont smallFont() const;
  wxColour dimColour() const;

  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onKey(wxKeyEvent& event);
  void onLeftDown(wxMouseEvent& event);
  void onDpiChanged(wxDPIChangedEvent& event);

  FontView* owner;
  FontFile* font;
  FontScope scope;
  Colours colours;
  double scale = 1.0;
  std::vector<TextRow> rows;
  std::vector<SampleRow> samples;
  std::unordered_map<std::int64_t, GlyphCell> glyphCache;
  int labelColumnWidth = 0;
  int gridTop = 0;
  int cellWidth = 1;
  int cellHeight = 1;
  int cellAscent = 0;
  int glyphLineHeight = 0;
  int columns = 1;
  int lastClientWidth = -1;
  wxTextCtrl* titleControl = nullptr;
  wxTextCtrl* postScriptControl = nullptr;
};

// The "Spacing: " value of a face.
wxString describeSpacing(const FontFacts& facts);

// A rendered glyph or line as a bitmap of the display's depth, with its alpha; invalid for an
// empty picture. window gives the bitmap's scale factor (1 without one).
wxBitmap bitmapFromGlyphImage(const RenderedText& image, const wxWindow* window);

}  // namespace tsl
