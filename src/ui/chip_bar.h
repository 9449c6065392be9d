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

  // What a chip's face shows once the strip's width is shared out: its label as cut to the
  // room, and whether the swatch still has room beside it.
  struct Face {
    wxString text;
    bool swatch = false;
  };
  // The faces of the chips as the strip draws them now, in dc with the strip's font.
  std::vector<Face> faces(wxDC& dc, const std::vector<Chip>& list);
  std::vector<Face> faces();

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

  // Where the parts of one chip go: its slot x0..x1 and the room its label starts in.
  struct Slot {
    int x0 = 0;
    int x1 = 0;
    int keyX = 0;
    int faceX = 0;
    int labelX = 0;
  };
  Slot slotOf(int index, int count, int width, int keyWidth) const;
  int swatchSize() const;

  int height_ = 24;
  int hoverIndex_ = -1;
  int pressedIndex_ = -1;
};

}  // namespace tsl
