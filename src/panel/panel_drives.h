// The drive list in a panel: the mounted drives with their usage, the computers of the network
// and the shares of one computer. Its place lives while the panel shows it; this finds it, or
// makes one to be shown, for the panel and its callers. GUI thread only; owned by the panel,
// whose places it reaches only through Hooks.
#pragma once

#include <functional>
#include <memory>

namespace tsl {

class DriveListModel;
class DriveListPlace;
class FileSystemModel;
class Place;
class PlaceHost;

class PanelDrives {
 public:
  struct Hooks {
    // The model shown; null before the first.
    std::function<FileSystemModel*()> model;
    // The place shown, and one made before its model is shown; null for none.
    std::function<Place*()> shownPlace;
    std::function<Place*()> comingPlace;
    // place is about to be shown: it is the one coming, in place of any made before.
    std::function<void(std::unique_ptr<Place> place)> stage;
    // What the places made ask of the panel.
    std::function<PlaceHost&()> host;
    // Runs step with the panel in the list presentation, in which the drive list shows; the
    // header takes the panel's colours afterwards.
    std::function<void(const std::function<void()>& step)> inList;
  };
  explicit PanelDrives(Hooks hooks) : hooks_(std::move(hooks)) {}

  // The model when the panel shows the drive list or a computer's shares; null otherwise.
  DriveListModel* model() const;
  // The drive list command: the list presentation with a fresh drive list.
  void show();
  // The drive list shown; null when another place is.
  DriveListPlace* shown() const;
  // The drive list shown, else one made to be shown.
  DriveListPlace& place();
  // The drive scan, the network scan and the share listing are still waiting.
  bool isScanningDrives() const;
  bool isScanningNetwork() const;
  bool isListingShares() const;

 private:
  Hooks hooks_;
};

}  // namespace tsl
