// Key codes as the program's keyboard handlers compare them.
#pragma once

namespace tsl {

// The key code with keypad Home, Left, Up, Right, Down, Page Up, Page Down, End, Insert and
// Delete folded onto the main keys; every other code (keypad Enter among them) unchanged.
int mainKeyCode(int code);

// True for keys that are only modifiers or locks (and for no key at all).
bool isModifierKey(int keyCode);

}  // namespace tsl
