// The full text of a name a listing shows shortened, in a small popup below the entry after
// the pointer rested on it for half a second. The view decides what is under the pointer and
// whether it is shortened; the tooltip only waits, places and paints. GUI thread only.
#pragma once

#include <wx/popupwin.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

namespace tsl {

inline constexpr int kTooltipDelayMs = 500;

class TooltipWindow : public wxPopupWindow {
 public:
  explicit TooltipWindow(wxWindow* parent);

  // Splits the text into lines no wider than maxWidth (separators in the second half of a
  // line are preferred break points) and sizes the popup to them.
  void setText(const wxString& text, int maxWidth);
  const std::vector<wxString>& textLines() const { return lines_; }

 private:
  void onPaint(wxPaintEvent& event);

  wxString fullText_;
  int maxWidth_;
  std::vector<wxString> lines_;
  int lineHeight_ = 0;
  wxFont font_;
};

namespace detail {
// A one-shot timer that calls a function instead of sending an event to a window.
class TooltipTimer : public wxTimer {
 public:
  TooltipTimer() : wxTimer() {}
  void Notify() override {
    if (action) action();
  }
  std::function<void()> action;
};
}  // namespace detail

class HoverTooltip {
 public:
  explicit HoverTooltip(wxWindow* owner);
  ~HoverTooltip();
  HoverTooltip(const HoverTooltip&) = delete;
  HoverTooltip& operator=(const HoverTooltip&) = delete;

  // Shows text below anchor (screen coordinates) after the delay, unless it is already shown
  // or waiting; another text hides the current popup first.
  void arm(const wxString& text, const wxRect& anchor);
  void hide();
  // The timer's step: places and shows the waiting text.
  void showNow();

  bool isShown() const { return shown_; }
  bool isPending() const { return pending_; }
  // The wait a pending text was given before it shows, in milliseconds; 0 when none waits.
  int pendingDelayMs() const { return pending_ && timer_.IsRunning() ? timer_.GetInterval() : 0; }
  const wxString& visibleText() const { return shownText_; }
  TooltipWindow* window() const { return popup_; }

 private:
  wxWindow* owner_;
  TooltipWindow* popup_ = nullptr;
  detail::TooltipTimer timer_;
  wxString pendingText_;
  wxString shownText_;
  wxRect anchor_;
  bool pending_ = false;
  bool shown_ = false;
};

}  // namespace tsl
