// The icon presentation of a panel: the model's rows as a grid of cells, each a large icon or
// thumbnail above one line of name, filled row by row from the top left. It shares the
// detailed list's marks, cursor, tooltip and drag-out; only the geometry differs: row i lies in
// grid row i / columns and column i % columns, the columns follow the width, the vertical
// scroll bar counts grid rows and the arrow keys move in two dimensions.
#pragma once

#include "core/ui_fonts.h"
#include "views/drag_out.h"
#include "views/hover_tooltip.h"
#include "views/listing_view.h"
#include "views/mark_selection.h"

#include <wx/font.h>
#include <wx/window.h>

#include <functional>

class wxDC;

namespace tsl {

class IconGridView : public wxWindow, public ListingView, public MarkSelection {
 public:
  IconGridView(wxWindow* parent, FontScope scope);
  ~IconGridView() override;

  // --- PanelView ---
  wxWindow* window() override { return this; }
  int presentationCode() const override { return kPresentationIcons; }
  void applyFontScale() override;
  void applyPreferences() override;
  void applySelectionMode() override;
  void resort() override;
  void setAccentColour(const wxColour& colour) override;

  // --- ListingView ---
  void setModel(FileSystemModel* model) override;
  void reload() override;
  void setModelRestoring(FileSystemModel* model, const wxString& cursorName) override;
  void replaceEntries(std::vector<FileEntry> entries, std::uint64_t listingHash) override;
  void applyDelta(std::vector<wxString> removedNames, std::vector<FileEntry> changed) override;
  void setOnActivate(std::function<void(size_t, bool)> callback) override;
  void setOnCursor(std::function<void(size_t)> callback) override;
  void setOnStatus(std::function<void(const wxString&)> callback) override;
  CursorEntry cursorEntry() const override;
  MarkedSet markedSet() const override;
  bool hasActionTarget() const override;
  bool hasSelection() const override;
  std::vector<wxString> directoriesToMeasure() const override;
  void setMeasuredSize(const wxString& path, const DirTotals& totals, bool complete,
                       std::shared_ptr<WalkRecords> records) override;
  void clearMeasuredSizes() override;
  bool overflowsPage() const override;
  void pruneMeasuredSizes() override;
  void forgetMeasuredSize(const wxString& path) override;
  bool appliesFilters() const override { return true; }
  void redraw() override;
  void rowsRemoved(const std::vector<size_t>& rows) override;
  int cursorIndex() const override;
  void setCursorIndex(int row) override;
  int countMatching(const NameMatcher& matcher) const override;
  void markMatching(const NameMatcher& matcher, bool mark) override;
  void invertMarks() override;
  bool clearMarks() override;
  void markNames(const std::unordered_set<wxString>& names) override;
  wxString markedText(int form, bool noHomeAbbreviation) const override;

  // --- MarkSelection ---
  int count() const override;
  bool isParentRow(int row) const override;
  wxString name(int row) const override;
  bool isDirectory(int row) const override;
  std::int64_t size(int row) const override;
  wxString path(int row) const override;
  int cursor() const override { return cursorRow; }
  void setCursor(int row) override { cursorRow = row; }
  FileSystemModel* model() const override { return model_; }
  void cursorChanged() override;
  void marksChanged(bool userMarked, bool cursorMoved) override;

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
  const HoverTooltip& tooltip() const { return tooltip_; }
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
  void hideTooltip();
  void setHover(int index);
  void sendStatus();
  void sendCursor();
  bool computeFocusLook() const;
  const FileEntry& entryAt(int row) const;
  void moveTo(int target, const wxKeyboardState& keys);
  void toggleAtCursor();
  void drawCell(wxDC& dc, int index, int x, int y);

  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onButtonDown(wxMouseEvent& event);
  void onLeftUp(wxMouseEvent& event);
  void onDoubleClick(wxMouseEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onWheel(wxMouseEvent& event);
  void onMotion(wxMouseEvent& event);
  void onLeave(wxMouseEvent& event);
  void onFocusChange(wxFocusEvent& event);
  void onScroll(wxScrollWinEvent& event);

  FileSystemModel* model_ = nullptr;
  std::function<void(size_t, bool)> onActivate;
  std::function<void(size_t)> onCursor;
  std::function<void(const wxString&)> onStatus;
  FontScope fontScope;
  wxColour accentColour;
  wxFont font;
  int cellWidth_ = 96;
  int cellHeight_ = 96;
  int lineHeight = 16;
  int iconPixels_ = 48;
  int columns_ = 1;
  int leftMargin_ = 0;
  int firstRow_ = 0;
  int wheelRemainder = 0;
  int hoverIndex_ = -1;
  bool focusLook_ = true;
  HoverTooltip tooltip_;
  DragTracker dragTracker;
  int cursorRow = -1;
};

}  // namespace tsl
