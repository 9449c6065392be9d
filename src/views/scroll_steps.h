// The arithmetic every scrolled view shares: where a scroll-bar event asks to go, and how many
// whole wheel notches a wheel event completes.
#pragma once

class wxMouseEvent;
class wxScrollWinEvent;

namespace tsl {

// The position a scroll-bar event asks for, from the current position now: a line or a page
// either way, 0 or end for the two ends, else the thumb's own position. Not clamped.
int scrollTarget(const wxScrollWinEvent& event, int now, int line, int page, int end);

// The whole notches a wheel event completes, rotation carried over in remainder; positive
// away from the user. The event's wheel delta must not be 0.
int wheelSteps(const wxMouseEvent& event, int& remainder);

}  // namespace tsl
