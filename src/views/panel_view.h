// What a panel can show: one window at a time, reached only through this interface once the
// panel has created and wired it. Every call arrives on the GUI thread and none may block.
#pragma once

#include "ui/presentation.h"

#include <wx/colour.h>
#include <wx/string.h>
#include <wx/window.h>

namespace tsl {

class PanelView {
 public:
  virtual ~PanelView() = default;

  // The view's own toolkit window; the panel puts it in its sizer, shows and focuses it.
  virtual wxWindow* window() = 0;
  virtual int presentationCode() const = 0;
  virtual void focusView() {
    if (wxWindow* w = window()) w->SetFocus();
  }
  // The font size of the view's area or the window's resolution changed: rebuild fonts and
  // every size derived from them, keep the cursor visible and repaint.
  virtual void applyFontScale() {}
  // The display preferences changed.
  virtual void applyPreferences() {}
  // The selection mode preference changed: bring the marks in line with it.
  virtual void applySelectionMode() {}
  // The sort mode preference changed: sort again, keeping cursor and marks by name.
  virtual void resort() {}
  // Text for the panel header instead of the path; empty keeps the path.
  virtual wxString title() const { return {}; }
  // The panel's identity colour, which paints the cursor and the marks.
  virtual void setAccentColour(const wxColour& colour) { (void)colour; }
};

}  // namespace tsl
