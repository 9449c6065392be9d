// What every scrolled view shares: where a scroll-bar event asks to go, how many whole wheel
// notches a wheel event completes, and where the scroll bars sit.
#pragma once

class wxMouseEvent;
class wxScrollWinEvent;
class wxWindow;

namespace tsl {

// The position a scroll-bar event asks for, from the current position now: a line or a page
// either way, 0 or end for the two ends, else the thumb's own position. Not clamped.
int scrollTarget(const wxScrollWinEvent& event, int now, int line, int page, int end);

// The whole notches a wheel event completes, rotation carried over in remainder; positive
// away from the user. The event's wheel delta must not be 0.
int wheelSteps(const wxMouseEvent& event, int& remainder);

// What a window's vertical scroll bar was last given: its first row, the rows a page holds and
// the row count. The bar animates a page step over a few frames after a click on its trough, the
// first too small to move a row; giving it the rows it already shows then (a resize that keeps
// the page, as the toolkit's layout passes send) takes the step back and stops it, and the click
// scrolls nothing. The rows go to the bar only when they change.
class VerticalBarRows {
 public:
  void show(wxWindow* window, int first, int page, int count);

 private:
  int first_ = -1;
  int page_ = -1;
  int count_ = -1;
};

// Gives the window's scroll bars room of their own beside the contents. The toolkit's overlay
// bars fade in over the contents after every scroll and out again a second later, and each
// step of the fade repaints the whole window: a jump to the end of a long list cost some sixty
// full repaints where it now costs one. Call once, after the window is created.
void keepScrollBarsBesideContents(wxWindow* window);

// Keeps the window's horizontal scroll bar on screen (held), or lets the toolkit show it only
// while the contents are wider than the window. The toolkit lays a window out without its bars
// first and gives them their room again a moment later, at every change of a scroll position
// too; a view whose rows depend on that room scrolls each time, which lays it out again. A
// held bar takes its room once.
void holdHorizontalScrollBar(wxWindow* window, bool held);

}  // namespace tsl
