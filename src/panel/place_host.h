// What a place shown in a panel may ask of the panel that shows it. A place owns its own state
// and jobs; everything the panel keeps for every place (the model slot, the view, the header,
// the history, the read of a location) it reaches only through these calls.
#pragma once

#include "ui/presentation.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

class wxWindow;
class wxEvtHandler;

namespace tsl {

class ArchiveLocation;
class ArchiveOpenJob;
class DriveListPlace;
class FileSystemModel;
class ListingView;
template <typename Job>
class PanelJobSlot;

class PlaceHost {
 public:
  using LoadFailed = std::function<void()>;

  // The window dialogs of the place stand over.
  virtual wxWindow* placeWindow() = 0;
  // Where the place's jobs deliver; deliveries stop with the job that makes them.
  virtual wxEvtHandler* placeJobOwner() = 0;
  // Runs once the window is idle again.
  virtual void placeCallAfter(std::function<void()> call) = 0;

  // The model shown, and the listing that shows it (null in another presentation).
  virtual FileSystemModel* placeModel() const = 0;
  virtual ListingView* placeListing() const = 0;
  // The panel shows model, of a source of kind, in place of the one shown.
  virtual void showPlaceModel(SourceKind kind, std::unique_ptr<FileSystemModel> model) = 0;
  // The shown place's next model (of kind) takes the place of its last without a reset: a
  // read under way goes on. Gives back the model replaced, for the caller to drop once the
  // view has let go of it.
  virtual std::unique_ptr<FileSystemModel> swapPlaceModel(
      SourceKind kind, std::unique_ptr<FileSystemModel> model) = 0;
  // The model of the place being opened arrived: it takes the shown one's place without a
  // reset, and the opened place becomes the shown one. A shown place that stays below the
  // opened one is kept, with its model, to come back to. Gives back the model replaced, for
  // the caller to drop once the view has let go of it.
  virtual std::unique_ptr<FileSystemModel> enterPlaceModel(
      SourceKind kind, std::unique_ptr<FileSystemModel> model) = 0;
  // Shows the nearest place below again, as it was left; false when there is none. The place
  // that asks is gone when this returns true.
  virtual bool showPlaceBelow() = 0;
  // The panel shows a fresh place of kind, as the source of kind shows one with no location.
  virtual void showFreshPlace(SourceKind kind) = 0;
  // Opens an archive in the panel; the shown place stays until its first rows arrive.
  virtual void openArchive(const ArchiveLocation& location) = 0;
  // The drive list command: the list presentation with a fresh drive list.
  virtual void showDriveList() = 0;
  // The drive list shown, else one made to be shown.
  virtual DriveListPlace& driveListPlace() = 0;
  // The jobs that read archives: the panel keeps them, so that one given up outlives its place.
  virtual PanelJobSlot<ArchiveOpenJob>& archiveJobs() = 0;
  // Reads a location of the shown source, the cursor on cursorName.
  virtual bool showPlaceLocation(const wxString& path, const wxString& cursorName) = 0;
  // Gives up a read of a location under way; false when there was none.
  virtual bool stopPlaceRead() = 0;
  // The place now shown differs: the header names it, the watcher lets go of the disk.
  virtual void placeChanged() = 0;
  // The parts of that, for a place that changes by steps.
  virtual void placeHeaderChanged() = 0;
  virtual void alignPlaceHeader() = 0;
  virtual void placeWatchChanged() = 0;
  // A notice above the listing; empty hides it.
  virtual void placeNotice(const wxString& text) = 0;
  // A line for the status row.
  virtual void placeStatus(const wxString& text) = 0;
  // The listing presentation, the one in which the place scans.
  virtual bool placeListed() const = 0;

  // The local directory shown or being left, and the one kept to come back to.
  virtual wxString placeDirectory() const = 0;
  virtual void keepLocalDirectory() = 0;
  virtual void keepLocalDirectory(const wxString& directory) = 0;
  virtual const wxString& keptLocalDirectory() const = 0;
  // Shows a saved local directory again; one that is gone falls back to its nearest existing
  // ancestor, then to the home directory.
  virtual void restoreDirectory(const wxString& path) = 0;
  // Reads a local directory and shows it once listed; onFailed when it cannot be listed.
  virtual void openDirectory(const wxString& path, const wxString& cursorName,
                             LoadFailed onFailed) = 0;
  virtual void reportPlaceOpenFailure(const wxString& path, const wxString& shownName) = 0;

  // The shared history: what it holds, whether the place records itself in it, and a step
  // taken without recording.
  virtual const std::vector<wxString>& placeHistory() const = 0;
  virtual bool recordsHistory() const = 0;
  virtual void withoutHistory(const std::function<void()>& step) = 0;

 protected:
  ~PlaceHost() = default;
};

}  // namespace tsl
