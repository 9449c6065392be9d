// The base of the program's separate, non-modal windows (viewer, editor, diff, operation log,
// command output): one frame layout, one keyboard handler that asks the window's own hooks in a
// fixed order, the font-zoom keys of the window's font area, F1 help, F10 and Esc to close, the
// search keys, and a busy title that appears only when a search runs longer than 1.5 seconds.
#pragma once

#include "core/font_zoom.h"

#include <wx/frame.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <optional>

class wxKeyEvent;
class wxPanel;
class wxSysColourChangedEvent;

namespace tsl {

// The suffix the busy title appends, and how long a search runs before it shows.
inline constexpr const char* kSearchingSuffix = " \u2014 Searching\u2026";
inline constexpr int kBusyTitleDelayMs = 1500;

class PopupWindow : public wxFrame {
 public:
  PopupWindow(wxWindow* parent, const wxString& title, FontScope scope);
  ~PopupWindow() override;

  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;

  // The child that fills the frame; subclasses put their controls into its vertical sizer.
  wxPanel* contentPanel() const { return contentPanel_; }
  FontScope fontScope() const { return fontScope_; }

  // Titles carry file names: they show in the same form as the lists show names (control
  // characters as their pictures, bytes that are not UTF-8 as U+FFFD), never a raw line feed.
  void SetTitle(const wxString& title) override;

  // A search started (true) or ended (false): drives the busy title.
  void setSearching(bool on);
  bool isSearching() const { return searching_; }
  // Shows the current title followed by " — " and detail; an empty detail takes it back.
  void composeTitle(const wxString& detail);
  // Takes the font-size preferences and the window's zoom anew (after the Preferences dialog
  // changed a size).
  virtual void applyFontScale() {}
  // Runs focusContent once the events pending now (creation, showing, layout) are handled.
  void deferFocus();
  // Minimum and first client size, then centres the window. savedClientSize is in
  // device-independent pixels; a side not above 0 means none is remembered.
  void applyInitialSize(int lineHeight, const wxSize& savedClientSize);
  // The same, for a window that shows a text it has not measured: without a remembered size
  // it opens at readingClientSize, as the viewer does, not fifteen lines high.
  void applyReadingSize(int lineHeight, const wxSize& savedClientSize);
  // Three quarters of the parent's client width (at least 600 device-independent pixels) by as
  // much height as displayLimits gives, no wider than that either.
  wxSize readingClientSize();
  // Nine tenths of the work area of the display that shows the window's parent (the window
  // itself when it has none; the first display when none does); capped, no more than 1100 by
  // 820 device-independent pixels.
  wxRect displayLimits(bool capped);
  // Centres the window over its parent, or over that work area without one, its top left
  // corner kept on the display, as the toolkit's Centre does.
  void centreOverParent();

  // The keyboard handler, bound to the frame's char hook.
  void onCharHook(wxKeyEvent& event);

 protected:
  virtual void focusContent() = 0;
  virtual bool canSearch() const { return false; }
  virtual bool slashStartsSearch() const { return false; }
  virtual void openSearch() {}
  virtual void searchAgain(bool /*forward*/) {}
  virtual bool preHandleKey(wxKeyEvent& /*event*/) { return false; }
  virtual void onSystemColoursChanged();
  virtual bool handleKey(wxKeyEvent& /*event*/) { return false; }
  virtual bool handleEscape() { return false; }
  virtual bool handleOtherKey(wxKeyEvent& /*event*/) { return false; }

 private:
  // The work area displayLimits and centreOverParent measure by. Asking the display costs the
  // GUI thread round trips to the X server (a dozen in one opening, tens of milliseconds on a
  // loaded machine), so it is asked once for every turn of the event loop that sizes the
  // window; by the next turn the window may have moved to another display.
  wxRect workArea();
  void onBusyTimer(wxTimerEvent& event);
  void onSysColourChanged(wxSysColourChangedEvent& event);

  wxPanel* contentPanel_ = nullptr;
  std::optional<wxRect> workArea_;
  FontScope fontScope_;
  wxTimer busyTimer_;
  wxString titleBeforeSearch_;
  bool searching_ = false;
  bool busySuffixShown_ = false;
  wxString baseTitle_;
  wxString composedTitle_;
};

}  // namespace tsl
