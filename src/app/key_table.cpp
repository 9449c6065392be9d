#include "app/key_table.h"

#include "app/command_ids.h"
#include "app/key_input.h"

#include <wx/event.h>

namespace tsl {

namespace {

using C = FrameCommand;

FrameKeyAction act(FrameCommand command, int arg = 0, bool flag = false) {
  FrameKeyAction action;
  action.command = command;
  action.arg = arg;
  action.flag = flag;
  return action;
}

// The presentation an Alt letter chooses; -1 for other letters.
int presentationOfLetter(int code) {
  switch (code) {
    case 'F':
      return 0;
    case 'I':
      return 1;
    case 'T':
      return 2;
    case 'R':
      return 3;
    case 'G':
      return 4;
    case 'X':
      return 5;
    default:
      return -1;
  }
}

FrameKeyAction panelKeys(const KeyChord& k, bool windowActiveNoPopup) {
  if (k.code == WXK_TAB) {
    if (k.none()) return act(C::NextPanel);
    if (k.shift && !k.ctrl && !k.alt && !k.meta) return act(C::PreviousPanel);
    if (k.ctrl && !k.alt) return act(C::CycleTab, k.shift ? -1 : 1);
    return {};
  }
  if (!windowActiveNoPopup) return {};
  if (k.exactly(false, false, true)) {
    if (k.code >= '1' && k.code <= '4') return act(C::FocusPanel, k.code - '1');
    const int presentation = presentationOfLetter(k.code);
    if (presentation >= 0) return act(C::SetPresentation, presentation);
  }
  if (k.exactly(true, true, false) && k.code >= '1' && k.code <= '7') {
    return act(C::SwitchLayout, k.code - '1');
  }
  return {};
}

FrameKeyAction enterKeys(const KeyChord& k) {
  if (k.code != WXK_RETURN && k.code != WXK_NUMPAD_ENTER) return {};
  if (!k.ctrl && !k.shift && !k.alt) return {};
  if (k.exactly(true, false, false)) return act(C::FindEntryBeside);
  if (k.exactly(false, true, false)) return act(C::OpenAlternate);
  if (k.exactly(true, true, false)) return act(C::OpenBeside, 1);
  if (k.exactly(false, true, true)) return act(C::OpenBeside, 2);
  return act(C::Swallow);  // Alt, Ctrl+Alt, Ctrl+Alt+Shift
}

FrameKeyAction functionKeys(const KeyChord& k) {
  const bool exactlyShift = k.shift && !k.ctrl && !k.alt && !k.meta;
  switch (k.code) {
    case WXK_F1:
      if (k.exactly(false, true, false)) return act(C::About);
      if (k.none()) return act(C::Help);
      return {};
    case WXK_F3:
      if (k.exactly(false, false, true)) return act(C::HexViewer);
      if (k.ctrl || k.alt || k.meta) return {};
      return act(C::View, 0, !k.shift);
    case WXK_F2:
      if (k.none()) return act(C::Rename);
      if (k.exactly(false, true, false)) return act(C::NewFile);
      return act(C::Swallow);
    case WXK_F4:
      return k.none() ? act(C::Editor) : FrameKeyAction{};
    case WXK_F5:
    case WXK_F6: {
      const bool move = k.code == WXK_F6;
      if (k.exactly(false, true, false)) return act(move ? C::Rename : C::CreateLink);
      if (k.shift) return {};
      if (!k.ctrl && !k.alt && k.meta) return act(C::Swallow);
      return act(C::CopyOrMove, k.ctrl ? 1 : (k.alt ? 2 : 0), move);
    }
    case WXK_F7:
    case WXK_F8:
    case WXK_F11: {
      if (int(k.shift) + int(k.ctrl) + int(k.alt) > 1) return act(C::Swallow);
      FrameKeyAction action = act(k.code == WXK_F8   ? C::DeleteIn
                                  : k.code == WXK_F7 ? C::MakeDirectoryIn
                                                     : C::PermissionsIn);
      action.shift = k.shift;
      action.ctrl = k.ctrl;
      action.alt = k.alt;
      return action;
    }
    case WXK_DELETE:
      if (exactlyShift) return act(C::Delete, 0, true);
      if (k.none()) return act(C::Delete, 0, false);
      return act(C::Swallow);
    case WXK_F9:
      return k.none() ? act(C::Preferences) : FrameKeyAction{};
    case WXK_F12:
      if (k.none()) return act(C::CompareDirectories);
      if (exactlyShift) return act(C::Diff);
      return {};
    case WXK_ESCAPE:
      return k.none() ? act(C::Escape) : FrameKeyAction{};
    case '/':
      return k.none() ? act(C::Slash) : FrameKeyAction{};
    default:
      return {};
  }
}

FrameKeyAction otherKeys(const KeyChord& k) {
  if (k.exactly(true, false, false)) {
    switch (k.code) {
      case '/':
        return act(C::GoToRoot);
      case 'H':
        return act(C::Home);
      case 'L':
        return act(C::ChangeDirectory, 0);
      case 'N':
        return act(C::HistoryForward);
      case 'O':
        return act(C::Terminal);
      case 'P':
        return act(C::HistoryBack);
      case 'R':
        return act(C::Refresh);
      case 'T':
        return act(C::Temporary);
      case '[':
        return act(C::LeaveLevel);
      default:
        break;
    }
  }
  if (k.exactly(true, true, false)) {
    if (k.code >= '1' && k.code <= '7') {
      return act(C::LayoutMenuCommand, kIdLayoutFirst + (k.code - '1'));
    }
    switch (k.code) {
      case '9':
        return act(C::LayoutMenuCommand, kIdResetSplitters);
      case 'F':
        return act(C::FindFiles, 0, false);
      case 'S':
        return act(C::FindFiles, 0, true);
      case 'L':
        return act(C::ChangeDirectory, 1);
      case 'N':
        return act(C::HistoryPopup, 0, true);
      case 'P':
        return act(C::HistoryPopup, 0, false);
      default:
        break;
    }
  }
  if (k.exactly(false, false, true)) {
    if (k.code == 'D') return act(C::ShowDrives);
    if (k.code == 'L') return act(C::ChangeDirectory, 0);
  }
  if (k.code == WXK_BACK && k.none()) return act(C::GoToParent);
  if (!k.ctrl && !k.alt) {
    if (k.code == WXK_NUMPAD_MULTIPLY || k.typed == wxUniChar('*')) return act(C::InvertMarks);
    if (k.code == WXK_NUMPAD_ADD || k.typed == wxUniChar('+')) return act(C::SelectPopup, 0, true);
    if (k.code == WXK_NUMPAD_SUBTRACT || k.typed == wxUniChar('-')) {
      return act(C::SelectPopup, 0, false);
    }
  }
  return {};
}

}  // namespace

KeyChord KeyChord::from(const wxKeyEvent& event) {
  KeyChord key;
  key.code = normalizedKeyCode(event);
  wxUniChar character;
  if (typedChar(event, character)) key.typed = character;
  key.ctrl = event.ControlDown();
  key.shift = event.ShiftDown();
  key.alt = event.AltDown();
  key.meta = event.MetaDown();
  return key;
}

FrameKeyAction resolveFrameKey(const KeyChord& key, bool windowActiveNoPopup) {
  for (const FrameKeyAction& action :
       {panelKeys(key, windowActiveNoPopup), enterKeys(key), functionKeys(key), otherKeys(key)}) {
    if (action.handled()) return action;
  }
  return {};
}

bool startsLocator(const KeyChord& key) {
  if (key.ctrl || key.alt) return false;
  if (key.code == WXK_NUMPAD0) return false;
  return key.typed != wxUniChar(0) && key.typed != wxUniChar(' ');
}

}  // namespace tsl
