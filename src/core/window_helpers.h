// Small helpers shared by several windows: the per-user data folder, application icons,
// menu bitmaps, raising and lowering the program's windows, fitting a restored rectangle into
// a display, frames and expander triangles, and one line of a hex dump.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

class wxBitmapBundle;
class wxColour;
class wxDC;
class wxMenuItem;
class wxRect;
class wxTopLevelWindow;
class wxWindow;

namespace tsl {

// The per-user folder of session.json and the running markers: $XDG_CONFIG_HOME/Tessaline
// (~/.config/Tessaline when that is unset or not absolute). Created with mode 0700, its
// missing parents too, when it does not exist yet. No trailing '/'.
wxString userDataDir();

// Gives the window the program's icons (the "tessaline" icons of the icon theme) when they
// can be found; otherwise the window keeps what it has.
void setAppIcons(wxTopLevelWindow* window);

// Sets the bitmap of an existing menu item; a null item is ignored.
void setMenuItemBitmap(wxMenuItem* item, const wxBitmapBundle& bitmap);

// Raises the window's top-level window and asks for it to become active. When it is not
// active yet, the window also asks for the user's attention, which the window manager shows
// until the window is activated. A null window does nothing.
void bringToFront(wxWindow* window);

// Sends the window's top-level window behind the other windows, so that what lies
// underneath can be seen (during a drag out of the program). A null window does nothing.
void sinkTopLevel(wxWindow* window);

struct IntRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const IntRect&, const IntRect&) = default;
};

// The rectangle, except that it takes the area's x and width when the area is narrower and
// the area's y and height when the area is lower.
IntRect fitRectIntoArea(const IntRect& rect, const IntRect& area);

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

// Flags of hexDumpLine.
inline constexpr unsigned kHexOffset16 = 0x01;  // "0x%04x: "
inline constexpr unsigned kHexOffset32 = 0x02;  // "0x%08x: "
inline constexpr unsigned kHexCharacters = 0x10;
inline constexpr unsigned kHexOffset64 = 0x80;  // "0x%016llx: "

// Writes one NUL-terminated line of a hex dump of up to 16 bytes into buffer: the offset
// prefix chosen by the flags, the bytes in hex (blank for missing ones) and, with
// kHexCharacters, the printable characters. Never writes beyond size bytes; returns the
// number of characters written (0 for a null buffer, a size of 0, or no data).
std::size_t hexDumpLine(char* buffer, std::size_t size, const unsigned char* data,
                        std::size_t length, std::uint64_t offset, unsigned flags);

}  // namespace tsl
