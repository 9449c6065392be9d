// The panel's view of the drive list: the mounted volumes followed by the computers found on
// the network, or, once the panel entered a computer, that computer's shares. Each row is two
// text lines high (the name, then a dimmer line with the free space or the network path) with
// the kind's picture on the left and, for a drive in a wide enough window, a bar of how full
// it is. It has a cursor but no marks, tooltips or drag-out; activating a row is the panel's
// business. It only draws what the model holds; the panel fills the model from its scans and
// then calls redraw.
#pragma once

#include "ui/ui_fonts.h"
#include "views/focus_look.h"
#include "views/listing_view.h"
#include "views/scroll_steps.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/window.h>

#include <cstddef>
#include <functional>

class wxDC;

namespace tsl {

class DriveListModel;

// The status line of the drive list: "{n} drive{s}", then ", {n} computer{s}" when there are
// computers, then the scan notice while the network is searched.
wxString driveListStatus(size_t drives, size_t computers, bool scanningNetwork);

class DriveListView : public wxWindow, public ListingView {
 public:
  DriveListView(wxWindow* parent, FontScope scope);
  ~DriveListView() override;

  // --- PanelView ---
  wxWindow* window() override { return this; }
  int presentationCode() const override { return kPresentationList; }
  void applyFontScale() override;
  wxString title() const override;
  void setAccentColour(const wxColour& colour) override;

  // --- ListingView ---
  void setModel(FileSystemModel* model) override;
  void reload() override;
  void setOnActivate(std::function<void(size_t, bool)> callback) override;
  void setOnCursor(std::function<void(size_t)> callback) override;
  void setOnStatus(std::function<void(const wxString&)> callback) override;
  CursorEntry cursorEntry() const override { return {}; }
  MarkedSet markedSet() const override { return {}; }
  bool hasActionTarget() const override { return false; }
  std::vector<wxString> directoriesToMeasure() const override { return {}; }
  void setMeasuredSize(const wxString&, const DirTotals&, bool,
                       std::shared_ptr<WalkRecords>) override {}
  void clearMeasuredSizes() override {}
  bool overflowsPage() const override;
  void pruneMeasuredSizes() override {}
  void forgetMeasuredSize(const wxString&) override {}
  void redraw() override;
  int cursorIndex() const override { return cursor_; }
  void setCursorIndex(int row) override { setCursor(row); }

  // --- the drive list's own ---
  DriveListModel* driveModel() const { return model_; }
  int rowCount() const;
  int visibleRows() const;
  int firstRow() const { return firstRow_; }
  int rowHeight() const { return rowHeight_; }
  int lineHeight() const { return lineHeight_; }
  int iconPixels() const { return iconPixels_; }
  const wxFont& rowFont() const { return font_; }
  int frameWidth() const { return frameWidth_; }
  const wxColour& accent() const { return accentColour_; }
  void setCursor(int row);
  void scrollToRow(int row);
  // The row a typed letter or digit jumps to, searching after the cursor and wrapping round;
  // -1 when no row starts with it.
  int jumpToLetter(int keyCode) const;
  // Paints the rows in view, as the paint handler does, on any device context of that size.
  void paintContents(wxDC& dc, const wxSize& client);

 private:
  void computeMetrics();
  void setScrollBar();
  void keepVisible(int row);
  void sendStatus();
  bool computeFocusLook() const;
  void drawRow(wxDC& dc, int row, int y, int width);

  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onButtonDown(wxMouseEvent& event);
  void onDoubleClick(wxMouseEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onWheel(wxMouseEvent& event);
  void onFocusChange(wxFocusEvent& event);
  void onScroll(wxScrollWinEvent& event);

  DriveListModel* model_ = nullptr;
  std::function<void(size_t, bool)> onActivate_;
  std::function<void(size_t)> onCursor_;
  std::function<void(const wxString&)> onStatus_;
  FontScope fontScope_;
  wxFont font_;
  wxColour accentColour_;
  int lineHeight_ = 16;
  int rowHeight_ = 40;
  int iconPixels_ = 32;
  int frameWidth_ = 1;
  int firstRow_ = 0;
  VerticalBarRows verticalBar_;
  int cursor_ = -1;
  int wheelRemainder_ = 0;
  bool focusLook_ = true;
  FocusLook focusTracker_;
};

}  // namespace tsl
