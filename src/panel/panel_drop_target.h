// What a panel makes of a drop: whether the pointer offers a copy, a move or nothing, and what
// the user is told of a drop that cannot be taken. The window side lives with the panel;
// these decisions are plain functions so that every case can be checked without a drag.
#pragma once

#include "model/dropped_uris.h"

#include <wx/dnd.h>
#include <wx/arrstr.h>
#include <wx/string.h>

#include <string>
#include <vector>

namespace tsl {

// Where the drag over a panel comes from.
enum class DragOrigin {
  ThisPanel,   // a drag of this process out of the panel's own listing
  OtherPanel,  // a drag of this process out of another panel's listing
  Outside,     // another program, or a window of this process that is no panel
};

// The pointer's offer over a panel: never onto itself, never into a panel that takes no
// drops, nothing while an operation runs; from another panel a move while the move key is
// held, else a copy; from outside always a copy.
wxDragResult dropEffect(DragOrigin origin, bool panelAccepts, bool operationRunning, bool moveHeld);

// The message that refuses a drop of URIs that name no local file.
wxString nonLocalDropMessage(const std::vector<std::string>& refused);

class Panel;

// Drops on one panel's listing. Each drop is handed on through a queued call, so the command
// it starts runs once the system's drag loop has returned. GUI thread only; owned by the panel.
class PanelDrops {
 public:
  explicit PanelDrops(Panel& panel) : panel_(panel) {}

  // A new listing view gets its own drop target; content presentations take no drops.
  void install(wxWindow* viewWindow);
  // A listing over a source that takes new entries, with a directory for them.
  bool accepts() const;
  // Entries dragged from another panel: its marked set is copied or moved here. False when
  // this panel takes no drop from source.
  bool fromPanel(Panel* source, bool move);
  // Files dropped from another program: the existing ones are copied here. False when none
  // exists or the panel takes no drops.
  bool files(const wxArrayString& names);
  // A drop of URIs that name no local file: the user is told.
  void refuseNonLocal(std::vector<std::string> uris);

  // What the pointer last offered over the panel, and how often it was asked.
  wxDragResult lastEffect() const { return lastEffect_; }
  int queries() const { return queries_; }
  void noteEffect(wxDragResult effect) {
    lastEffect_ = effect;
    ++queries_;
  }

 private:
  Panel& panel_;
  wxDragResult lastEffect_ = wxDragNone;
  int queries_ = 0;
};

}  // namespace tsl
