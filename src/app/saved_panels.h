// The panels of a saved session as the main window restores them: the layout, the active
// place and which snapshot each place of the layout is given. Start-up reads it twice: once
// early, to list the active panel's folder ahead while the window is built, and once to
// restore the panels; both readings come from here, so they cannot disagree.
#pragma once

#include "panel/layout.h"

#include <nlohmann/json.hpp>
#include <wx/string.h>

#include <utility>
#include <vector>

namespace tsl {

class SessionStore;

struct SavedPanels {
  // "panels": the snapshot objects in layout order. Empty means the session restores no
  // panels at all, and the other members keep their defaults.
  std::vector<nlohmann::json> snapshots;
  // "panelSlots": a snapshot for each slot a panel stood in, in the document's order.
  std::vector<std::pair<int, nlohmann::json>> slotSnapshots;
  LayoutKind layout = kLayoutTwoLeftRight;
  // As saved: it may lie outside the layout.
  int active = 0;

  // The place of the active panel once restored: the saved one when the layout has it, else
  // the first.
  int activeIndex() const;
  // The snapshot the panel at this place of the layout is given: its own in "panels", else
  // its slot's; null when there is neither.
  const nlohmann::json* snapshotAt(int index) const;
  const nlohmann::json* activeSnapshot() const { return snapshotAt(activeIndex()); }
};

// Reads the panel keys of the session document. With a store, a key that fails to read is
// logged and noted on it (see readSessionKey); without one it is passed over quietly. When no
// panel snapshot is saved, nothing else is read.
SavedPanels readSavedPanels(const nlohmann::json& document, SessionStore* store);

// The snapshot's place; empty when it has none.
wxString snapshotPath(const nlohmann::json& snapshot);

// The folder the active panel shows first: its snapshot's place, else the home directory.
wxString firstDirectoryOf(const nlohmann::json& document);

}  // namespace tsl
