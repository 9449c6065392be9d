/*
 * Checks the pure decisions behind the keyboard: which frame command a key chord resolves to,
 * which chords start the locator, and how raw wxWidgets key events become typed characters and key
 * codes. The KeyTable tests build KeyChord values by hand and pass them to resolveFrameKey or
 * startsLocator, so no window is created. The KeyInput tests instead fill in wxKeyEvent objects
 * with GDK key values and pass them to the translation functions. The tests share no state, so
 * they can run in any order.
 */
#include "app/command_ids.h"
#include "app/key_input.h"
#include "app/key_table.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <wx/event.h>

#include <string>

namespace tsl {
namespace {

using C = FrameCommand;

// Modifier letters: c Ctrl, s Shift, a Alt, m Meta.
KeyChord chord(int code, const char* modifiers = "", wxUniChar typed = 0) {
  KeyChord key;
  key.code = code;
  // The character is separate from the key code because one key can type several: Shift+; has code
  // ';' but types ':'. The default 0 stands for a key that types nothing.
  key.typed = typed;
  const std::string mods(modifiers);
  // Each letter is searched for on its own, so their order does not matter: "ca" and "ac" give the
  // same chord. An unknown letter is ignored without an error, so a typo here tests the wrong
  // chord.
  key.ctrl = mods.find('c') != std::string::npos;
  key.shift = mods.find('s') != std::string::npos;
  key.alt = mods.find('a') != std::string::npos;
  key.meta = mods.find('m') != std::string::npos;
  return key;
}

// One row of a key table. A row that leaves out arg and flag still expects 0 and false wherever
// they are compared, as in the first test.
struct Case {
  const char* what;
  KeyChord key;
  FrameCommand command;
  int arg = 0;
  bool flag = false;
};

TEST(KeyTable, BindsEachKeyToItsCommand) {
  // Digit keys map to zero-based indexes, so Alt+4 expects 3, while Ctrl+Shift+9 expects a menu id
  // in arg instead. For CopyOrMove, arg tells the modifier (0 none, 1 Ctrl, 2 Alt) and flag tells
  // F5 (false) from F6 (true). The three ':' rows cover a typed colon with and without Shift, and
  // Shift+; when no character is known.
  const Case cases[] = {
      {"Tab", chord(WXK_TAB), C::NextPanel},
      {"Shift+Tab", chord(WXK_TAB, "s"), C::PreviousPanel},
      {"Ctrl+Tab", chord(WXK_TAB, "c"), C::CycleTab, 1},
      {"Ctrl+Shift+Tab", chord(WXK_TAB, "cs"), C::CycleTab, -1},
      {"Alt+1", chord('1', "a"), C::FocusPanel, 0},
      {"Alt+4", chord('4', "a"), C::FocusPanel, 3},
      {"Alt+F", chord('F', "a"), C::SetPresentation, 0},
      {"Alt+X", chord('X', "a"), C::SetPresentation, 5},
      {"Ctrl+Shift+1", chord('1', "cs"), C::SwitchLayout, 0},
      {"Ctrl+Shift+7", chord('7', "cs"), C::SwitchLayout, 6},
      {"Ctrl+Shift+9", chord('9', "cs"), C::LayoutMenuCommand, kIdResetSplitters},
      {"Ctrl+Enter", chord(WXK_RETURN, "c"), C::FindEntryBeside},
      {"Shift+keypad Enter", chord(WXK_NUMPAD_ENTER, "s"), C::OpenAlternate},
      {"Ctrl+Shift+Enter", chord(WXK_RETURN, "cs"), C::OpenBeside, 1},
      {"Alt+Shift+Enter", chord(WXK_RETURN, "as"), C::OpenBeside, 2},
      {"Alt+Enter", chord(WXK_RETURN, "a"), C::Swallow},
      {"F1", chord(WXK_F1), C::Help},
      {"Shift+F1", chord(WXK_F1, "s"), C::About},
      {"F3", chord(WXK_F3), C::View, 0, true},
      {"Shift+F3", chord(WXK_F3, "s"), C::View, 0, false},
      {"Alt+F3", chord(WXK_F3, "a"), C::HexViewer},
      {"Ctrl+F2", chord(WXK_F2, "c"), C::Swallow},
      {"Shift+F2", chord(WXK_F2, "s"), C::NewFile},
      {"F5", chord(WXK_F5), C::CopyOrMove, 0, false},
      {"Ctrl+F5", chord(WXK_F5, "c"), C::CopyOrMove, 1, false},
      {"Alt+F6", chord(WXK_F6, "a"), C::CopyOrMove, 2, true},
      {"Shift+F5", chord(WXK_F5, "s"), C::CreateLink},
      {"Shift+F6", chord(WXK_F6, "s"), C::Rename},
      {"Meta+F5", chord(WXK_F5, "m"), C::Swallow},
      {"Ctrl+Shift+F8", chord(WXK_F8, "cs"), C::Swallow},
      {"Delete", chord(WXK_DELETE), C::Delete, 0, false},
      {"Shift+Delete", chord(WXK_DELETE, "s"), C::Delete, 0, true},
      {"Ctrl+Delete", chord(WXK_DELETE, "c"), C::Swallow},
      {"F12", chord(WXK_F12), C::CompareDirectories},
      {"Shift+F12", chord(WXK_F12, "s"), C::Diff},
      {"Esc", chord(WXK_ESCAPE), C::Escape},
      {"typed :", chord(';', "s", ':'), C::GoToOffset},
      {"Shift+; typing nothing", chord(';', "s"), C::GoToOffset},
      {": typed without Shift", chord(':', "", ':'), C::GoToOffset},
      {"Ctrl+/", chord('/', "c"), C::GoToRoot},
      {"Ctrl+H", chord('H', "c"), C::Home},
      {"Ctrl+P", chord('P', "c"), C::HistoryBack},
      {"Ctrl+N", chord('N', "c"), C::HistoryForward},
      {"Ctrl+[", chord('[', "c"), C::LeaveLevel},
      {"Ctrl+Shift+P", chord('P', "cs"), C::HistoryPopup, 0, false},
      {"Ctrl+Shift+L", chord('L', "cs"), C::ChangeDirectory, 1},
      {"Alt+L", chord('L', "a"), C::ChangeDirectory, 0},
      {"Alt+D", chord('D', "a"), C::ShowDrives},
      {"Backspace", chord(WXK_BACK), C::GoToParent},
      {"keypad +", chord(WXK_NUMPAD_ADD), C::SelectPopup, 0, true},
      {"typed -", chord('-', "", '-'), C::SelectPopup, 0, false},
      {"typed *", chord('8', "s", '*'), C::InvertMarks},
  };
  for (const Case& c : cases) {
    const FrameKeyAction action = resolveFrameKey(c.key, true);
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row, each named
    // by its text.
    EXPECT_EQ(action.command, c.command) << c.what;
    EXPECT_EQ(action.arg, c.arg) << c.what;
    EXPECT_EQ(action.flag, c.flag) << c.what;
  }
}

// None is a different answer from Swallow, which the table above expects for chords such as
// Alt+Enter. Several rows are near misses of bound keys: Alt+4 is bound but Alt+5 is not, and a
// typed ':' stops counting once Ctrl is held.
TEST(KeyTable, LeavesOtherKeysToTheFocusedControl) {
  const Case cases[] = {
      {"Enter", chord(WXK_RETURN), C::None},
      {"Alt+5", chord('5', "a"), C::None},
      {"Ctrl+Shift+8", chord('8', "cs"), C::None},
      {"Ctrl+Shift+F5", chord(WXK_F5, "cs"), C::None},
      {"Ctrl+F3", chord(WXK_F3, "c"), C::None},
      {"Ctrl+:", chord(';', "cs", ':'), C::None},
      {"; alone", chord(';', "", ';'), C::None},
      {"Ctrl+Esc", chord(WXK_ESCAPE, "c"), C::None},
      {"Up", chord(WXK_UP), C::None},
      {"a", chord('A', "", 'a'), C::None},
      {"Ctrl+Alt+Tab", chord(WXK_TAB, "ca"), C::None},
  };
  for (const Case& c : cases) {
    // Only the command is compared; arg and flag are not checked for an unbound key.
    EXPECT_EQ(resolveFrameKey(c.key, true).command, c.command) << c.what;
  }
}

TEST(KeyTable, PanelKeysNeedTheActiveWindowButLayoutKeysStillGoThroughTheMenu) {
  // The second argument is false here, unlike in the tables above, where Alt+1 and Alt+4 resolve
  // to FocusPanel.
  EXPECT_EQ(resolveFrameKey(chord('2', "a"), false).command, C::None);
  EXPECT_EQ(resolveFrameKey(chord('T', "a"), false).command, C::None);
  const FrameKeyAction layout = resolveFrameKey(chord('3', "cs"), false);
  EXPECT_EQ(layout.command, C::LayoutMenuCommand);
  // The layout index becomes an offset from the first layout's menu id: Ctrl+Shift+3 gives index
  // 2. With true as second argument, the same kind of chord gives SwitchLayout with the bare
  // index, as Ctrl+Shift+7 gives 6.
  EXPECT_EQ(layout.arg, kIdLayoutFirst + 2);
  // Tab moves between panels wherever the focus is inside the window.
  EXPECT_EQ(resolveFrameKey(chord(WXK_TAB), false).command, C::NextPanel);
}

// For these commands the modifiers do not select another command but are copied into the action,
// so Shift+F8 is DeleteIn with shift set and plain F7 has all three clear.
TEST(KeyTable, DestinationKeysCarryTheirModifier) {
  const FrameKeyAction shifted = resolveFrameKey(chord(WXK_F8, "s"), true);
  EXPECT_EQ(shifted.command, C::DeleteIn);
  EXPECT_TRUE(shifted.shift);
  EXPECT_FALSE(shifted.ctrl || shifted.alt);
  const FrameKeyAction plain = resolveFrameKey(chord(WXK_F7), true);
  EXPECT_EQ(plain.command, C::MakeDirectoryIn);
  EXPECT_FALSE(plain.shift || plain.ctrl || plain.alt);
  EXPECT_EQ(resolveFrameKey(chord(WXK_F11, "a"), true).command, C::PermissionsIn);
}

TEST(KeyTable, LocatorStartsOnPrintableKeysOnly) {
  EXPECT_TRUE(startsLocator(chord('A', "", 'a')));
  EXPECT_TRUE(startsLocator(chord('/', "", '/')));
  // The character is still 'a' in this and the next check, so the modifier alone must rule the
  // chord out.
  EXPECT_FALSE(startsLocator(chord('A', "c", 'a')));
  EXPECT_FALSE(startsLocator(chord('A', "a", 'a')));
  EXPECT_FALSE(startsLocator(chord(WXK_SPACE, "", ' ')));
  // Space and keypad 0 carry printable characters, so the character alone cannot decide; F2 fails
  // for having none.
  EXPECT_FALSE(startsLocator(chord(WXK_NUMPAD0, "", '0')));
  EXPECT_FALSE(startsLocator(chord(WXK_F2)));
}

// Builds the event a key press would deliver. rawKeyval takes the GDK key value, which wxGTK
// reports as the raw key code; 0 means that none is known.
wxKeyEvent keyEvent(int code, wxUniChar unicode, unsigned rawKeyval, bool shift = false) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = code;
  event.m_uniChar = unicode;
  event.m_rawCode = rawKeyval;
  event.SetShiftDown(shift);
  return event;
}

TEST(KeyInput, TypedCharacterFollowsTheKeyboardLayout) {
  wxUniChar c;
  // Shift+7 on a German layout types a solidus; a US table would have made it an ampersand.
  ASSERT_TRUE(typedChar(keyEvent('7', '7', GDK_KEY_slash, true), c));
  EXPECT_EQ(c, wxUniChar('/'));
  // A Cyrillic letter arrives with the Latin key code of its key.
  ASSERT_TRUE(typedChar(keyEvent('F', 'F', GDK_KEY_Cyrillic_a), c));
  // The GDK value of a Cyrillic letter is not its Unicode code point, so it has to be converted; a
  // plain cast would not give U+0430.
  EXPECT_EQ(c, wxUniChar(0x0430));
  // Key presses the program makes itself carry no key value: letters follow Shift.
  ASSERT_TRUE(typedChar(keyEvent('Q', 'Q', 0), c));
  EXPECT_EQ(c, wxUniChar('q'));
  ASSERT_TRUE(typedChar(keyEvent('Q', 'Q', 0, true), c));
  EXPECT_EQ(c, wxUniChar('Q'));
  // Return and Delete carry the control codes 13 and 127 as their character, so a nonzero
  // character is not enough to count as typed.
  EXPECT_FALSE(typedChar(keyEvent(WXK_RETURN, WXK_RETURN, GDK_KEY_Return), c));
  EXPECT_FALSE(typedChar(keyEvent(WXK_F5, 0, GDK_KEY_F5), c));
  EXPECT_FALSE(typedChar(keyEvent(WXK_DELETE, WXK_DELETE, GDK_KEY_Delete), c));
}

TEST(KeyInput, PopupsTypeBlanksOnlyAfterTheFirstCharacter) {
  wxUniChar c;
  // The middle argument tells whether the popup already holds typed text. The same Space event is
  // refused with false and accepted with true, and keypad 0 below follows the same rule.
  EXPECT_FALSE(popupTypedChar(keyEvent(WXK_SPACE, ' ', GDK_KEY_space), false, c));
  EXPECT_TRUE(popupTypedChar(keyEvent(WXK_SPACE, ' ', GDK_KEY_space), true, c));
  EXPECT_EQ(c, wxUniChar(' '));
  EXPECT_FALSE(popupTypedChar(keyEvent(WXK_NUMPAD0, '0', GDK_KEY_KP_0), false, c));
  EXPECT_TRUE(popupTypedChar(keyEvent(WXK_NUMPAD0, '0', GDK_KEY_KP_0), true, c));
  EXPECT_EQ(c, wxUniChar('0'));
}

TEST(KeyInput, KeypadNavigationFoldsOntoTheMainKeys) {
  // The last two pairs map to themselves. Keypad + has to keep its own code because the key table
  // binds WXK_NUMPAD_ADD to SelectPopup even when no character comes with it.
  const std::pair<int, int> folds[] = {
      {WXK_NUMPAD_HOME, WXK_HOME},          {WXK_NUMPAD_PAGEDOWN, WXK_PAGEDOWN},
      {WXK_NUMPAD_DELETE, WXK_DELETE},      {WXK_NUMPAD_INSERT, WXK_INSERT},
      {WXK_NUMPAD_BEGIN, WXK_NUMPAD_BEGIN}, {WXK_NUMPAD_ADD, WXK_NUMPAD_ADD},
  };
  for (const auto& [from, to] : folds) {
    EXPECT_EQ(normalizedKeyCode(keyEvent(from, 0, 0)), to) << from;
  }
  EXPECT_TRUE(isModifierKey(WXK_SHIFT));
  // WXK_NONE, a press without a wxWidgets key code, is treated like a modifier.
  EXPECT_TRUE(isModifierKey(WXK_NONE));
  EXPECT_TRUE(isModifierKey(WXK_NUMLOCK));
  EXPECT_FALSE(isModifierKey('A'));
  EXPECT_FALSE(isModifierKey(WXK_TAB));
}

}  // namespace
}  // namespace tsl
