// What sets one kind of source apart in a panel: how a panel turns to it, the place it opens
// for one panel, how its locations load and are remembered, where the parent row and Root
// lead, whether its location is watched, which commands apply to it and what the session
// keeps of it. The panel asks its source these questions instead of comparing kinds, so a new
// kind of source is one more class here (with its place) and one more line in panelSource.
#pragma once

#include "ui/presentation.h"

#include <wx/string.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tsl {

class FileSystemModel;
class Place;
class PlaceHost;

// A location to load and the name to put the cursor on once it is listed.
struct SourceLocation {
  wxString path;
  wxString cursorName;
};

// Every answer is a fact of the kind, never of one panel: one object serves every panel that
// shows such a source, and nothing here keeps state. What one panel keeps lives in the place.
class PanelSource {
 public:
  virtual ~PanelSource() = default;
  virtual SourceKind kind() const = 0;

  // --- becoming the panel's source
  // What a panel shows when it is switched to this kind with no location of its own.
  virtual void showFresh(PlaceHost& host) const;
  // The place one panel keeps while it shows this source.
  virtual std::unique_ptr<Place> openPlace(PlaceHost& host) const;
  // The place was opened by this source, so a panel turning to it may keep the place.
  bool opened(const Place& place) const;
  // The source brings a listing view of its own kind, so no other listing view fits it, and
  // choosing the list or icons there leaves it.
  virtual bool hasOwnListingView() const { return false; }
  // A place of its own although its model has no path: a read that fails leaves the panel on
  // it instead of sending it home.
  virtual bool placeWithoutPath() const { return false; }

  // --- loading and remembering locations
  // Its model lists a location from what it already holds, at once on the GUI thread, so a
  // location loads without a read of its own.
  virtual bool loadsInPlace() const { return false; }
  // A listing read ahead for a location of this source may stand in for reading it again.
  virtual bool takesListedAhead() const { return false; }
  // Every location loaded goes into the directory history.
  virtual bool recordsLoads() const { return false; }
  // What the panel shows may be recorded in the directory history when a command asks.
  virtual bool recordsShownLocation() const { return recordsLoads(); }
  // The shown location is watched for changes and listed again in the background, also on
  // refresh and after a command created an entry in it.
  virtual bool followsChanges() const { return false; }
  // The directory whose free space the header shows; empty for none.
  virtual wxString freeSpacePath(const FileSystemModel& model) const;

  // --- moving
  // Enter on a row does something (the bell rings otherwise).
  virtual bool activatesRows() const { return true; }
  // Where the parent row leads; none leaves the place's level (Place::leaveLevel) or, when it
  // has none, rings the bell.
  virtual std::optional<SourceLocation> parentLocation(const FileSystemModel& model) const;
  // The location to load when the user enters the directory row.
  virtual wxString enteredLocation(const FileSystemModel& model, std::size_t row) const;
  // A directory of this source that cannot be entered is reported to the user.
  virtual bool reportsOpenFailures() const { return false; }
  // Where Root leads in a listing; none when it leads nowhere or the panel already is there.
  virtual std::optional<SourceLocation> rootLocation(const FileSystemModel& model) const;

  // --- files
  // Enter, Shift+Enter and the viewer take files under the cursor.
  virtual bool opensFiles() const { return false; }
  // Its files are files on this machine's disks: programs of the desktop open and edit them,
  // links and renames reach them, their directories can be measured, and one may be an
  // archive that opens in the panel.
  virtual bool filesOnDisk() const { return false; }
  // Its files open only inside the program: no program of the desktop can take them.
  bool opensFilesOnlyInside() const { return opensFiles() && !filesOnDisk(); }
  // Its rows are the entries of the one directory of this machine's disks that the model
  // stands at: tabs name it, a tree beside follows it, a path offered for it loads there.
  virtual bool listsDirectory() const { return false; }
  // Its rows are hits found in many directories, each shown in its own directory on request.
  virtual bool listsHits() const { return false; }
  // New entries may be dropped into its listing, where its model takes them at all.
  virtual bool acceptsDrops() const { return true; }
  // An archive opened from one of its rows comes back to it, as it was left, when left.
  virtual bool staysBelowArchives() const { return false; }

  // --- the locator
  // A printable key in a listing opens the locator popup.
  virtual bool locates() const { return false; }
  // A choice inside the shown location moves only the cursor instead of loading it again.
  virtual bool locatesInShownListing() const { return false; }

  // --- commands
  // The selection commands (select popup, invert) work on its rows.
  virtual bool marksRows() const { return true; }
  // Find Files and Search in Files start from its location.
  virtual bool searchesFiles() const { return false; }
  // The panel can be the other side of a copy or a comparison.
  virtual bool pairsAcrossPanels() const { return false; }
  // Two panels whose sources both answer false pair only when the command allows it.
  virtual bool pairsWithItsOwnKind() const { return true; }
  // What the marked set says its items come from (a MarkedSet kind); -1 keeps the listing's.
  virtual int markedSetKind() const { return -1; }
  // The directory on disk that commands take as "here" (a new folder, a terminal, a copy);
  // empty for a source that stands nowhere on disk. The panel answers for archives itself.
  virtual wxString currentDirectory(const FileSystemModel& model) const;

  // --- the session
  // The kind the session stores for a panel showing this source.
  virtual SourceKind savedKind() const { return kind(); }
  // The location the session stores; empty for none.
  virtual wxString savedPath(const FileSystemModel& model) const;
  // The session stores the local directory the panel left for this source instead.
  virtual bool savesLeftDirectory() const { return false; }
  // The word the settings file stores for a saved kind.
  virtual const char* savedName() const { return "local"; }
  // Brings a panel back to this saved kind at path; false leaves it to the panel, which shows
  // path as a local directory, or the source freshly when it names none.
  virtual bool restore(PlaceHost& host, const wxString& path) const;
};

// The one place where kinds meet their sources.
const PanelSource& panelSource(SourceKind kind);
// The saved kind the settings file names with text; local for a word it does not know.
SourceKind savedSourceKind(const std::string& text);

}  // namespace tsl
