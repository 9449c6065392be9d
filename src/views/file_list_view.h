// The detailed list of a panel: one owner-drawn row per model row under a header with the
// column titles and the sort arrow, columns Name, Attribs, Size and Modified. It paints only
// the rows in view and sizes its columns from fixed sample texts, so a directory of a hundred
// thousand entries scrolls and repaints like one of ten. It answers keys and the mouse itself
// and turns them into mark-state operations and the panel's callbacks.
#pragma once

#include "views/listing_window.h"
#include "views/scroll_steps.h"

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/hashmap.h>
#include <wx/window.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class wxDC;

namespace tsl {

struct ListColumn {
  static constexpr int kName = 0;
  static constexpr int kAttributes = 5;
  static constexpr int kSize = 6;
  static constexpr int kModified = 7;

  int kind = kName;
  const char* title = "";
  wxString sample;          // the text whose width sizes the column
  bool stretch = false;     // takes the width the others leave
  bool fixedWidth = false;  // cells use the fixed-width fonts
  int headerAlign = 0;
  int cellAlign = 0;
  int measuredWidth = 0;
  int x = 0;  // left edge in list coordinates
  int width = 0;
  // The room around the text, half on either side: what the layout left the column beyond its
  // sample, so that the sample always fits.
  int padding = 0;
};

class FileListView : public ListingWindow {
 public:
  // The characters of a name the list keeps in view before it scrolls sideways.
  static constexpr int kReadableNameChars = 20;

  FileListView(wxWindow* parent, FontScope scope);
  ~FileListView() override;

  // --- PanelView ---
  int presentationCode() const override { return kPresentationList; }
  void applyFontScale() override;
  void applyPreferences() override;
  void resort() override;

  // --- ListingView ---
  void setModel(FileSystemModel* model) override;
  void setSortedModel(FileSystemModel* model, const SortKey& sortedBy) override;
  void reload() override;
  void setModelRestoring(FileSystemModel* model, const wxString& cursorName) override;
  void setGrownModel(FileSystemModel* model, const wxString& cursorName,
                     std::size_t unchangedRows) override;
  bool movesMarksWithRows(const FileSystemModel* model) const override;
  void moveMarks(const RowInsertions& inserted) override;
  void replaceEntries(std::vector<FileEntry> entries, std::uint64_t listingHash,
                      std::optional<ListingSort> sortedBy = std::nullopt) override;
  void applyDelta(std::vector<wxString> removedNames, std::vector<FileEntry> changed) override;
  bool overflowsPage() const override;
  void rowsRemoved(const std::vector<size_t>& rows) override;

  // --- MarkSelection ---
  void cursorChanged() override;

  // --- the detailed list's own ---
  const SortKey& sortKey() const { return sortKey_; }
  void setSortKey(const SortKey& key);
  // A click on a column title: sort by it, or reverse when it already sorts.
  void headerClicked(int column);
  void setHoverRow(int row);
  void ensureVisible(int row);

  wxString cellText(int row, int column) const;
  // The picture drawn before the row's name; null when there is none.
  const wxBitmap* rowIcon(int row) const;
  const std::vector<ListColumn>& columns() const { return columns_; }
  int rowHeight() const { return rowHeight_; }
  int iconPixels() const { return iconSize_; }
  int headerHeight() const { return headerHeight_; }
  int topRow() const { return topRow_; }
  int scrollX() const { return scrollX_; }
  int visibleRows() const;
  int maxTopRow() const;
  int totalWidth() const;
  int maxScrollX() const;
  int hoverRow() const { return hoverIndex_; }
  // Paints the header and the rows in view, as the paint handler does, on any device context
  // of the client size.
  void paintContents(wxDC& dc, const wxSize& client);
  // Paints the slow and plain way from now on (on) or not: every text laid out to be measured,
  // clipped to its cell and drawn through the device context. What the quick way must match.
  void setPlainPainting(bool on) { plainPainting_ = on; }

 private:
  void buildColumns();
  void updateMetrics();
  void measureColumns();
  // setModelRestoring, and setGrownModel with the rows known unchanged (none: nothing known).
  void showRestoring(FileSystemModel* model, const wxString& cursorName,
                     std::optional<std::size_t> unchangedRows);
  void layoutColumns();
  void updateScrollBars();
  void setTopRow(int row);
  void setScrollX(int x);
  MarkSnapshot captureView() const;
  void restoreView(const MarkSnapshot& snapshot);
  int iconOffset(int row) const;
  bool nameCutShort(int row) const;
  const wxFont& columnFont(const ListColumn& column, bool bold) const;
  int columnAt(int x) const;
  void hoverAt(wxPoint point) override;

  void drawRow(wxDC& dc, int row, int y, int clientWidth);
  // font: the one dc draws in, one of the four below.
  void drawCellText(wxDC& dc, const wxFont& font, const wxString& text, const ListColumn& column,
                    int y, int align, int offset);
  // Which of the four fonts below font is.
  std::size_t fontSlot(const wxFont& font) const;
  wxSize textExtent(wxDC& dc, const wxFont& font, const wxString& text);
  struct AsciiMetrics;
  class AsciiMetricsTable;
  const AsciiMetrics& asciiMetrics(wxDC& dc, const wxFont& font);
  // The extent of text in font where the advances tell it without laying the text out: the exact
  // extent of a text of steady characters, else, unless placed says the width must be exact, an
  // extent no wider than available when the text surely fits into it. False says only that the
  // text must be measured.
  bool extentWithoutLayout(wxDC& dc, const wxFont& font, const wxString& text, int available,
                           bool placed, wxSize& extent);
  void drawLinkPill(wxDC& dc, const FileEntry& entry, const ListColumn& column, int y, int offset);
  void drawHeader(wxDC& dc, int clientWidth);

  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onButtonDown(wxMouseEvent& event);
  void onDoubleClick(wxMouseEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onWheel(wxMouseEvent& event);
  void onScroll(wxScrollWinEvent& event);

  std::vector<ListColumn> columns_;
  wxFont monoFont_;
  wxFont uiFont_;
  wxFont monoBoldFont_;
  wxFont uiBoldFont_;
  // The extents of the texts drawn, by font (in the order above): laying a text out to measure
  // it costs as much as drawing it, and a page drawn again shows mostly the texts it showed,
  // sizes and times repeating down the list besides. Emptied when the fonts change.
  std::array<std::unordered_map<wxString, wxSize, wxStringHash, wxStringEqual>, 4> textExtents_;
  // By font as well: the advance of each printable ASCII character, so that the width of most
  // texts is a sum rather than a layout. Taken from the table every list shares at the first
  // paint in the font, and again when the fonts or the surface painted on change.
  std::array<std::shared_ptr<const AsciiMetrics>, 4> asciiMetrics_;
  // What the advances above were measured on: the surface's scale and hinting. Read at every
  // paint, so kept as numbers; made text only to look a font up in the shared table.
  struct MeasuringSurface {
    std::array<double, 5> scale{};  // content scale, then the drawing matrix's four factors
    unsigned long hinting = 0;      // the surface's font options, hashed
    friend bool operator==(const MeasuringSurface&, const MeasuringSurface&) = default;
  };
  MeasuringSurface asciiMetricsSurface_;
  static MeasuringSurface measuringSurface(wxDC& dc);
  bool plainPainting_ = false;
  int charWidth_ = 8;
  int rowHeight_ = 16;
  int headerHeight_ = 16;
  int lineWidth_ = 1;
  int iconSize_ = 16;
  int topRow_ = 0;
  VerticalBarRows verticalBar_;
  int scrollX_ = 0;
  int wheelRemainderY_ = 0;
  int wheelRemainderX_ = 0;
  SortKey sortKey_;
};

}  // namespace tsl
