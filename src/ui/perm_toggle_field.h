// A compact field of letters, one switchable cell each ("rwx"): a cell that is on is drawn
// bold, one that is off thin and faded. A click or typing the letter switches a cell.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <functional>

class wxDC;

namespace tsl {

class PermToggleField : public wxWindow {
 public:
  // onToggle receives the cell index and its new state after every switch the user makes.
  PermToggleField(wxWindow* parent, const wxString& letters,
                  std::function<void(int, bool)> onToggle);

  bool AcceptsFocusFromKeyboard() const override { return true; }

  // Bit i is cell i. Silent: onToggle is not called.
  void setState(int bits);
  int getState() const { return state_; }

  // Flips one cell and reports it; an index outside the letters does nothing.
  void toggleCell(int index);

  void updateMetrics();
  // Draws the field as it looks now into dc, over the whole client area.
  void render(wxDC& dc);
  int cellWidthInPixels() const { return cellWidth_; }

 private:
  void onPaint(wxPaintEvent& event);
  void onChar(wxKeyEvent& event);
  void onLeftDown(wxMouseEvent& event);

  wxString letters_;
  int state_ = 0;
  std::function<void(int, bool)> onToggle;
  int cellWidth_ = 1;
};

}  // namespace tsl
