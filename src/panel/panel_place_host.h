// The panel as the places it shows see it: only the calls a place needs, each handed on to the
// panel. Private to the panel's own files.
#pragma once

#include "panel/panel.h"
#include "panel/place_host.h"
#include "views/listing_view.h"

#include <utility>

namespace tsl {

// Gives a place its way into the panel: each call passes straight on to the panel's private
// members, which a nested class may reach, and the object holds only a reference to its panel.
// Panel::placeHost() makes it on first use and hands out the same one afterwards. Calls that
// change the model come in two kinds: showPlaceModel() also brings the view up to date, while
// swapPlaceModel() and enterPlaceModel() leave the listing view to the caller.
class Panel::Host final : public PlaceHost {
 public:
  explicit Host(Panel& panel) : panel_(panel) {}

  wxWindow* placeWindow() override { return &panel_; }
  wxEvtHandler* placeJobOwner() override { return &panel_; }
  // Runs from the event loop, after the handler now at work has returned.
  void placeCallAfter(std::function<void()> call) override { panel_.CallAfter(std::move(call)); }

  FileSystemModel* placeModel() const override { return panel_.model_.get(); }
  ListingView* placeListing() const override { return panel_.listing_; }
  // Resets more than the model: a pending read is cancelled and the places kept below are dropped
  // before the new model goes in.
  void showPlaceModel(SourceKind kind, std::unique_ptr<FileSystemModel> model) override {
    panel_.installSource(kind, std::move(model));
  }
  // The view is not told of the change, so the caller keeps the returned model alive until the
  // listing has let go of it.
  std::unique_ptr<FileSystemModel> swapPlaceModel(SourceKind kind,
                                                  std::unique_ptr<FileSystemModel> model) override {
    return panel_.swapModel(kind, std::move(model), false);
  }
  // Returns null when the source left stays below archives: its model, place and cursor name then
  // go onto placesBelow_ for showPlaceBelow(). Otherwise the old model comes back, as from
  // swapPlaceModel().
  std::unique_ptr<FileSystemModel> enterPlaceModel(
      SourceKind kind, std::unique_ptr<FileSystemModel> model) override {
    return panel_.swapModel(kind, std::move(model), true);
  }
  // False when nothing lies below. On true the place that asked may already be gone, so it must
  // not touch its own members afterwards.
  bool showPlaceBelow() override { return panel_.comeBackBelow(); }
  void showFreshPlace(SourceKind kind) override { panel_.switchSource(kind); }
  void openArchive(const ArchiveLocation& location) override { panel_.archives_.enter(location); }
  void showDriveList() override { panel_.drives_.show(); }
  DriveListPlace& driveListPlace() override { return panel_.drives_.place(); }
  PanelJobSlot<ArchiveOpenJob>& archiveJobs() override { return panel_.archives_.jobs(); }
  // For a source that does not load in place, true means only that a read was begun; its rows may
  // still be on their way.
  bool showPlaceLocation(const wxString& path, const wxString& cursorName) override {
    return panel_.loadLocation(path, cursorName);
  }
  bool stopPlaceRead() override { return panel_.cancelPendingRead(); }
  void placeChanged() override {
    panel_.chrome_.updateHeader();
    panel_.chrome_.alignHeaderToScrollBar();
    panel_.diskFollower_.updateDirWatch(false);
  }
  void placeHeaderChanged() override { panel_.chrome_.updateHeader(); }
  void alignPlaceHeader() override { panel_.chrome_.alignHeaderToScrollBar(); }
  void placeWatchChanged() override { panel_.diskFollower_.updateDirWatch(); }
  void placeNotice(const wxString& text) override { panel_.chrome_.showNotice(text); }
  void placeStatus(const wxString& text) override { panel_.chrome_.showStatus(text); }
  bool placeListed() const override {
    return panel_.presentation_ == Presentation::List ||
           panel_.presentation_ == Presentation::Icons;
  }

  wxString placeDirectory() const override { return panel_.queries().currentDirectory(); }
  void keepLocalDirectory() override { panel_.rememberLocalDirectory(); }
  // Stores just the path, even an empty one. The overload without an argument skips an empty
  // directory and also forgets attributes, measured sizes and the remembered cursor name.
  void keepLocalDirectory(const wxString& directory) override {
    panel_.lastLocalDirectory_ = directory;
  }
  const wxString& keptLocalDirectory() const override { return panel_.lastLocalDirectory_; }
  void restoreDirectory(const wxString& path) override { panel_.restoreLocalPath(path); }
  void openDirectory(const wxString& path, const wxString& cursorName,
                     LoadFailed onFailed) override {
    panel_.navigateTo(path, cursorName, std::move(onFailed));
  }
  void reportPlaceOpenFailure(const wxString& path, const wxString& shownName) override {
    panel_.reportOpenFailure(path, shownName);
  }

  const std::vector<wxString>& placeHistory() const override { return panel_.history_.entries(); }
  bool recordsHistory() const override { return !panel_.history_.quiet; }
  // Putting the former value back, not false, lets calls nest: an inner one leaves the outer one
  // quiet. A load copies the flag as it begins, so a listing that arrives after the step has ended
  // still goes unrecorded.
  void withoutHistory(const std::function<void()>& step) override {
    const bool quiet = panel_.history_.quiet;
    panel_.history_.quiet = true;
    step();
    panel_.history_.quiet = quiet;
  }

 private:
  Panel& panel_;
};

}  // namespace tsl
