// The half that the detailed list and the icon grid share: a window over a listing model that
// keeps marks. It answers the row questions of the mark state from the model, wraps the mark
// state for the panel, holds the callbacks, the tooltip and the drag tracker, and turns a press,
// a release, a motion or a focus change into the same mark and drag behaviour in both. The two
// views add only their geometry: where a row is, how the cursor moves, how rows are painted.
#pragma once

#include "ui/ui_fonts.h"
#include "views/drag_out.h"
#include "views/focus_look.h"
#include "views/hover_tooltip.h"
#include "views/listing_view.h"
#include "views/mark_selection.h"

#include <wx/colour.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <vector>

namespace tsl {

class ListingWindow : public wxWindow, public ListingView, public MarkSelection {
 public:
  ListingWindow(wxWindow* parent, long style, FontScope scope);
  ~ListingWindow() override;

  // --- PanelView ---
  wxWindow* window() override { return this; }
  void applySelectionMode() override;
  void setAccentColour(const wxColour& colour) override;

  // --- ListingView ---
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
  void pruneMeasuredSizes() override;
  void forgetMeasuredSize(const wxString& path) override;
  void redraw() override;
  int cursorIndex() const override;
  void setCursorIndex(int row) override;
  int countMatching(const NameMatcher& matcher) const override;
  void markMatching(const NameMatcher& matcher, bool mark) override;
  void invertMarks() override;
  bool clearMarks() override;
  void markNames(const std::unordered_set<wxString>& names) override;
  std::unordered_set<wxString> markedNames() const override;
  wxString markedText(int form, bool noHomeAbbreviation) const override;

  // --- MarkSelection: the rows as the model lists them ---
  int count() const override;
  bool isParentRow(int row) const override;
  const wxString& name(int row) const override;
  bool isDirectory(int row) const override;
  std::int64_t size(int row) const override;
  wxString path(int row) const override;
  int cursor() const override { return cursorRow; }
  void setCursor(int row) override { cursorRow = row; }
  FileSystemModel* model() const override { return model_; }
  void marksChanged(bool userMarked, bool cursorMoved) override;

  // The copy keys: puts the name, path or parent of what is marked on the clipboard.
  void copyMarkedText(int form, bool noHomeAbbreviation);
  const HoverTooltip& tooltip() const { return tooltip_; }
  bool focusLook() const { return focusLook_; }

 private:
  void onLeftUp(wxMouseEvent& event);
  void onMotion(wxMouseEvent& event);
  void onLeave(wxMouseEvent& event);
  void onFocusChange(wxFocusEvent& event);

 protected:
  const FileEntry& entryAt(int row) const;
  void sendStatus();
  void sendCursor();
  bool computeFocusLook() const { return focusTracker_.focused(this); }
  // The look the cursor has now, for a paint: where it changed since the last paint, the whole
  // window is painted again, so no part keeps the old look where only a part was uncovered.
  bool paintFocusLook();
  void hideTooltip();
  // Space or Insert: toggles the cursor row's mark; the classic mode steps on to the next row.
  void toggleAtCursor();
  // A button press on a row: a right press selects for the context menu; a plain left press
  // on a row that can be dragged waits for the release, so the whole selection may be dragged.
  void pressRow(int row, const wxMouseEvent& event);
  // The pointer rests over a point with no button dragging: show or hide the tooltip.
  virtual void hoverAt(wxPoint point) = 0;

  // Alt+click is usually taken by the window manager on Linux, so Ctrl+click toggles a mark
  // as well, as in the desktop's own file managers.
  static bool toggleModifier(const wxKeyboardState& state) {
    return state.AltDown() || state.ControlDown();
  }
  static bool isArrowKey(int code);

  FileSystemModel* model_ = nullptr;
  std::function<void(size_t, bool)> onActivate;
  std::function<void(size_t)> onCursor;
  std::function<void(const wxString&)> onStatus;
  FontScope fontScope;
  wxColour accentColour;
  int hoverIndex_ = -1;
  bool focusLook_ = true;
  FocusLook focusTracker_;
  HoverTooltip tooltip_;
  DragTracker dragTracker;
  int cursorRow = -1;
};

}  // namespace tsl
