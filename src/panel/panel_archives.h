// Archives in a panel: opening one (its first rows show at once and the listing grows while
// the rest is read, the shown place staying until they arrive), entering the members that are
// archives themselves, leaving for where it was opened from, and what commands ask of the one
// shown. The archive places do the work; this finds them for the panel's callers. GUI thread
// only; owned by the panel, whose places it reaches only through Hooks.
#pragma once

#include "archive/archive_location.h"
#include "panel/panel_job_slot.h"

#include <wx/hashmap.h>
#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class wxEvtHandler;

namespace tsl {

class ArchiveFileSystemModel;
class ArchiveOpenJob;
class ArchivePlace;
class FileSystemModel;
class Place;
class PlaceHost;
struct ArchiveItem;

class PanelArchives {
 public:
  struct Hooks {
    // The model shown; null before the first.
    std::function<FileSystemModel*()> model;
    // The archive place shown, and the one being opened before it is shown; null for none.
    std::function<ArchivePlace*()> shown;
    std::function<ArchivePlace*()> coming;
    // place is being opened: it is the one coming, in place of any made before.
    std::function<void(std::unique_ptr<Place> place)> stage;
    // What the places opened ask of the panel.
    std::function<PlaceHost&()> host;
  };
  // owner receives the deliveries of the jobs that read archives; it must outlive this.
  PanelArchives(wxEvtHandler* owner, Hooks hooks);
  ~PanelArchives();
  PanelArchives(const PanelArchives&) = delete;
  PanelArchives& operator=(const PanelArchives&) = delete;

  // Opens location on a worker; until its first rows arrive the panel keeps showing what it
  // showed.
  void enter(const ArchiveLocation& location);
  // Back to where the shown archive was opened from: the enclosing archive or the folder that
  // holds it, the cursor on what was left.
  void leave();
  // Enters the archive member in row when it is itself an archive; false otherwise.
  bool enterMember(std::size_t row);
  // An archive is being read: nothing shown of it yet, or its rows still arriving.
  bool isOpening() const;
  bool isStaged() const;
  // The model when the panel shows an archive; null otherwise.
  ArchiveFileSystemModel* model() const;
  // Where an opening was stopped, in percent; -1 when it was not.
  int stoppedAt() const;

  // --- what the copy commands ask of the shown archive; for other sources every member may
  // be walked and there are none.
  // Every member at or below directory.
  std::vector<ArchiveItem> membersUnder(const wxString& directory) const;
  // The further names of a file -> the member holding the data.
  using StringMap = std::unordered_map<wxString, wxString, wxStringHash, wxStringEqual>;
  StringMap stringMap() const;

  // The jobs that read archives: kept here rather than by a place, so that a job given up
  // outlives the place that started it.
  PanelJobSlot<ArchiveOpenJob>& jobs() { return jobs_; }

 private:
  Hooks hooks_;
  PanelJobSlot<ArchiveOpenJob> jobs_;
};

}  // namespace tsl
