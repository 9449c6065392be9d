// What Enter, a double click and Shift+Enter do with a row of the listing.
#include "panel/panel.h"
#include "panel/place.h"

#include "archive/archive_model.h"
#include "archive/archive_recognition.h"
#include "core/file_entry.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "panel/file_opening.h"
#include "platform/file_status.h"
#include "platform/launch.h"
#include "platform/volumes.h"
#include "ui/confirm_dialog.h"
#include "views/listing_view.h"

#include <wx/utils.h>

#include <fmt/format.h>

#include <utility>

namespace tsl {

namespace {

// The reason goes in as an argument, not as format text, so braces in a file name are harmless.
// There is one button, so the answer is ignored.
void tellCannotOpen(wxWindow* parent, const wxString& name, const std::string& reason) {
  ConfirmDialog::ask(
      parent, fromUtf8(fmt::format("Could not open {}\n\n{}", displayFileName(name), reason)),
      {"OK"}, 0, 0);
}

}  // namespace

// Asks in a fixed order: the shown place may take the row itself, even where the source activates
// no rows; then come the parent row, files, and last directories, which are loaded as a new
// location.
void Panel::activateRow(std::size_t row, bool alternate) {
  if (!model_ || row >= model_->rowCount()) return;
  const PanelSource& from = source();
  if (place_ && place_->activateRow(row)) return;
  if (!from.activatesRows()) {
    wxBell();
    return;
  }
  // A copy, so the entry stays usable even if a call below replaces the model.
  const FileEntry entry = model_->entry(row);

  if (entry.isParent) {
    // The source names the parent location if it has one, and the cursor lands on the name it
    // gives. Otherwise the place is asked to leave its level, and the bell means that neither
    // could go up.
    if (const std::optional<SourceLocation> up = from.parentLocation(*model_)) {
      loadLocation(up->path, up->cursorName);
    } else if (!place_ || !place_->leaveLevel()) {
      wxBell();
    }
    return;
  }

  if (!entry.isDirectory) {
    if (enterOpensInternally) {
      openInternally(row);
    } else {
      openFile(row, alternate);
    }
    return;
  }

  const wxString path = from.enteredLocation(*model_, row);
  LoadFailed onFailed;
  if (from.reportsOpenFailures()) {
    // Path and name are captured by value because a read can fail after this function has
    // returned.
    onFailed = [this, path, name = entry.name] { reportOpenFailure(path, name); };
  }
  loadLocation(path, wxString(), std::move(onFailed));
}

void Panel::openCursorEntry() {
  if (!listing_) return;
  const int row = listing_->cursorIndex();
  if (row >= 0) activateRow(static_cast<std::size_t>(row), false);
}

// Tries an archive member first, then an archive on disk, and falls back to the viewer. The hook
// takes no row: it opens the viewer for the cursor entry.
void Panel::openInternally(std::size_t row) {
  if (!model_ || row >= model_->rowCount()) return;
  if (archives_.enterMember(row)) return;
  if (source().filesOnDisk()) {
    const wxString path = model_->fullPath(row);
    if (!path.empty() && probeArchive(path)) {
      archives_.enter(ArchiveLocation(path));
      return;
    }
  }
  if (hooks_.openViewer) hooks_.openViewer(*this);
}

void Panel::openFile(std::size_t row, bool alternate) {
  if (!model_ || row >= model_->rowCount()) return;
  if (archives_.model()) {
    // A member cannot be handed to a desktop program; one that is an archive is entered, and
    // one whose kind a program is registered for is not even probed.
    const FileEntry& member = model_->entry(row);
    if (!hasArchiveExtension(member.name) && hasRegisteredHandler(member.name)) return;
    archives_.enterMember(row);
    return;
  }
  if (!source().filesOnDisk()) return;
  const FileEntry entry = model_->entry(row);
  const wxString path = model_->fullPath(row);
  if (path.empty()) return;
  wxWindow* top = wxGetTopLevelParent(this);

  // Tested before links and executables, so an archive is entered whatever alternate says.
  if (looksLikeArchive(path, entry)) {
    archives_.enter(ArchiveLocation(path));
    return;
  }

  if (entry.isLink) {
    // Without a recorded target the sentence reads "It is a link to something, which is not
    // there."
    const std::string target = entry.linkTarget.empty()
                                   ? std::string("something")
                                   : fmt::format("\"{}\"", displayFileName(entry.linkTarget));
    std::string reason;
    // Only states 1 to 3 stop the opening. Any other state leaves reason empty, and the link is
    // opened below like an ordinary file.
    switch (openState(path)) {
      case 1:
        reason = fmt::format("It is a link to {}, which is not there.", target);
        break;
      case 2:
        reason =
            "It is a link that leads round to itself, so there is nothing at the end of it to "
            "open.";
        break;
      case 3:
        reason = fmt::format("It is a link to {}, which cannot be reached.", target);
        break;
      default:
        break;
    }
    if (!reason.empty()) {
      tellCannotOpen(top, entry.name, reason);
      return;
    }
  }

  // Files without an archive extension, and compressed tar names, go to a program. What passes
  // this test has an archive name but was not recognised as one above, so only an explanation is
  // left to give.
  if (!hasArchiveExtension(entry.name) || isCompressedTarName(entry.name)) {
    // An executable is run in the panel's current directory. With alternate set, it is opened with
    // its registered program instead, like any other file.
    if (alternate || !isExecutablePath(path)) {
      openWithRegisteredProgram(top, path, entry.name, entry.extension);
    } else if (!runProgramFile(top, path, queries_.currentDirectory())) {
      wxBell();
    }
    return;
  }
  if (archiveHeadersEncrypted(path)) {
    tellCannotOpen(top, entry.name,
                   "It is an archive whose list of contents is encrypted, and it cannot be read "
                   "without its password.");
    return;
  }
  tellCannotOpen(top, entry.name,
                 "Its name says it is an archive, but it cannot be read as one. It may be "
                 "damaged or incomplete.");
}

// Gives -1 unless the List or Icons presentation has its cursor on a plain file of a source that
// opens files. Callers can therefore cast any result from 0 up to a row index.
int Panel::cursorFileRow() const {
  if (!listing_ || !model_) return -1;
  if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) return -1;
  if (!source().opensFiles()) return -1;
  const int row = listing_->cursorIndex();
  if (row < 0 || static_cast<std::size_t>(row) >= model_->rowCount()) return -1;
  const FileEntry& entry = model_->entry(static_cast<std::size_t>(row));
  if (entry.isDirectory || entry.isParent) return -1;
  return row;
}

// The alternate is the opposite of what Enter does. If Enter opens internally, the alternate is
// openFile, which is offered only for files on disk; otherwise it is openInternally, which needs
// no such condition.
bool Panel::hasAlternateOpen() const {
  return cursorFileRow() >= 0 && (source().filesOnDisk() || !enterOpensInternally);
}

bool Panel::openCursorAlternate() {
  const int row = cursorFileRow();
  if (row < 0) return false;
  if (enterOpensInternally) {
    openFile(static_cast<std::size_t>(row), false);
  } else {
    openInternally(static_cast<std::size_t>(row));
  }
  return true;
}

}  // namespace tsl
