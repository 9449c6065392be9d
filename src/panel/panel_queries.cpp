// What the main window, its menus, the function bar and the commands ask of a panel, and the
// mark operations they drive through it. Every answer comes from the panel's view and model as
// they stand; nothing here starts work or changes state, except the marks.
#include "panel/panel.h"

#include "archive/archive_index.h"
#include "archive/archive_model.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "platform/file_status.h"
#include "panel/panel_marks.h"
#include "views/listing_view.h"

namespace tsl {

namespace {

bool isListingOrTree(Presentation p) {
  return p == Presentation::List || p == Presentation::Icons || p == Presentation::Tree;
}

const ArchiveFileSystemModel* asArchive(const FileSystemModel* model) {
  return model ? model->archiveModel() : nullptr;
}

}  // namespace

bool Panel::hasCursorEntry() const {
  if (!isListingOrTree(presentation_) || !listing_) return false;
  const CursorEntry e = listing_->cursorEntry();
  return e.valid && !e.isParent && !e.path.empty();
}

bool Panel::canCopy() const {
  return listing_ && model_ && model_->capabilities().copyOut && listing_->hasSelection();
}

bool Panel::canDelete() const {
  return listing_ && model_ && model_->capabilities().remove && listing_->hasActionTarget();
}

bool Panel::canRemoveEntries() const { return model_ && model_->capabilities().remove; }

bool Panel::hasActionableEntries() const { return listing_ && listing_->hasActionTarget(); }

bool Panel::canViewCursorEntry() const {
  if (!listing_) return false;
  const CursorEntry e = listing_->cursorEntry();
  return e.valid && !e.isParent && !e.notViewable;
}

bool Panel::canEditCursorEntry() const {
  if (!listing_) return false;
  const CursorEntry e = listing_->cursorEntry();
  if (!e.valid || e.isParent || e.isDirectory) return false;
  if (!e.path.empty()) return true;
  return !cursorArchiveMember().memberPath.empty();
}

wxString Panel::currentDirectory() const {
  if (!model_) return {};
  // A nested archive still lies in the folder of the outermost archive file.
  if (const ArchiveFileSystemModel* archive = asArchive(model_.get())) {
    return parentDirectory(archive->location().archivePath);
  }
  return source().currentDirectory(*model_);
}

wxString Panel::focusedDirectory() const {
  if (listing_) {
    const CursorEntry e = listing_->cursorEntry();
    if (e.valid && e.isDirectory && !e.isParent && !e.path.empty()) {
      const wxString target = finalPath(e.path);
      return target.empty() ? e.path : target;
    }
  }
  return modelPath();
}

std::vector<wxString> Panel::selectedPaths() const {
  return listing_ ? listing_->markedSet().paths() : std::vector<wxString>();
}

wxString Panel::selectionText(int form) const {
  return listing_ ? listing_->markedText(form, false) : wxString();
}

MarkedSet Panel::markedSet() const {
  if (!listing_) return {};
  MarkedSet set = listing_->markedSet();
  if (!model_) return set;
  set.capabilities = model_->capabilities();
  if (const int kind = source().markedSetKind(); kind >= 0) set.kind = kind;
  if (const ArchiveFileSystemModel* archive = asArchive(model_.get());
      archive && set.kind == MarkedSet::kArchive) {
    set.archivePath = archive->location().archivePath;
    set.archiveChain = archive->location().members;
    set.directory = archive->currentDir();
  }
  return set;
}

wxString Panel::destinationDirectory() const {
  if (presentation_ == Presentation::List || presentation_ == Presentation::Icons)
    return currentDirectory();
  return focusedDirectory();
}

// --- the marks

int PanelMarks::countMatching(const NameMatcher& matcher) const {
  ListingView* listing = listing_();
  return listing ? listing->countMatching(matcher) : 0;
}

void PanelMarks::markMatching(const NameMatcher& matcher, bool mark) {
  if (ListingView* listing = listing_()) listing->markMatching(matcher, mark);
}

void PanelMarks::invert() {
  if (ListingView* listing = listing_()) listing->invertMarks();
}

bool PanelMarks::clear() {
  ListingView* listing = listing_();
  return listing && listing->clearMarks();
}

void PanelMarks::markNames(const std::unordered_set<wxString>& names) {
  if (ListingView* listing = listing_()) listing->markNames(names);
}

}  // namespace tsl
