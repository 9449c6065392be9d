// What the panel area does for a file operation that is about to change the disk.
#include "panel/panel.h"
#include "panel/panel_manager.h"

namespace tsl {

void PanelManager::remeasureAffected(const std::vector<wxString>& paths) {
  // Every slot, shown or not: a hidden panel's measuring thread may sit inside them too.
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = slotPanel(slot)) panel->measuring().stopMeasuringUnder(paths);
  }
}

}  // namespace tsl
