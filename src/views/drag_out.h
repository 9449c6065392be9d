// Dragging marked entries out of a listing, to another program or to another panel. Only
// local paths travel, as a file list; the receiver decides whether to copy or move.
#pragma once

#include "model/marked_set.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class wxDropSource;
class wxFileDataObject;
class wxKeyboardState;
class wxMouseEvent;
class wxWindow;

namespace tsl {

// Remembers a left press and tells when the pointer has moved far enough for it to become a
// drag. A view owns one.
struct DragTracker {
  // Keyboard state bits of the press.
  static constexpr std::uint8_t kCtrl = 1;
  static constexpr std::uint8_t kShift = 2;
  static constexpr std::uint8_t kAlt = 4;
  static constexpr std::uint8_t kMeta = 8;

  std::int32_t index = -1;  // row of the press; -1 while idle
  wxPoint pressPoint;       // client coordinates of the press
  std::uint8_t modifiers = 0;
  bool deferredClick = false;  // the press landed on a marked row: click at the release

  // Stores the press; returns deferred.
  bool arm(int row, wxPoint point, std::uint8_t modifierBits, bool deferred);
  void reset();
  bool armed() const { return index >= 0; }
  // Armed, a motion with the left button down, and at least 5 DIPs away on either axis.
  bool passedThreshold(const wxMouseEvent& event) const;
  // Armed and the left button is up: a release the view never saw.
  bool buttonReleased(const wxMouseEvent& event) const;

  static std::uint8_t modifierBits(const wxKeyboardState& state);
};

// The file list a drag of the marked set carries; null when the set has nothing, or holds an
// item without a local path (then nothing may be dragged at all).
std::unique_ptr<wxFileDataObject> makeDragData(const MarkedSet& marked);

// Runs the system's drag loop for the marked set with source as the drag's window; copy is
// the default effect and move is allowed. False when nothing could be dragged.
bool startDrag(wxWindow* source, const MarkedSet& marked);

// The listing whose drag is in progress (for the panels' drop targets); null otherwise.
wxWindow* dragSourceWindow();

namespace detail {
// Replaces the system drag loop, for tests that cannot drive a real one; an empty function
// restores it. The function receives the drop source that startDrag built.
void setDragLoopForTests(std::function<void(wxDropSource&)> loop);
}  // namespace detail

}  // namespace tsl
