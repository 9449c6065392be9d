// A choice between two named alternatives shown side by side in a rounded track; a thumb
// covers the chosen half. Clicks, Space and the left and right arrows change it.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <functional>

class wxGCDC;

namespace tsl {

class ToggleSwitch : public wxWindow {
 public:
  ToggleSwitch(wxWindow* parent, const wxString& offLabel, const wxString& onLabel);

  // Silent: onChange is not called.
  void setValue(bool v);
  bool getValue() const { return value_; }

  // Draws the switch as it looks now; nothing without a graphics context.
  void render(wxGCDC& dc);

  // Two halves as wide as the wider label needs, with room around the text.
  wxSize bestSize();

  // Called with the new value after every change the user makes.
  std::function<void(bool)> onChange;

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void onPaint(wxPaintEvent& event);
  void onLeftDown(wxMouseEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void change(bool v);

  wxString offLabel_;
  wxString onLabel_;
  bool value_ = false;
};

}  // namespace tsl
