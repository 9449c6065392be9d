/*
 * Stateless switches over wxWidgets key codes, one folding keypad navigation keys onto the main
 * block and one picking out key presses that carry no input of their own.
 */
#include "ui/key_codes.h"

#include <wx/defs.h>

namespace tsl {

int mainKeyCode(int code) {
  switch (code) {
    case WXK_NUMPAD_HOME:
      return WXK_HOME;
    case WXK_NUMPAD_LEFT:
      return WXK_LEFT;
    case WXK_NUMPAD_UP:
      return WXK_UP;
    case WXK_NUMPAD_RIGHT:
      return WXK_RIGHT;
    case WXK_NUMPAD_DOWN:
      return WXK_DOWN;
    case WXK_NUMPAD_PAGEUP:
      return WXK_PAGEUP;
    case WXK_NUMPAD_PAGEDOWN:
      return WXK_PAGEDOWN;
    case WXK_NUMPAD_END:
      return WXK_END;
    case WXK_NUMPAD_INSERT:
      return WXK_INSERT;
    case WXK_NUMPAD_DELETE:
      return WXK_DELETE;
    default:
      // Folding twice gives the same as folding once: WXK_NUMPAD_LEFT becomes WXK_LEFT, which no
      // case matches.
      return code;
  }
}

bool isModifierKey(int keyCode) {
  switch (keyCode) {
    case WXK_NONE:
    case WXK_SHIFT:
    case WXK_ALT:
    case WXK_CONTROL:
    case WXK_CAPITAL:
    case WXK_NUMLOCK:
    case WXK_SCROLL:
    case WXK_WINDOWS_LEFT:
    case WXK_WINDOWS_RIGHT:
    case WXK_WINDOWS_MENU:
    case WXK_MENU:
      return true;
    default:
      return false;
  }
}

}  // namespace tsl
