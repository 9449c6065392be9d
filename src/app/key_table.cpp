/*
 * Reduces a key event to plain facts and finds the command row that takes them; a key left over
 * can then be tested for starting the locator.
 */
#include "app/key_table.h"

#include "app/command_table.h"
#include "app/key_input.h"

#include <wx/event.h>

namespace tsl {

KeyChord KeyChord::from(const wxKeyEvent& event) {
  KeyChord key;
  key.code = normalizedKeyCode(event);
  wxUniChar character;
  // On failure typed stays 0, which startsLocator reads as no character.
  if (typedChar(event, character)) key.typed = character;
  key.ctrl = event.ControlDown();
  key.shift = event.ShiftDown();
  key.alt = event.AltDown();
  key.meta = event.MetaDown();
  return key;
}

FrameKeyAction resolveFrameKey(const KeyChord& key, bool windowActiveNoPopup) {
  // Stage outranks table position: an Enter row listed last still beats a Function row listed
  // first. Within one stage, the earlier row wins.
  for (KeyStage stage : {KeyStage::Panel, KeyStage::Enter, KeyStage::Function, KeyStage::Other}) {
    for (const CommandRow& row : commandTable()) {
      if (row.stage == stage && rowTakesKey(row, key, windowActiveNoPopup)) {
        return actionOfRow(row, key);
      }
    }
  }
  return {};
}

bool startsLocator(const KeyChord& key) {
  // Shift and Meta don't disqualify a key.
  if (key.ctrl || key.alt) return false;
  if (key.code == WXK_NUMPAD0) return false;
  return key.typed != wxUniChar(0) && key.typed != wxUniChar(' ');
}

}  // namespace tsl
