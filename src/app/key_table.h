// The main window's own keys: which command a key press stands for, stage by stage in the
// order the key hook tries them (panel and layout keys, Enter variants, function keys, the
// other command keys). The bindings are the rows of the command table. Pure: resolving a key
// only names the row, whose handler the window then runs, so the table can be read and tested
// without a window.
#pragma once

#include <wx/string.h>

class wxKeyEvent;

namespace tsl {

struct CommandRow;

// The facts of a key press the table looks at.
struct KeyChord {
  int code = 0;         // the key code, keypad navigation keys folded onto the main keys
  wxUniChar typed = 0;  // the character it types, 0 for none
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;

  static KeyChord from(const wxKeyEvent& event);

  // No modifier at all, Meta included.
  bool none() const { return !ctrl && !shift && !alt && !meta; }
  // Exactly these among Ctrl, Shift and Alt; Meta is not looked at.
  bool exactly(bool c, bool s, bool a) const { return ctrl == c && shift == s && alt == a; }
};

// The names of the commands that tables other than their own rows refer to (the chips, each
// panel's menu); a row that nothing else names may leave it None.
enum class FrameCommand : int {
  None,     // not the main window's key: it goes on to the focused control
  Swallow,  // consumed without an action, so the focused control never sees it
  NextPanel,
  PreviousPanel,
  CycleTab,           // arg: +1 or -1
  FocusPanel,         // arg: layout index
  SetPresentation,    // arg: presentation code
  SwitchLayout,       // arg: layout kind; straight from the panel stage
  LayoutMenuCommand,  // arg: menu id 6001..6008, sent through the window's own handler
  FindEntryBeside,    // Ctrl+Enter
  OpenAlternate,      // Shift+Enter
  OpenBeside,         // arg: direction
  Help,
  About,
  HexViewer,
  View,  // flag: the default text mode (F3) rather than the other one (Shift+F3)
  Rename,
  NewFile,
  Editor,
  Slash,       // acts only on a content view; otherwise the key goes on
  GoToOffset,  // acts only on a hex view; otherwise the key goes on
  CreateLink,
  CopyOrMove,  // arg: direction; flag: move
  DeleteIn,    // in the destination panel of shift/ctrl/alt below
  MakeDirectoryIn,
  PermissionsIn,
  Delete,  // flag: permanently
  Preferences,
  CompareDirectories,
  Diff,
  Escape,  // acts only when something can be closed, cancelled or unmarked
  GoToRoot,
  Home,
  ChangeDirectory,  // arg: 0 the active panel, 1 the panel beside it in direction 0
  HistoryForward,
  HistoryBack,
  Terminal,
  Refresh,
  Temporary,
  LeaveLevel,
  FindFiles,     // flag: search in files
  HistoryPopup,  // flag: forward
  ShowDrives,
  GoToParent,   // acts only on a panel; otherwise the key goes on
  InvertMarks,  // the select keys act only on a listing that is not the drive list
  SelectPopup,  // flag: select (true) or unselect by mask
  LocalFilters,
  GlobalFilters,
};

struct FrameKeyAction {
  FrameCommand command = FrameCommand::None;
  int arg = 0;
  bool flag = false;
  // The modifiers that choose the destination panel of DeleteIn, MakeDirectoryIn and
  // PermissionsIn.
  bool shift = false, ctrl = false, alt = false;
  // The row that binds the key or the menu item, and so runs the command.
  const CommandRow* row = nullptr;

  bool handled() const { return row || command != FrameCommand::None; }
};

// The command of a key press, from the first stage that binds it. windowActiveNoPopup tells
// that the focus is inside the main window and no keyboard popup is open; some panel keys
// apply only then.
FrameKeyAction resolveFrameKey(const KeyChord& key, bool windowActiveNoPopup);

// Whether a key no stage took starts the locator (given a panel that can locate): it types
// a character other than the space, without Ctrl or Alt, and is not the keypad 0 key.
bool startsLocator(const KeyChord& key);

}  // namespace tsl
