// The icon presentation of a panel: the model's rows as a grid of cells, each a large icon or
// thumbnail above one line of name, filled row by row from the top left. It shares the
// detailed list's marks, cursor, tooltip and drag-out; only the geometry differs: row i lies in
// grid row i / columns and column i % columns, the columns follow the width, the vertical
// scroll bar counts grid rows and the arrow keys move in two dimensions.
#pragma once

#include "views/listing_window.h"
#include "views/scroll_steps.h"

#include <wx/font.h>
#include <wx/window.h>

#include <functional>

class wxDC;

namespace tsl {

class IconGridView : public ListingWindow {
 public:
  IconGridView(wxWindow* parent, FontScope scope);
  ~IconGridView() override;

  // --- PanelView ---
  int presentationCode() const override { return kPresentationIcons; }
  void applyFontScale() override;
  void applyPreferences() override;
  void resort() override;

  // --- ListingView ---
  void setModel(FileSystemModel* model) override;
  void setSortedModel(FileSystemModel* model, const SortKey& sortedBy) override;
  void reload() override;
  void setModelRestoring(FileSystemModel* model, const wxString& cursorName) override;
  void replaceEntries(std::vector<FileEntry> entries, std::uint64_t listingHash,
                      std::optional<ListingSort> sortedBy = std::nullopt) override;
  void applyDelta(std::vector<wxString> removedNames, std::vector<FileEntry> changed) override;
  bool overflowsPage() const override;
  bool appliesFilters() const override { return true; }
  void rowsRemoved(const std::vector<size_t>& rows) override;

  // --- MarkSelection ---
  void cursorChanged() override;

  // --- the grid's own ---
  int columns() const { return columns_; }
  int leftMargin() const { return leftMargin_; }
  int cellWidth() const { return cellWidth_; }
  int cellHeight() const { return cellHeight_; }
  int iconPixels() const { return iconPixels_; }
  int firstRow() const { return firstRow_; }
  int visibleRows() const;
  int totalRows() const;
  // The cell under a client point, or -1.
  int hitTest(wxPoint point) const;
  wxRect cellRect(int index) const;
  int hoverIndex() const { return hoverIndex_; }
  // Whether the cell's label is drawn shortened; text receives the full label.
  bool nameIsCut(int index, wxString* text = nullptr) const;
  void scrollToRow(int row);
  void paintContents(wxDC& dc, const wxSize& client);

 private:
  void computeMetrics();
  void relayout();
  void setScrollBar();
  void keepCursorVisible();
  void afterChange();
  void setHover(int index);
  void hoverAt(wxPoint point) override;
  void moveTo(int target, const wxKeyboardState& keys);
  void drawCell(wxDC& dc, int index, int x, int y);

  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onButtonDown(wxMouseEvent& event);
  void onDoubleClick(wxMouseEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onWheel(wxMouseEvent& event);
  void onScroll(wxScrollWinEvent& event);

  wxFont font_;
  int cellWidth_ = 96;
  int cellHeight_ = 96;
  int lineHeight_ = 16;
  int iconPixels_ = 48;
  int columns_ = 1;
  int leftMargin_ = 0;
  int firstRow_ = 0;
  VerticalBarRows verticalBar_;
  int wheelRemainder_ = 0;
};

}  // namespace tsl
