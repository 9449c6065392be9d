/*
 * Looks the drive list up through the hooks on each call and keeps no pointer between calls. The
 * queries read only the place already shown and answer null or false without one, while place()
 * may also stage a new one.
 */
#include "panel/panel_drives.h"

#include "model/file_system_model.h"
#include "panel/drive_list_place.h"

#include <utility>

namespace tsl {

DriveListModel* PanelDrives::model() const {
  const FileSystemModel* shown = hooks_.model();
  return shown ? shown->driveList() : nullptr;
}

DriveListPlace* PanelDrives::shown() const {
  const Place* place = hooks_.shownPlace();
  return place ? place->driveList() : nullptr;
}

DriveListPlace& PanelDrives::place() {
  if (DriveListPlace* drives = shown()) return *drives;
  // A drive list already coming is reused, so asking again before it is shown stages no second
  // one.
  const Place* made = hooks_.comingPlace();
  DriveListPlace* coming = made ? made->driveList() : nullptr;
  if (!coming) {
    auto fresh = std::make_unique<DriveListPlace>(hooks_.host());
    // Taken before the move, which leaves fresh null.
    coming = fresh.get();
    hooks_.stage(std::move(fresh));
  }
  return *coming;
}

void PanelDrives::show() {
  hooks_.inList([this] { place().showFresh(); });
}

bool PanelDrives::isScanningDrives() const {
  const DriveListPlace* drives = shown();
  return drives && drives->isScanningDrives();
}

bool PanelDrives::isScanningNetwork() const {
  const DriveListPlace* drives = shown();
  return drives && drives->isScanningNetwork();
}

bool PanelDrives::isListingShares() const {
  const DriveListPlace* drives = shown();
  return drives && drives->isListingShares();
}

}  // namespace tsl
