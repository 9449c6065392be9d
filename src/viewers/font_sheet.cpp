/*
 * Shows one font in a scrolled window: text rows, sample lines, then a grid with a cell for each
 * character. rebuild() drops the rows, samples and cached glyphs, has them built again and calls
 * layout(), which assigns positions in unscrolled content coordinates. Painting relies on those
 * positions, so layout() must follow a change to the rows or samples. Grid glyphs are rendered
 * when they first come into view and cached by cell index. A new width needs layout() alone, a new
 * DPI a full rebuild.
 */
#include "viewers/font_view.h"

#include <fmt/format.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tsl {

namespace {

// Past this the grid is cut: a scroll range must fit the toolkit's int pixels, and no face
// a reader accepts has that many rows of characters worth scrolling through.
constexpr std::int64_t kMaxSheetHeight = std::int64_t{1} << 30;

int dip(const wxWindow* window, int value) { return window->FromDIP(value); }

}  // namespace

wxBitmap bitmapFromGlyphImage(const RenderedText& image, const wxWindow* window) {
  if (image.width <= 0 || image.height <= 0) return wxBitmap();
  // Widened before multiplying, so a large image cannot overflow int.
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  // The copy below reads this many bytes, so a shorter buffer gives a null bitmap instead.
  if (image.rgb.size() < pixels * 3) return wxBitmap();
  wxImage picture(image.width, image.height, false);
  if (!picture.IsOk()) return wxBitmap();
  std::memcpy(picture.GetData(), image.rgb.data(), pixels * 3);
  // Alpha is optional; without a full plane the picture is opaque. SetAlpha() with no argument
  // allocates the plane that is then filled.
  if (image.alpha.size() >= pixels) {
    picture.SetAlpha();
    std::memcpy(picture.GetAlpha(), image.alpha.data(), pixels);
  }
  return wxBitmap(picture, -1, window ? window->GetDPIScaleFactor() : 1.0);
}

FontView::Sheet::Sheet(FontView* ownerView, FontFile* fontFile, FontScope fontScope,
                       const Colours& viewColours)
    : wxScrolled<wxWindow>(ownerView, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "panel"),
      owner(ownerView),
      font(fontFile),
      scope(fontScope),
      colours(viewColours) {
  SetBackgroundColour(colours.background);
  // Scrolling moves the value controls with the content; the sheet paints the rest itself.
  DisableKeyboardScrolling();
  // Both controls must exist before rebuild(), as layout() hides them without a null check.
  titleControl = makeValueControl();
  postScriptControl = makeValueControl();
  Bind(wxEVT_PAINT, &Sheet::onPaint, this);
  Bind(wxEVT_SIZE, &Sheet::onSize, this);
  Bind(wxEVT_KEY_DOWN, &Sheet::onKey, this);
  Bind(wxEVT_LEFT_DOWN, &Sheet::onLeftDown, this);
  Bind(wxEVT_DPI_CHANGED, &Sheet::onDpiChanged, this);
  rebuild();
}

FontView::Sheet::~Sheet() = default;

// Read-only, so the value can be selected and copied but not changed. The control is a child of
// the sheet, which destroys it, and stays hidden until placeRows() gives it a row.
wxTextCtrl* FontView::Sheet::makeValueControl() {
  auto* control = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY | wxBORDER_NONE, wxDefaultValidator, "text");
  control->SetBackgroundColour(colours.background);
  control->SetForegroundColour(colours.accent);
  control->Hide();
  return control;
}

// In the Viewers scope the sheet's own scale counts. Elsewhere it is the ratio of the scaled to
// the base text size: 15 over 10 gives 1.5, and a base of 0 gives 1.
double FontView::Sheet::zoom() const {
  if (scope == FontScope::Viewers) return scale;
  const int base = basePointSize();
  return base > 0 ? static_cast<double>(scaledPointSize(scope, base)) / base : 1.0;
}

bool FontView::Sheet::bitmapOnly() const {
  return font && !font->facts().scalable && !font->facts().colour;
}

// A bitmap-only face uses the last size in its list. Others get 28 points, about 37.3 pixels with
// the other factors at 1.
double FontView::Sheet::glyphPixelSize() const {
  if (bitmapOnly() && !font->facts().bitmapSizes.empty()) return font->facts().bitmapSizes.back();
  return 28.0 * 4.0 / 3.0 * GetContentScaleFactor() * GetDPIScaleFactor() * zoom();
}

// Rounded to a whole factor of at least 1: 1.4 gives 1 and 1.5 gives 2.
int FontView::Sheet::strikeScale() const {
  return std::max(1, static_cast<int>(std::lround(zoom() * GetContentScaleFactor())));
}

wxFont FontView::Sheet::bodyFont() const {
  // This local hides the member font, which is the font file.
  wxFont font = GetFont();
  font.SetPointSize(scaledPointSize(scope, basePointSize()));
  return font;
}

wxFont FontView::Sheet::headingFont() const {
  wxFont font = GetFont();
  font.SetPointSize(scaledPointSize(scope, 20));
  font.MakeBold();
  return font;
}

wxFont FontView::Sheet::smallFont() const {
  wxFont font = GetFont();
  font.SetPointSize(scaledPointSize(scope, 10));
  return font;
}

wxColour FontView::Sheet::dimColour() const {
  const wxColour& b = colours.background;
  // Weighted brightness from 0 to 1; a background of 30, 30, 30 gives about 0.12. Below 100
  // ChangeLightness darkens and above it lightens, so the text moves towards the background either
  // way.
  const double luminance = (0.299 * b.Red() + 0.587 * b.Green() + 0.114 * b.Blue()) / 255.0;
  return colours.text.ChangeLightness(luminance < 0.5 ? 70 : 140);
}

// Without a character map the cells stand for glyph indexes instead of code points.
std::int64_t FontView::Sheet::cellCount() const {
  if (!font) return 0;
  if (!font->codePoints().empty()) return static_cast<std::int64_t>(font->codePoints().size());
  return std::max<std::int64_t>(font->facts().glyphCount, 0);
}

// The index must be below cellCount(). Labels look like "#5" without code points, "U+0041" with a
// Unicode map and "0x41" with another map.
wxString FontView::Sheet::cellLabel(std::int64_t index) const {
  if (!font || font->codePoints().empty()) return wxString::FromUTF8(fmt::format("#{}", index));
  const auto code = static_cast<std::uint32_t>(font->codePoints()[static_cast<std::size_t>(index)]);
  return wxString::FromUTF8(font->facts().hasUnicodeMap ? fmt::format("U+{:04X}", code)
                                                        : fmt::format("0x{:X}", code));
}

void FontView::Sheet::rebuild() {
  // Samples and cached glyphs are bitmaps made for one size and scale, so they go first;
  // buildRows() appends and would otherwise double the lists.
  samples.clear();
  glyphCache.clear();
  rows.clear();
  if (font) buildRows();
  layout();
  Refresh();
}

// Takes y as the top of the block and leaves it just below the last row placed.
void FontView::Sheet::placeRows(wxDC& dc, std::uint8_t block, int& y, int lineHeight) {
  const int margin = dip(this, 16);
  const int pad = dip(this, 6);
  for (TextRow& row : rows) {
    if (row.block != block) continue;
    dc.SetFont(row.heading ? headingFont() : bodyFont());
    row.y = y;
    const int labelWidth = row.label.empty() ? 0 : dc.GetTextExtent(row.label).GetWidth();
    const int valueWidth = dc.GetTextExtent(row.value).GetWidth();
    row.width = labelWidth + valueWidth;
    int height = row.heading ? dc.GetCharHeight() : lineHeight;
    if (row.control) {
      row.control->SetFont(dc.GetFont());
      // ChangeValue sends no text event, unlike SetValue.
      row.control->ChangeValue(row.value);
      const wxSize best = row.control->GetBestSize();
      // Child windows are placed in window coordinates, so the content position must be shifted by
      // the current scroll.
      const wxPoint at = CalcScrolledPosition(wxPoint(margin + labelWidth, y));
      row.control->SetSize(at.x, at.y, valueWidth + dip(this, 8), best.GetHeight());
      row.control->Show();
      height = std::max(height, best.GetHeight());
    }
    if (row.heading) height += pad;
    y += height;
  }
}

void FontView::Sheet::layout() {
  wxClientDC dc(this);
  const int margin = dip(this, 16);
  const int pad = dip(this, 6);
  int y = margin;
  dc.SetFont(bodyFont());
  const int lineHeight = dc.GetCharHeight();
  // The PostScript row may be absent this time, so both are hidden and placeRows() shows those in
  // use.
  titleControl->Hide();
  postScriptControl->Hide();
  placeRows(dc, 0, y, lineHeight);

  y += lineHeight;
  dc.SetFont(smallFont());
  const int smallHeight = dc.GetCharHeight();
  labelColumnWidth = 0;
  for (const SampleRow& sample : samples) {
    if (!sample.label.empty())
      labelColumnWidth =
          std::max(labelColumnWidth, dc.GetTextExtent(sample.label).GetWidth() + 2 * pad);
  }
  for (SampleRow& sample : samples) {
    sample.y = y;
    sample.height = std::max(smallHeight, sample.bitmap.IsOk() ? sample.bitmap.GetHeight() : 0);
    y += sample.height + pad;
  }
  y += lineHeight;
  gridTop = y;

  const double px = glyphPixelSize();
  std::int32_t ascent = 0;
  std::int32_t descent = 0;
  if (font && font->lineMetrics(px, ascent, descent, strikeScale())) {
    // A face may state any line extent; a cell is never more than a few glyph sizes high.
    const std::int32_t most = static_cast<std::int32_t>(std::max(64.0, 8.0 * px));
    // Guards against absurd metrics: at 37.3 pixels the ascent and the descent are each held
    // between 0 and 298, and at small sizes the cap is 64.
    cellAscent = std::clamp(ascent, 0, most);
    glyphLineHeight = cellAscent + std::clamp(descent, 0, most);
  } else {
    // Without metrics the glyph size serves as line height, with four fifths of it above the
    // baseline.
    cellAscent = static_cast<int>(0.8 * px);
    glyphLineHeight = static_cast<int>(px);
  }
  // Wide enough for the longest label; dc still has the small font that the labels use.
  cellWidth =
      std::max(dc.GetTextExtent("U+10FFFF").GetWidth(), static_cast<int>(1.5 * px)) + 2 * pad;
  // From the top: a pad, the glyph line, half a pad, the label and a pad. drawGrid() places its
  // parts by the same sums.
  cellHeight = glyphLineHeight + pad + pad / 2 + smallHeight + pad;

  const int clientWidth = GetClientSize().GetWidth();
  int available = clientWidth - 2 * margin;
  if (available < 2) available = 1;
  // At least one column, as the next line divides by it. A client width of 800 leaves 768, which
  // holds 8 cells of 90.
  columns = std::max(1, available / (cellWidth < 2 ? 1 : cellWidth));
  // Rounded up: 100 cells in 8 columns give 107 / 8 = 13 rows. The 64-bit type keeps the height
  // from overflowing before it is cut.
  const std::int64_t gridRows = (cellCount() + columns - 1) / columns;
  const std::int64_t gridBottom =
      std::min<std::int64_t>(gridTop + gridRows * cellHeight, kMaxSheetHeight);
  y = static_cast<int>(gridBottom);

  // These rows start under the grid, so they wait until its height is known.
  if (std::any_of(rows.begin(), rows.end(), [](const TextRow& row) { return row.block == 1; })) {
    y += lineHeight;
    placeRows(dc, 1, y, lineHeight);
  }
  y += margin;
  SetScrollRate(0, dip(this, 16));
  SetVirtualSize(clientWidth, y);
  // Lets onSize() tell a change of width from one of height alone.
  lastClientWidth = clientWidth;
}

// Valid after layout(), whose measures it uses. The height leaves room for three rows of cells.
wxSize FontView::Sheet::preferredSize() const {
  const int margin = dip(this, 16);
  int width = 0;
  for (const SampleRow& sample : samples)
    width =
        std::max(width, labelColumnWidth + (sample.bitmap.IsOk() ? sample.bitmap.GetWidth() : 0));
  for (const TextRow& row : rows) width = std::max(width, row.width);
  return wxSize(2 * margin + width, margin + gridTop + 3 * cellHeight);
}

void FontView::Sheet::SetFocus() {
  // The window itself, never one of the value controls.
  wxWindow::SetFocus();
}

void FontView::Sheet::onPaint(wxPaintEvent&) {
  // wxAutoBufferedPaintDC requires this style to be set before it is created.
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(colours.background));
  dc.Clear();
  // Shifts the origin by the scroll, so what follows draws in content coordinates; top and bottom
  // are the visible range in the same terms.
  DoPrepareDC(dc);
  if (!font) return;
  const int margin = dip(this, 16);
  const int top = CalcUnscrolledPosition(wxPoint(0, 0)).y;
  const int bottom = top + GetClientSize().GetHeight();

  for (const TextRow& row : rows) {
    int x = margin;
    if (row.heading) {
      dc.SetFont(headingFont());
      dc.SetTextForeground(colours.accent);
    } else {
      dc.SetFont(bodyFont());
      dc.SetTextForeground(colours.text);
      dc.DrawText(row.label, margin, row.y);
      x = margin + dc.GetTextExtent(row.label).GetWidth();
      dc.SetTextForeground(colours.accent);
    }
    // A row with a control is drawn by that control; painting the value too would show it twice.
    if (!row.control) dc.DrawText(row.value, x, row.y);
  }

  dc.SetFont(smallFont());
  dc.SetTextForeground(dimColour());
  for (const SampleRow& sample : samples) {
    if (sample.y > bottom || sample.y + sample.height < top) continue;
    if (!sample.label.empty()) {
      int width = 0;
      int height = 0;
      int descent = 0;
      dc.GetTextExtent(sample.label, &width, &height, &descent);
      // Puts the label on the sample's baseline: with a baseline of 40, a height of 16 and a
      // descent of 4, the text starts 28 down and its own baseline is at 40.
      dc.DrawText(sample.label, margin, sample.y + sample.baseline - height + descent);
    }
    if (sample.bitmap.IsOk())
      dc.DrawBitmap(sample.bitmap, margin + labelColumnWidth, sample.y, true);
  }
  drawGrid(dc, top, bottom);
}

void FontView::Sheet::drawGrid(wxDC& dc, int top, int bottom) {
  const std::int64_t cells = cellCount();
  if (!font || cells <= 0 || cellHeight <= 0) return;
  const int margin = dip(this, 16);
  const int pad = dip(this, 6);
  // Negative while the grid starts below the visible top, hence the floor of 0.
  const std::int64_t firstRow = std::max<std::int64_t>((top - gridTop) / cellHeight, 0);
  const std::int64_t lastRow = std::max<std::int64_t>((bottom - gridTop) / cellHeight, 0);
  const std::int64_t n = lastRow - firstRow + 1;
  const std::int64_t end = std::min((lastRow + 1) * columns, cells);
  // Keeps one screenful either side of the view. With rows 10 to 14 visible and 8 columns, n is 5
  // and cells 40 to 159 stay, which are rows 5 to 19.
  const std::int64_t keepFrom = columns * std::max<std::int64_t>(firstRow - n, 0);
  const std::int64_t keepTo = columns * (lastRow + n + 1);
  std::erase_if(glyphCache,
                [&](const auto& entry) { return entry.first < keepFrom || entry.first >= keepTo; });

  const double px = glyphPixelSize();
  const int strike = strikeScale();
  dc.SetFont(smallFont());
  dc.SetTextForeground(dimColour());
  const bool byIndex = font->codePoints().empty();
  for (std::int64_t i = firstRow * columns; i < end; ++i) {
    const std::int64_t row = i / columns;
    const int column = static_cast<int>(i % columns);
    const int cellX = margin + column * cellWidth;
    const std::int64_t cellY64 = gridTop + row * cellHeight;
    // Stops at the height where layout() cut the grid, which also makes the cast to int below fit.
    if (cellY64 > kMaxSheetHeight) break;
    const int cellY = static_cast<int>(cellY64);
    auto found = glyphCache.find(i);
    if (found == glyphCache.end()) {
      GlyphCell cell;
      RenderedText image;
      const std::uint32_t code =
          byIndex ? static_cast<std::uint32_t>(i)
                  : static_cast<std::uint32_t>(font->codePoints()[static_cast<std::size_t>(i)]);
      if (font->renderGlyph(code, byIndex, px, colours.text.Red(), colours.text.Green(),
                            colours.text.Blue(), image, strike) &&
          image.width > 0) {
        cell.bitmap = bitmapFromGlyphImage(image, this);
        cell.top = image.baseline;
        cell.empty = false;
      }
      // A glyph that fails to render is cached as an empty cell too, so it is not tried again at
      // each paint.
      found = glyphCache.emplace(i, std::move(cell)).first;
    }
    const GlyphCell& cell = found->second;
    if (!cell.empty && cell.bitmap.IsOk()) {
      // Clipped, so an oversized glyph cannot paint over its label or its neighbours.
      wxDCClipper clip(dc, wxRect(cellX, cellY, cellWidth, glyphLineHeight + pad));
      // Centred across the cell. Subtracting the bitmap's own baseline puts the glyphs of a row on
      // one common baseline.
      dc.DrawBitmap(cell.bitmap, cellX + (cellWidth - cell.bitmap.GetWidth()) / 2,
                    cellY + pad + cellAscent - cell.top, true);
    }
    const wxString label = cellLabel(i);
    const int labelWidth = dc.GetTextExtent(label).GetWidth();
    dc.DrawText(label, cellX + (cellWidth - labelWidth) / 2,
                cellY + pad + pad / 2 + glyphLineHeight);
  }
}

void FontView::Sheet::onSize(wxSizeEvent& event) {
  // Lets the scrolling code handle the event as well.
  event.Skip();
  if (GetClientSize().GetWidth() == lastClientWidth) return;
  layout();
  Refresh();
}

void FontView::Sheet::onKey(wxKeyEvent& event) {
  if (event.ControlDown() || event.AltDown()) {
    event.Skip();
    return;
  }
  // Must match the scroll rate set in layout(), as Scroll() counts in these units.
  const int unit = dip(this, 16);
  const int visible = GetClientSize().GetHeight() / unit;
  // One unit less than the view, so a line of overlap remains: 600 pixels at 16 give 37 units and
  // a page of 36.
  const int page = visible >= 3 ? visible - 1 : 1;
  int vx = 0;
  int vy = 0;
  GetViewStart(&vx, &vy);
  switch (event.GetKeyCode()) {
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      Scroll(vx, 0);
      break;
    case WXK_END:
    case WXK_NUMPAD_END:
      // Counts past the last reachable position, where the toolkit stops the scroll.
      Scroll(vx, GetVirtualSize().GetHeight() / unit);
      break;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      // The floor matters: Scroll() takes -1 as "leave unchanged", so going up from unit 1 would
      // not move at all.
      Scroll(vx, std::max(vy - 2, 0));
      break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      Scroll(vx, vy + 2);
      break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      Scroll(vx, std::max(vy - page, 0));
      break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      Scroll(vx, vy + page);
      break;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      owner->stepFace(-1);
      break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      owner->stepFace(+1);
      break;
    default:
      event.Skip();
      break;
  }
}

void FontView::Sheet::onLeftDown(wxMouseEvent& event) {
  // A click brings the focus back from a value control, so the keys reach onKey() again.
  SetFocus();
  event.Skip();
}

void FontView::Sheet::onDpiChanged(wxDPIChangedEvent& event) {
  event.Skip();
  rebuild();
}

}  // namespace tsl
