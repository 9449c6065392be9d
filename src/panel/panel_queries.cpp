// What the main window, its menus, the function bar and the commands ask of a panel, and the
// mark operations they drive through it. Every answer comes from the panel's view and model as
// they stand; nothing here starts work or changes state, except the marks.
#include "panel/panel_queries.h"

#include "archive/archive_index.h"
#include "archive/archive_model.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "platform/file_status.h"
#include "panel/panel.h"
#include "panel/panel_marks.h"
#include "views/listing_view.h"

#include <utility>

namespace tsl {

namespace {

// Works out each answer afresh from the panel's listing view, model and source, so nothing here
// can go stale. Questions about the cursor go through cursorEntryOf() and test valid first,
// because a panel without a listing yields an entry that is not valid. Archive questions go
// through asArchive(). The answers build on each other: cursorContent() joins entryFacts() and
// cursorArchiveMember(), and destinationDirectory() picks between currentDirectory() and
// focusedDirectory(). The PanelMarks methods at the end fetch the listing on each call and pass
// the marks on to it.
bool isListingOrTree(Presentation p) {
  return p == Presentation::List || p == Presentation::Icons || p == Presentation::Tree;
}

// Passes a null model through as null, so callers need to test only the result.
const ArchiveFileSystemModel* asArchive(const FileSystemModel* model) {
  return model ? model->archiveModel() : nullptr;
}

// The entry under the cursor of the panel's listing; not valid when the panel shows none.
CursorEntry cursorEntryOf(const Panel& panel) {
  const ListingView* listing = panel.listingView();
  return listing ? listing->cursorEntry() : CursorEntry{};
}

}  // namespace

bool PanelQueries::hasCursorEntry() const {
  if (!isListingOrTree(panel_.presentation())) return false;
  const CursorEntry e = cursorEntryOf(panel_);
  // Commands behind this need a path on disk, so an entry whose path is empty is refused even when
  // it has a name.
  return e.valid && !e.isParent && !e.path.empty();
}

bool PanelQueries::canCopy() const {
  const ListingView* listing = panel_.listingView();
  const FileSystemModel* model = panel_.model();
  // The source must allow copying out and the listing must have something selected; either one
  // alone is not enough.
  return listing && model && model->capabilities().copyOut && listing->hasSelection();
}

bool PanelQueries::canDelete() const {
  const ListingView* listing = panel_.listingView();
  const FileSystemModel* model = panel_.model();
  return listing && model && model->capabilities().remove && listing->hasActionTarget();
}

bool PanelQueries::canRemoveEntries() const {
  const FileSystemModel* model = panel_.model();
  return model && model->capabilities().remove;
}

bool PanelQueries::hasActionableEntries() const {
  const ListingView* listing = panel_.listingView();
  return listing && listing->hasActionTarget();
}

// Asks for no path, unlike hasCursorEntry(), so an entry known only by its place in an archive can
// pass.
bool PanelQueries::canViewCursorEntry() const {
  const CursorEntry e = cursorEntryOf(panel_);
  return e.valid && !e.isParent && !e.notViewable;
}

bool PanelQueries::canEditCursorEntry() const {
  const CursorEntry e = cursorEntryOf(panel_);
  if (!e.valid || e.isParent || e.isDirectory) return false;
  if (!e.path.empty()) return true;
  // Without a path on disk, the entry can still be edited if it is a file inside an archive.
  return !cursorArchiveMember().memberPath.empty();
}

wxString PanelQueries::currentDirectory() const {
  const FileSystemModel* model = panel_.model();
  if (!model) return {};
  // A nested archive still lies in the folder of the outermost archive file.
  if (const ArchiveFileSystemModel* archive = asArchive(model)) {
    // With /data/x.zip as the archive file this gives /data, whichever folder inside the archive
    // is shown.
    return parentDirectory(archive->location().archivePath);
  }
  return panel_.source().currentDirectory(*model);
}

wxString PanelQueries::focusedDirectory() const {
  if (const CursorEntry e = cursorEntryOf(panel_);
      e.valid && e.isDirectory && !e.isParent && !e.path.empty()) {
    const wxString target = finalPath(e.path);
    // An empty result from finalPath() falls back to the entry's own path, so the caller still
    // gets the directory under the cursor.
    return target.empty() ? e.path : target;
  }
  // Reached for a file, the ".." row or no listing at all. This is the model's own path, which for
  // an archive is not the folder currentDirectory() gives.
  return panel_.modelPath();
}

wxString PanelQueries::destinationDirectory() const {
  // With the cursor on /a/b in a list of /a, the destination is /a; in a tree it is /a/b.
  const Presentation presentation = panel_.presentation();
  if (presentation == Presentation::List || presentation == Presentation::Icons)
    return currentDirectory();
  return focusedDirectory();
}

wxString PanelQueries::cursorHitPath() const {
  const ListingView* listing = panel_.listingView();
  const FileSystemModel* model = panel_.model();
  if (!panel_.source().listsHits() || !listing || !model) return {};
  const int row = listing->cursorIndex();
  // With five rows only 0 to 4 get through; the row must be checked before entry() and fullPath()
  // are given it.
  if (row < 0 || static_cast<std::size_t>(row) >= model->rowCount()) return {};
  if (model->entry(static_cast<std::size_t>(row)).isParent) return {};
  return model->fullPath(static_cast<std::size_t>(row));
}

std::vector<wxString> PanelQueries::selectedPaths() const {
  const ListingView* listing = panel_.listingView();
  return listing ? listing->markedSet().paths() : std::vector<wxString>();
}

wxString PanelQueries::selectionText(int form) const {
  const ListingView* listing = panel_.listingView();
  return listing ? listing->markedText(form, false) : wxString();
}

MarkedSet PanelQueries::markedSet() const {
  const ListingView* listing = panel_.listingView();
  if (!listing) return {};
  MarkedSet set = listing->markedSet();
  const FileSystemModel* model = panel_.model();
  if (!model) return set;
  // The listing knows what is marked, but what may be done with it is the model's to say.
  set.capabilities = model->capabilities();
  // A negative kind means the source has no say, and the listing's own kind stands. This has to
  // come before the archive test below, which reads the kind finally chosen.
  if (const int kind = panel_.source().markedSetKind(); kind >= 0) set.kind = kind;
  if (const ArchiveFileSystemModel* archive = asArchive(model);
      archive && set.kind == MarkedSet::kArchive) {
    // The outer file, the chain of members and the folder shown together tell an operation where
    // in a possibly nested archive the marks lie.
    set.archivePath = archive->location().archivePath;
    set.archiveChain = archive->location().members;
    set.directory = archive->currentDir();
  }
  return set;
}

// --- the cursor entry

EntryFacts PanelQueries::entryFacts() const {
  const CursorEntry e = cursorEntryOf(panel_);
  if (!e.valid) return {};
  EntryFacts facts;
  if (e.isParent) {
    // Only a local parent row stands for a directory on disk whose facts mean something.
    const Presentation presentation = panel_.presentation();
    const bool listOrIcons =
        presentation == Presentation::List || presentation == Presentation::Icons;
    if (!listOrIcons || !panel_.source().listsDirectory() || !e.isDirectory) return {};
    facts.isDirectory = true;
  } else {
    // Entries without a path, whose facts would not describe a file on disk, give an empty answer.
    if (e.path.empty()) return {};
    facts.isDirectory = e.isDirectory;
  }
  facts.valid = true;
  facts.notViewable = e.notViewable;
  facts.size = e.size;
  facts.typeText = e.extension;
  facts.modified = e.modified;
  facts.identity = e.identity;
  facts.hasPosixFacts = e.hasPosixFacts;
  facts.linkTarget = e.linkTarget;
  return facts;
}

ArchiveMember PanelQueries::cursorArchiveMember() const {
  const ArchiveFileSystemModel* archive = asArchive(panel_.model());
  const ListingView* listing = panel_.listingView();
  if (!archive || !listing) return {};
  const CursorEntry e = listing->cursorEntry();
  if (!e.valid || e.isParent || e.isDirectory) return {};
  const int row = listing->cursorIndex();
  // A negative row would turn into a huge index in the cast below.
  if (row < 0) return {};
  return ArchiveMember{archive->location(), archive->enterPath(static_cast<std::size_t>(row))};
}

// Sorts the cursor entry into three cases: the ".." row stands for the model's parent path, an
// entry with a path for that path, and a file in an archive for its member. An entry that fits
// none of them, such as a directory without a path, keeps its name and flags but has neither
// localPath nor archive set.
ContentRef PanelQueries::cursorContent() const {
  const CursorEntry e = cursorEntryOf(panel_);
  if (!e.valid) return {};
  ContentRef content;
  content.valid = true;
  content.isParent = e.isParent;
  content.isDirectory = e.isDirectory;
  content.name = e.name;
  // These may be invalid while the content itself is valid, so a reader of the facts checks their
  // own valid flag.
  content.facts = entryFacts();
  if (e.isParent) {
    const FileSystemModel* model = panel_.model();
    content.localPath = model ? model->parentPath() : wxString();
  } else if (!e.path.empty()) {
    content.localPath = e.path;
  } else if (ArchiveMember member = cursorArchiveMember(); !member.empty()) {
    const size_t slash = member.memberPath.rfind('/');
    // For docs/a/readme.txt the last slash is at 6, so the name starts at 7 and is readme.txt. A
    // member path without a slash is taken whole.
    content.name =
        slash == wxString::npos ? member.memberPath : member.memberPath.substr(slash + 1);
    // Moved only now, because the name above is read from member.memberPath.
    content.archive = std::move(member);
  }
  return content;
}

// --- the marks

int PanelMarks::countMatching(const NameMatcher& matcher) const {
  // Fetched anew each time, as the panel may have replaced its view since the last call; null
  // means no listing, and nothing matches.
  ListingView* listing = listing_();
  return listing ? listing->countMatching(matcher) : 0;
}

void PanelMarks::markMatching(const NameMatcher& matcher, bool mark) {
  if (ListingView* listing = listing_()) listing->markMatching(matcher, mark);
}

void PanelMarks::invert() {
  if (ListingView* listing = listing_()) listing->invertMarks();
}

// False without a listing; otherwise the answer is the listing's own.
bool PanelMarks::clear() {
  ListingView* listing = listing_();
  return listing && listing->clearMarks();
}

void PanelMarks::markNames(const std::unordered_set<wxString>& names) {
  if (ListingView* listing = listing_()) listing->markNames(names);
}

}  // namespace tsl
