// Small helpers shared by several windows: application icons, menu bitmaps, raising and
// lowering the program's windows, frames and expander triangles.
#pragma once

#include <cstdint>

class wxBitmapBundle;
class wxColour;
class wxDC;
class wxMenuItem;
class wxRect;
class wxTopLevelWindow;
class wxWindow;

namespace tsl {

// Gives the window the program's icons (the "tessaline" icons of the icon theme) when they
// can be found; otherwise the window keeps what it has.
void setAppIcons(wxTopLevelWindow* window);

// Sets the bitmap of a menu item and has the menu show it; a null item is ignored. An item not
// yet in a menu shows it once it is given the bitmap again after being appended.
void setMenuItemBitmap(wxMenuItem* item, const wxBitmapBundle& bitmap);

// Raises the window's top-level window and asks for it to become active. When it is not
// active yet, the window also asks for the user's attention, which the window manager shows
// until the window is activated. A null window does nothing.
void bringToFront(wxWindow* window);

// Sends the window's top-level window behind the other windows, so that what lies
// underneath can be seen (during a drag out of the program). A null window does nothing.
void sinkTopLevel(wxWindow* window);

// Directions of drawTriangle: where the triangle points.
inline constexpr int kTriangleUp = 0;
inline constexpr int kTriangleDown = 1;
inline constexpr int kTriangleLeft = 2;
inline constexpr int kTriangleRight = 3;

// A filled triangle without outline, centred on (x, y), 2 * halfSize wide and high, pointing
// in the direction. A half-size below 1 or an unknown direction draws nothing.
void drawTriangle(wxDC& dc, int direction, int x, int y, int halfSize, const wxColour& colour);

// A frame of the given thickness filled inside the rectangle's edges, without outline. The
// thickness is kept between 1 and half the smaller side. Nothing for an empty rectangle.
void drawFrame(wxDC& dc, const wxRect& rect, const wxColour& colour, int thickness);

// A refused action: the system's beep, and nothing else changes. Refusals are counted, so that
// a refused key can be told from one that did nothing at all.
void refuseAction();
std::int64_t refusedActionCount();

// Has the toolkit draw a dialog's default button (the one Enter presses) framed, from the moment
// the dialog opens: the usual themes draw it like any other button, so until a key moved the
// focus onto a button nothing showed what Enter would do. Once per process; later calls do
// nothing.
void showDefaultButtons();

// Gives the window's font the point size, and each of its children's, depth first in child
// order: the toolkit's own prompts (a text entry dialog) then follow the dialog font size.
// A null window does nothing.
void setPointSizeRecursive(int pointSize, wxWindow* window);

}  // namespace tsl
