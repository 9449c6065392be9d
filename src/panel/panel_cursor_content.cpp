// What a panel reports about its cursor entry to viewers, content views and commands.
#include "panel/panel.h"

#include "archive/archive_model.h"
#include "model/file_system_model.h"
#include "views/listing_view.h"

#include <utility>

namespace tsl {

// Default facts, with valid unset, are the answer whenever there is nothing to describe: no
// listing, no valid cursor entry, or an entry refused below.
EntryFacts Panel::entryFacts() const {
  if (!listing_) return {};
  const CursorEntry e = listing_->cursorEntry();
  if (!e.valid) return {};
  EntryFacts facts;
  if (e.isParent) {
    // Only a local parent row stands for a directory on disk whose facts mean something.
    const bool listOrIcons =
        presentation_ == Presentation::List || presentation_ == Presentation::Icons;
    if (!listOrIcons || !source().listsDirectory() || !e.isDirectory) return {};
    facts.isDirectory = true;
  } else {
    // An entry without a path gets no facts; cursorContent may still name it as an archive member.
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

// An empty member means the cursor is not on a file inside a shown archive; cursorContent tests
// for that with empty().
ArchiveMember Panel::cursorArchiveMember() const {
  const ArchiveFileSystemModel* archive = model_ ? model_->archiveModel() : nullptr;
  if (!archive || !listing_) return {};
  const CursorEntry e = listing_->cursorEntry();
  if (!e.valid || e.isParent || e.isDirectory) return {};
  const int row = listing_->cursorIndex();
  // A negative index has to be refused before the cast, which would turn -1 into a huge row
  // number.
  if (row < 0) return {};
  return ArchiveMember{archive->location(), archive->enterPath(static_cast<std::size_t>(row))};
}

// The result can be valid while its facts are not, as for an archive member without a path, so
// callers have to check the two separately.
ContentRef Panel::cursorContent() const {
  if (!listing_) return {};
  const CursorEntry e = listing_->cursorEntry();
  if (!e.valid) return {};
  ContentRef content;
  content.valid = true;
  content.isParent = e.isParent;
  content.isDirectory = e.isDirectory;
  content.name = e.name;
  content.facts = entryFacts();
  if (e.isParent) {
    // The parent row takes its path from the model, not from the cursor entry.
    content.localPath = model_ ? model_->parentPath() : wxString();
  } else if (!e.path.empty()) {
    content.localPath = e.path;
  } else if (ArchiveMember member = cursorArchiveMember(); !member.empty()) {
    // The name becomes the last part of the member path: "docs/a/readme.txt" gives "readme.txt",
    // and a path without a slash is taken whole. This has to come before the member is moved from.
    const size_t slash = member.memberPath.rfind('/');
    content.name =
        slash == wxString::npos ? member.memberPath : member.memberPath.substr(slash + 1);
    content.archive = std::move(member);
  }
  return content;
}

// The tree's path field is brought up to date before the hooks run, so what they call finds it at
// the new cursor. Either hook may be unset.
void Panel::onListingCursor(std::size_t row) {
  if (listing_) listing_->pruneMeasuredSizes();
  chrome_.syncTreePath();
  if (hooks_.commandFactsChanged) hooks_.commandFactsChanged();
  if (hooks_.cursorMoved) hooks_.cursorMoved(*this, row);
}

}  // namespace tsl
