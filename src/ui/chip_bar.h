// An owner-drawn strip of function-key chips: a key caption ("F5") beside a coloured face
// with the command's label and, optionally, the colour of the panel the command acts on.
// The strip paints itself and tracks hover and press; a subclass says what the chips are and
// what a completed click does. It never takes the keyboard focus.
#pragma once

#include "core/preferences.h"

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/window.h>

#include <vector>

namespace tsl {

// The colours of the chips in one appearance.
struct ChipPalette {
  wxColour background;
  wxColour face;
  wxColour faceHover;
  wxColour facePressed;
  wxColour labelEnabled;
  wxColour labelDisabled;
  wxColour keyActive;
  wxColour keyInactive;
  wxColour border;
};

// The palette for a list background and text colour; classic is the teal strip, every other
// mode the quiet one made from the system colours.
ChipPalette chipPalette(const wxColour& background, const wxColour& text, FunctionBarMode mode);

class ChipBar : public wxWindow {
 public:
  struct Chip {
    wxString key;                  // caption left of the face
    bool keyRightAligned = false;  // caption flush right within the key column
    wxString label;                // the command on the face; may be empty
    bool active = false;           // false: only a dimmed caption is drawn
    bool enabled = false;          // clickable; hover and press shading, bold text
    wxColour swatch;               // drawn after the label when valid
  };

  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

  // How many chips fit the strip's present width.
  virtual int chipCount() = 0;
  // The chips as the subclass's state has them now; asked on every paint and press.
  virtual std::vector<Chip> chips() = 0;
  // A press and release of a mouse button on the same enabled chip; event is the release.
  virtual void activateChip(int index, wxMouseEvent& event) = 0;

  // Draws the strip as it looks now into dc, over the whole client area.
  void render(wxDC& dc);

  // The strip's text size, whatever the system's interface font.
  static constexpr int kPointSize = 11;

  int barHeight() const { return height_; }
  int hoveredChip() const { return hoverIndex_; }
  int pressedChip() const { return pressedIndex_; }

 protected:
  explicit ChipBar(wxWindow* parent);

  void updateHeight();
  // Room for a label when width pixels are shared by count chips; may be negative.
  int labelWidth(int width, int count);
  int boldTextWidth(const wxString& text);

 private:
  void onPaint(wxPaintEvent& event);
  void onMouse(wxMouseEvent& event);
  int chipAt(const wxMouseEvent& event);

  int height_ = 24;
  int hoverIndex_ = -1;
  int pressedIndex_ = -1;
};

}  // namespace tsl
