// The main window's keyboard popups over a panel: the directory history (Alt+Down, Alt+Up),
// the locator that a typed character opens, and select or unselect by mask ("+", "-"). At
// most one of each is open; while one is, it sees every key of the window first.
//
// Lifetime and threading: owned by the main window and used on the GUI thread only. A popup
// is a child of its panel; its ending clears its pointer here before anything else, and the
// popup itself is destroyed once the loop is idle, so a key never reaches one that is gone.
#pragma once

#include "ui/popup_keys.h"

#include <wx/string.h>

class wxKeyEvent;
class wxTopLevelWindow;
class wxWindow;

namespace tsl {

class HistoryPopup;
class LocatorPopup;
class Panel;
class SelectPopup;
struct KeyChord;

class KeyboardPopups {
 public:
  // window: the main window, whose keys the popups see and which gives the keyboard back to
  // the panel when a popup ends while it is active.
  explicit KeyboardPopups(wxTopLevelWindow& window) : window_(window) {}
  KeyboardPopups(const KeyboardPopups&) = delete;
  KeyboardPopups& operator=(const KeyboardPopups&) = delete;

  // Offers a key of the window to the open popups, the locator first; true when one used it
  // up. A popup that the key dismissed is gone, and the key goes on (false).
  bool routeKey(wxKeyEvent& event);

  // The panel's history with the entry next to its place highlighted, or the next or previous
  // entry of the one already open; false without a history of two entries to choose from.
  bool openHistory(Panel* panel, bool forward);
  // The locator, with the character typed as its first query, when no locator is open and the
  // key starts one on a panel that locates its entries; false otherwise.
  bool locateByKey(Panel* panel, const KeyChord& key);
  void openLocator(Panel* panel, wxUniChar character);
  void openSelect(Panel* panel, bool select);

  bool anyOpen() const { return historyPopup_ || locatorPopup_ || selectPopup_; }
  HistoryPopup* historyPopup() const { return historyPopup_; }
  LocatorPopup* locatorPopup() const { return locatorPopup_; }
  SelectPopup* selectPopup() const { return selectPopup_; }
  // The window is going, and its panels with the popups: no key reaches them any more.
  void forget();

 private:
  bool routeHistoryKey(wxKeyEvent& event);
  // Destroys the popup once the loop is idle and gives the keyboard back to the panel.
  void finish(wxWindow* popup, Panel* panel);

  wxTopLevelWindow& window_;
  HistoryPopup* historyPopup_ = nullptr;
  LocatorPopup* locatorPopup_ = nullptr;
  SelectPopup* selectPopup_ = nullptr;
  PopupKeyRouter keys_;
};

}  // namespace tsl
