// Whether a window's size has reached the screen, for tests that size a window and then read
// its size back.
#pragma once

class wxWindow;

namespace tsl::test {

// Whether the X server has given the top-level window the size the toolkit holds for it. A size
// the program sets is held at once but reaches the screen later, after every size asked for
// before it; until then the window's size may still come back to one of those.
bool sizeOnScreen(const wxWindow& window);

}  // namespace tsl::test
