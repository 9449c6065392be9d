// Painting of the detailed list: only the rows in view, through the buffered paint context.
#include "views/file_list_view.h"
#include "views/list_look.h"

#include "core/preferences.h"
#include "core/text.h"
#include "ui/colours.h"
#include "ui/icon_provider.h"
#include "ui/window_helpers.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/thread.h>

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsl {

namespace {

// Enough for the texts of many pages, of sizes and times above all, and little memory.
constexpr std::size_t kRememberedExtents = 4096;

// The layout measures in 1024ths of a pixel: a run of this many copies of a character is as
// many pixels wide as the character's advance is of those units.
constexpr int kAdvanceRun = 1024;
constexpr int kShortRun = 32;

// The characters of sizes, counts and times: fonts give digits one advance and kern neither
// them nor these marks, so a sum of their advances is the text's width.
constexpr const char* kSteady = "0123456789 .,:-+";

bool isSteady(char c) { return std::string_view(kSteady).find(c) != std::string_view::npos; }

// A width in the layout's units as the measure gives it in pixels.
int pixelsOf(std::int64_t units) {
  return static_cast<int>((units + kAdvanceRun - 1) / kAdvanceRun);
}

// The text as it fits into available pixels, with its extent: each measure lays the text out
// again, so the caller takes the size from here rather than measuring once more. whole is the
// text's own extent.
wxString shortened(wxDC& dc, const wxString& text, wxSize whole, int available, wxSize& extent) {
  extent = whole;
  if (extent.GetWidth() <= available) return text;
  wxString cut = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, available, wxELLIPSIZE_FLAGS_NONE);
  extent = dc.GetTextExtent(cut);
  return cut;
}

// The device context measures each text it draws, for a bounding box nothing here asks for,
// which doubles the cost of a cell: its graphics context draws the same glyphs without that.
void drawUnmeasured(wxDC& dc, const wxString& text, int x, int y) {
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  if (!gc || dc.GetBackgroundMode() != wxBRUSHSTYLE_TRANSPARENT ||
      text.find('\n') != wxString::npos) {
    dc.DrawText(text, x, y);
    return;
  }
  gc->DrawText(text, x, y);
}

}  // namespace

// The provider answers at once with the type's generic icon and repaints the listening window
// when the file's own picture or thumbnail arrives, so painting never waits for a file.
const wxBitmap* FileListView::rowIcon(int row) const {
  if (!model_ || row < 0 || row >= count()) return nullptr;
  const FileEntry& e = model_->entry(row);
  const std::int64_t modified = e.modified == kUnknownTime ? 0 : e.modified;
  const wxBitmap* icon =
      IconProvider::instance().iconFor(model_->fullPath(row), e.extension, e.isDirectory, modified,
                                       e.size, iconSize_, kContentScale, listThumbnails);
  return icon && icon->IsOk() ? icon : nullptr;
}

int FileListView::iconOffset(int row) const {
  return rowIcon(row) ? iconSize_ + charWidth_ / 2 : 0;
}

const wxFont& FileListView::columnFont(const ListColumn& column, bool bold) const {
  if (column.fixedWidth) return bold ? monoBoldFont_ : monoFont_;
  return bold ? uiBoldFont_ : uiFont_;
}

bool FileListView::nameCutShort(int row) const {
  if (columns_.empty()) return false;
  const ListColumn& column = columns_.front();
  const wxString text = cellText(row, 0);
  if (text.empty()) return false;
  const int available = column.width - column.padding - iconOffset(row);
  if (available < 1) return true;
  wxClientDC dc(const_cast<FileListView*>(this));
  dc.SetFont(columnFont(column, false));
  return dc.GetTextExtent(text).GetWidth() > available;
}

void FileListView::onPaint(wxPaintEvent&) {
  if (GetBackgroundStyle() != wxBG_STYLE_PAINT) SetBackgroundStyle(wxBG_STYLE_PAINT);
  wxAutoBufferedPaintDC dc(this);
  paintContents(dc, GetClientSize());
}

void FileListView::paintContents(wxDC& dc, const wxSize& client) {
  dc.SetBackground(wxBrush(listBackground()));
  dc.Clear();
  paintFocusLook();
  if (const MeasuringSurface surface = measuringSurface(dc); surface != asciiMetricsSurface_) {
    asciiMetricsSurface_ = surface;
    asciiMetrics_ = {};
  }
  const int page =
      rowHeight_ > 0 ? std::max(0, (client.GetHeight() - headerHeight_) / rowHeight_) : 0;
  const int end = std::min(topRow_ + page + 1, count());
  for (int row = topRow_; row < end; ++row)
    drawRow(dc, row, (row - topRow_) * rowHeight_ + headerHeight_, client.GetWidth());
  drawHeader(dc, client.GetWidth());
}

void FileListView::drawRow(wxDC& dc, int row, int y, int clientWidth) {
  const wxColour rowColour = model_ ? toWxColour(model_->rowColour(row)) : wxColour();
  const RowStyle style = rowStyle(row, focusLook_, accentColour, rowColour);
  if (style.fill) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(style.background));
    dc.DrawRectangle(0, y, clientWidth, rowHeight_);
  }
  dc.SetTextForeground(style.text);
  if (style.frame)
    drawFrame(dc, wxRect(0, y, clientWidth, rowHeight_), style.frameColour, lineWidth_);

  const FileEntry& e = entryAt(row);
  for (size_t i = 0; i < columns_.size(); ++i) {
    const ListColumn& column = columns_[i];
    // Columns scrolled out of sight cost nothing.
    if (column.x + column.width - scrollX_ <= 0 || column.x - scrollX_ >= clientWidth) continue;
    const wxFont& font = columnFont(column, style.bold);
    dc.SetFont(font);
    int offset = 0;
    if (column.kind == ListColumn::kName) {
      if (const wxBitmap* icon = rowIcon(row)) {
        dc.DrawBitmap(*icon, column.x + column.padding / 2 - scrollX_,
                      y + (rowHeight_ - iconSize_) / 2, true);
        offset = iconSize_ + charWidth_ / 2;
      }
      if (e.isLink && e.isBrokenLink && !e.linkTarget.empty() && !rowColour.IsOk()) {
        drawLinkPill(dc, e, column, y, offset);
        continue;
      }
    }
    drawCellText(dc, font, cellText(row, static_cast<int>(i)), column, y, column.cellAlign, offset);
  }
}

std::size_t FileListView::fontSlot(const wxFont& font) const {
  return &font == &monoFont_ ? 0 : &font == &uiFont_ ? 1 : &font == &monoBoldFont_ ? 2 : 3;
}

// What besides the font decides the advances dc measures: the scale of its surface (a zoomed
// or high-resolution screen) and the surface's hinting and antialiasing, which some desktops
// set apart for the screen from what a bitmap gets.
FileListView::MeasuringSurface FileListView::measuringSurface(wxDC& dc) {
  MeasuringSurface surface;
  surface.scale[0] = dc.GetContentScaleFactor();
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  auto* cairo = gc && gc->GetRenderer() && gc->GetRenderer()->GetName() == "cairo"
                    ? static_cast<cairo_t*>(gc->GetNativeContext())
                    : nullptr;
  if (!cairo) {
    dc.GetUserScale(&surface.scale[1], &surface.scale[4]);
    return surface;
  }
  cairo_matrix_t matrix;
  cairo_get_matrix(cairo, &matrix);
  surface.scale = {surface.scale[0], matrix.xx, matrix.yx, matrix.xy, matrix.yy};
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_surface_get_font_options(cairo_get_target(cairo), options);
  surface.hinting = cairo_font_options_hash(options);
  cairo_font_options_destroy(options);
  return surface;
}

// The advance of each printable ASCII character in one font on one kind of surface, in the
// layout's units of 1/1024 pixel, measured over runs of copies of each character, which tell
// the advance exactly.
struct FileListView::AsciiMetrics {
  // Sums of the advances of the steady characters below equal the measure, to the pixel.
  bool steadySums = false;
  // Every printable ASCII character has one advance: the whole range is steady.
  bool monospaced = false;
  int height = 0;
  int widest = 0;  // pixels, rounded up; none when the font cannot be measured so
  std::array<std::int32_t, 0x7f - 0x20> advance{};
};

// The advances of every font any list paints in, for the whole process: each panel and each
// tab's list paints in the same few fonts, and measuring one costs some hundred short layouts.
// Used on the GUI thread only, as all painting is, so it holds no lock. A zoom brings new
// fonts: the table keeps those used last and lets the others go (the lists that took one keep
// their copy).
class FileListView::AsciiMetricsTable {
 public:
  // surface: what besides the font decides the measure on dc (its scale and hinting).
  static std::shared_ptr<const AsciiMetrics> of(wxDC& dc, const wxFont& font,
                                                const MeasuringSurface& surface) {
    wxASSERT_MSG(wxThread::IsMain(), "the list's fonts are measured on the GUI thread only");
    static std::vector<std::pair<std::string, std::shared_ptr<const AsciiMetrics>>> kept;
    std::string key = font.GetNativeFontInfoDesc().utf8_string();
    key += fmt::format("\n{} {:x}", fmt::join(surface.scale, " "), surface.hinting);
    const auto known = std::find_if(kept.begin(), kept.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    if (known != kept.end()) {
      std::rotate(known, known + 1, kept.end());
      return kept.back().second;
    }
    if (kept.size() >= kKeptFonts) kept.erase(kept.begin());
    kept.emplace_back(std::move(key), std::make_shared<const AsciiMetrics>(measure(dc)));
    return kept.back().second;
  }

 private:
  // The four fonts of a list at a few zoom steps, or on a few surfaces.
  static constexpr std::size_t kKeptFonts = 16;

  // In the font dc draws in.
  static AsciiMetrics measure(wxDC& dc);
};

FileListView::AsciiMetrics FileListView::AsciiMetricsTable::measure(wxDC& dc) {
  AsciiMetrics metrics;
  // A short run tells an advance of whole pixels exactly, as hinted fonts have; a fraction of a
  // pixel anywhere takes the long runs, which cost far more to lay out.
  for (const int run : {kShortRun, kAdvanceRun}) {
    bool whole = true;
    for (std::size_t i = 0; i < metrics.advance.size(); ++i) {
      const auto c = static_cast<wxChar>(0x20 + i);
      const wxSize extent = dc.GetTextExtent(wxString(c, run));
      if (extent.GetWidth() <= 0 && c != ' ') {
        metrics.widest = 0;  // not measurable: every text is measured then
        return metrics;
      }
      whole = whole && extent.GetWidth() % run == 0;
      metrics.advance[i] = extent.GetWidth() * (kAdvanceRun / run);
      metrics.height = std::max(metrics.height, extent.GetHeight());
    }
    if (whole) break;
  }
  bool same = true;
  for (const std::int32_t advance : metrics.advance) {
    metrics.widest = std::max(metrics.widest, pixelsOf(advance));
    same = same && advance == metrics.advance[0];
  }
  metrics.monospaced = same;
  // Kerning or ligatures among the steady characters, or a rounding other than the one assumed,
  // would make the sums wrong: then they only decide what surely fits.
  const auto sumsHold = [&](const wxString& text) {
    std::int64_t units = 0;
    for (const wxUniChar c : text) units += metrics.advance[c.GetValue() - 0x20];
    return dc.GetTextExtent(text).GetWidth() == pixelsOf(units);
  };
  metrics.steadySums = true;
  const std::string_view digitsAndMarks = kSteady;
  wxString pairs;
  for (const char a : digitsAndMarks)
    for (const char b : digitsAndMarks) pairs << a << b;
  std::vector<wxString> checks = {
      pairs, "0", "1", "7", "9", "1,234,567", "1.5", "2026-07-03 14:14", "999+", "0 "};
  if (metrics.monospaced) {
    wxString all;
    wxString backwards;
    for (wxChar c = 0x20; c < 0x7f; ++c) {
      all += c;
      backwards.insert(0, 1, c);
    }
    checks.push_back(all);
    checks.push_back(backwards);
    checks.emplace_back("rw-r--r--");
    checks.emplace_back("-> :: // .. ff fi fl <= >= != ==");
  }
  for (const wxString& check : checks)
    if (!sumsHold(check)) {
      metrics.steadySums = false;
      break;
    }
  return metrics;
}

const FileListView::AsciiMetrics& FileListView::asciiMetrics(wxDC& dc, const wxFont& font) {
  std::shared_ptr<const AsciiMetrics>& metrics = asciiMetrics_[fontSlot(font)];
  if (!metrics) metrics = AsciiMetricsTable::of(dc, font, asciiMetricsSurface_);
  return *metrics;
}

bool FileListView::extentWithoutLayout(wxDC& dc, const wxFont& font, const wxString& text,
                                       int available, bool placed, wxSize& extent) {
  const AsciiMetrics& metrics = asciiMetrics(dc, font);
  if (metrics.widest <= 0) return false;
  std::int64_t units = 0;
  bool steady = metrics.steadySums;
  for (const wxUniChar c : text) {
    const auto value = c.GetValue();
    if (value < 0x20 || value > 0x7e) return false;
    units += metrics.advance[value - 0x20];
    steady = steady && (metrics.monospaced || isSteady(static_cast<char>(value)));
  }
  const int width = pixelsOf(units);
  if (steady) {
    extent = wxSize(width, metrics.height);
    return true;
  }
  if (placed) return false;
  // Kerning moves a character by far less than an eighth of the widest advance, and ligatures
  // keep the advances of their letters about as they are.
  const auto length = static_cast<std::int64_t>(text.length());
  if (width + (length / 8 + 1) * metrics.widest > available) return false;
  extent = wxSize(width, metrics.height);
  return true;
}

wxSize FileListView::textExtent(wxDC& dc, const wxFont& font, const wxString& text) {
  auto& extents = textExtents_[fontSlot(font)];
  if (const auto known = extents.find(text); known != extents.end()) return known->second;
  if (extents.size() >= kRememberedExtents) extents.clear();
  const wxSize extent = dc.GetTextExtent(text);
  extents.emplace(text, extent);
  return extent;
}

void FileListView::drawCellText(wxDC& dc, const wxFont& font, const wxString& text,
                                const ListColumn& column, int y, int align, int offset) {
  if (text.empty()) return;
  const int available = column.width - offset - column.padding;
  if (available <= 0) return;
  const int left = column.x + column.padding / 2 + offset - scrollX_;
  // Text drawn from the left needs no exact width unless it may be too wide.
  const bool placed = (align & (wxALIGN_CENTER_HORIZONTAL | wxALIGN_RIGHT)) != 0;
  wxSize whole;
  if (plainPainting_ || !extentWithoutLayout(dc, font, text, available, placed, whole))
    whole = textExtent(dc, font, text);
  wxSize extent;
  const wxString shown = shortened(dc, text, whole, available, extent);
  // Setting and dropping a clip costs much of what drawing a short text does; a text within its
  // cell needs none.
  std::optional<wxDCClipper> clip;
  if (plainPainting_ || extent.GetWidth() > available || extent.GetHeight() > rowHeight_)
    clip.emplace(dc, wxRect(left, y, available, rowHeight_));
  int x = left;
  if (align & wxALIGN_CENTER_HORIZONTAL)
    x += (available - extent.GetWidth()) / 2;
  else if (align & wxALIGN_RIGHT)
    x += available - extent.GetWidth();
  const int top = y + (rowHeight_ - extent.GetHeight()) / 2;
  if (plainPainting_)
    dc.DrawText(shown, x, top);
  else
    drawUnmeasured(dc, shown, x, top);
}

// A broken link shows where it pointed on a red pill, so it stands out in a long listing.
void FileListView::drawLinkPill(wxDC& dc, const FileEntry& e, const ListColumn& column, int y,
                                int offset) {
  const int available = column.width - offset - column.padding;
  if (available <= 0) return;
  const int left = column.x + column.padding / 2 + offset - scrollX_;
  wxDCClipper clip(dc, wxRect(left, y, available, rowHeight_));
  wxSize nameExtent;
  const wxString name = displayFileName(e.name) + wxString::FromUTF8(" \u2192 ");
  const wxString namePart = shortened(dc, name, dc.GetTextExtent(name), available, nameExtent);
  const int nameWidth = nameExtent.GetWidth();
  const int textY = y + (rowHeight_ - nameExtent.GetHeight()) / 2;
  dc.DrawText(namePart, left, textY);
  const int remaining = available - nameWidth;
  if (remaining <= 0) return;
  wxSize targetExtent;
  const wxString shownTarget = displayFileName(e.linkTarget);
  const wxString target =
      shortened(dc, shownTarget, dc.GetTextExtent(shownTarget), remaining, targetExtent);
  const int targetWidth = targetExtent.GetWidth();
  if (target.empty() || targetWidth <= 0) return;
  const wxColour base = listBackground();
  const double brightness = 0.299 * base.Red() + 0.587 * base.Green() + 0.114 * base.Blue();
  const bool darkList = brightness < 128;
  const wxColour pill = darkList ? wxColour(255, 107, 107) : wxColour(192, 0, 0);
  const wxColour pillText = darkList ? *wxBLACK : *wxWHITE;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(pill));
  dc.DrawRectangle(left + nameWidth, y, targetWidth, rowHeight_);
  const wxColour previous = dc.GetTextForeground();
  dc.SetTextForeground(pillText);
  dc.DrawText(target, left + nameWidth, textY);
  dc.SetTextForeground(previous);
}

void FileListView::drawHeader(wxDC& dc, int clientWidth) {
  const wxColour text = listText();
  const wxColour background = listBackground();
  dc.SetTextForeground(blendColour(text, background, 0.25));
  dc.SetFont(uiFont_);
  for (const ListColumn& column : columns_) {
    wxString title = wxString::FromUTF8(column.title);
    const bool sorted = (column.kind == ListColumn::kName && sortKey_.key == 0) ||
                        (column.kind == ListColumn::kSize && sortKey_.key == 2) ||
                        (column.kind == ListColumn::kModified && sortKey_.key == 3);
    if (sorted) title += wxString::FromUTF8(sortKey_.ascending ? " \u25B2" : " \u25BC");
    drawCellText(dc, uiFont_, title, column, 0, column.headerAlign, 0);
  }
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(blendColour(text, background, 0.7)));
  dc.DrawRectangle(0, headerHeight_ - lineWidth_, clientWidth, lineWidth_);
}

}  // namespace tsl
