// Handing the keyboard to a window of the program that must have it now.
#pragma once

class wxWindow;

namespace tsl {

// Raises the window's top-level window and asks for the keyboard with the X server's time of
// now. A plain raise asks with the time of the user's last key or click, so once the keyboard
// has moved since (a window manager handing it to the window a closed question belonged to)
// the server or the window manager takes the request for a stale one and ignores it. A null or
// unrealized window does nothing.
void presentNow(wxWindow* window);

}  // namespace tsl
