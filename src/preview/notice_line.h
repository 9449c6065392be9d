// The line above a file view's content that says what is wrong with what it shows (a member
// that broke off): tooltip-coloured, wrapped to the view's width, and there only while it has
// something to say. GUI thread only; owned by its file view, whose child its window is.
#pragma once

#include "core/font_zoom.h"

#include <wx/string.h>

class wxStaticText;
class wxWindow;

namespace tsl {

class NoticeLine {
 public:
  // view: the window whose vertical sizer gets the line as its first row.
  NoticeLine(wxWindow& view, FontScope scope) : view_(view), scope_(scope) {}
  NoticeLine(const NoticeLine&) = delete;
  NoticeLine& operator=(const NoticeLine&) = delete;

  // Shows text on the line; empty takes the line away. shownName: what the view shows, for the
  // log.
  void set(const wxString& text, const wxString& shownName);
  void clear() { set(wxString(), wxString()); }
  // Wraps the text again to the view's width, after the view changed size.
  void wrap();
  // Empty while no line is shown.
  const wxString& text() const { return text_; }

 private:
  wxWindow& view_;
  FontScope scope_;
  wxWindow* row_ = nullptr;
  wxStaticText* line_ = nullptr;
  wxString text_;
};

}  // namespace tsl
