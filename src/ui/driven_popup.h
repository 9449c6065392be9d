// The base of the keyboard popups: a borderless window floating over its owner that never takes
// the keyboard focus. The owner keeps the focus and forwards its keys to the popup's
// operations; the popup itself answers only to those calls and to the mouse, and ends itself
// (through dismiss) when the user turns elsewhere.
//
// Every subclass ends exactly once: its finishing operation sets a finished flag, hides the
// popup with hidePopup and calls the owner's result callback. The owner forgets its pointer in
// that callback and destroys the popup through a queued call, never from inside the callback.
#pragma once

#include <wx/eventfilter.h>
#include <wx/popupwin.h>

namespace tsl {

class DrivenPopup : public wxPopupWindow {
 public:
  // Created hidden, as a child of parent.
  explicit DrivenPopup(wxWindow* parent);
  ~DrivenPopup() override;

  DrivenPopup(const DrivenPopup&) = delete;
  DrivenPopup& operator=(const DrivenPopup&) = delete;

  // Ends the popup with its nothing-chosen result.
  virtual void dismiss() = 0;

  // Whether the dismissal watch is installed (between showPopup and hidePopup).
  bool isWatching() const { return watching_; }

 protected:
  // Remembers the focused window, shows the popup and starts watching for the user turning
  // elsewhere. Subclasses call it at the end of placing themselves.
  void showPopup();
  // Stops watching and hides the popup. Subclasses call it when they finish.
  void hidePopup();

 private:
  // Sees every event of the application while the popup is shown and queues a dismissal for
  // those that mean the user turned elsewhere. It never stops an event.
  class Watcher : public wxEventFilter {
   public:
    explicit Watcher(DrivenPopup* popup) : popup_(popup) {}
    ~Watcher() override = default;
    int FilterEvent(wxEvent& event) override;

   private:
    DrivenPopup* popup_;
  };

  bool dismissesPopup(const wxEvent& event) const;
  bool isInside(const wxWindow* window) const;
  void queueDismissal();

  Watcher watcher_;
  bool watching_ = false;
  bool dismissPending_ = false;
  wxWindow* topLevel_ = nullptr;
  // Compared with focus events only; never dereferenced, so it may outlive its window.
  wxWindow* focusAtShow_ = nullptr;
};

// The work area (the screen less the panels of the desktop) of the display that holds point,
// or of the first display when none does.
wxRect workAreaAt(const wxPoint& point);

// The top-left corner of a popup of the given size whose bottom-right corner sits margin pixels
// inside the anchor's, moved into the work area; the right and bottom limits win when the
// popup is larger than the area.
wxPoint cornerInsideAnchor(const wxRect& anchor, const wxSize& popup, int margin,
                           const wxRect& area);

}  // namespace tsl
