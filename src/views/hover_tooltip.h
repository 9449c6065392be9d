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
  const std::vector<wxString>& textLines() const { return lines; }

 private:
  void onPaint(wxPaintEvent& event);

  wxString fullText;
  int maxWidth;
  std::vector<wxString> lines;
  int lineHeight = 0;
  wxFont font;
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

  bool isShown() const { return shown; }
  bool isPending() const { return pending; }
  // The wait a pending text was given before it shows, in milliseconds; 0 when none waits.
  int pendingDelayMs() const { return pending && timer.IsRunning() ? timer.GetInterval() : 0; }
  const wxString& visibleText() const { return shownText; }
  TooltipWindow* window() const { return popup; }

 private:
  wxWindow* owner;
  TooltipWindow* popup = nullptr;
  detail::TooltipTimer timer;
  wxString pendingText;
  wxString shownText;
  wxRect anchor;
  bool pending = false;
  bool shown = false;
};

}  // namespace tsl
