// What a panel reports about its cursor entry to viewers, content views and commands, and how
// a panel in a content presentation follows the cursor of another panel: it stores the newest
// content it is offered and loads it only when the window next idles.
#include "panel/panel.h"

#include "archive/archive_model.h"
#include "model/file_system_model.h"
#include "views/content_view.h"
#include "views/content_view_factory.h"
#include "views/listing_view.h"

#include <utility>

namespace tsl {

void Panel::setContentViewFactory(std::shared_ptr<const ContentViewFactory> factory) {
  if (factory == contentViews_) return;
  dropKeptContentViews();
  // The view shown now goes with its presentation instead of being kept.
  keepShownContentView_ = false;
  contentViews_ = std::move(factory);
}

bool Panel::canMakeContentView(Presentation presentation) const {
  return contentViews_ && contentViews_->canMake(presentation);
}

ContentView* Panel::obtainContentView() {
  keepShownContentView_ = true;
  if (const auto kept = keptContentViews_.find(presentation_); kept != keptContentViews_.end()) {
    ContentView* view = kept->second;
    keptContentViews_.erase(kept);
    view->window()->Show();
    // Preferences may have changed while it was put away.
    view->applyToolbarPlacement();
    view->refreshImage();
    return view;
  }
  return contentViews_ ? contentViews_->make(this, presentation_) : nullptr;
}

void Panel::dropKeptContentViews() {
  for (const auto& [presentation, view] : keptContentViews_) {
    wxWindow* window = view->window();
    window->CallAfter([window] { window->Destroy(); });
  }
  keptContentViews_.clear();
}

void Panel::wireContentView() {
  // A new view has shown nothing yet: whatever it is offered next must load.
  haveContent_ = false;
  contentPending_ = false;
  contentHasStatus_ = false;
  contentStatusText_.clear();
  contentPercent_ = -1;
  content_->setOnStatus([this](bool reports, const wxString& text, int percent) {
    contentHasStatus_ = reports;
    contentStatusText_ = text;
    contentPercent_ = percent;
    chrome_.showStatus(text);
    chrome_.updateHeader();
  });
  content_->setOnActivated([this] { activateThis(); });
  content_->setOnOpenPath([this](const wxString& path, bool intoDirectory) {
    return hooks_.showPathBeside && hooks_.showPathBeside(*this, path, intoDirectory);
  });
}

void Panel::unwireContentView() {
  content_->setOnStatus({});
  content_->setOnActivated({});
  content_->setOnOpenPath({});
}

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

ArchiveMember Panel::cursorArchiveMember() const {
  const ArchiveFileSystemModel* archive = model_ ? model_->archiveModel() : nullptr;
  if (!archive || !listing_) return {};
  const CursorEntry e = listing_->cursorEntry();
  if (!e.valid || e.isParent || e.isDirectory) return {};
  const int row = listing_->cursorIndex();
  if (row < 0) return {};
  return ArchiveMember{archive->location(), archive->enterPath(static_cast<std::size_t>(row))};
}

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
    content.localPath = model_ ? model_->parentPath() : wxString();
  } else if (!e.path.empty()) {
    content.localPath = e.path;
  } else if (ArchiveMember member = cursorArchiveMember(); !member.empty()) {
    const size_t slash = member.memberPath.rfind('/');
    content.name =
        slash == wxString::npos ? member.memberPath : member.memberPath.substr(slash + 1);
    content.archive = std::move(member);
  }
  return content;
}

void Panel::showCursorContent(const ContentRef& content, bool force) {
  if (!content_) return;
  if (!force && haveContent_ && content == shownContent_) return;
  shownContent_ = content;
  haveContent_ = true;
  contentPending_ = true;
}

bool Panel::stopContentWork() { return content_ && content_->stopWork(); }

void Panel::onIdle(wxIdleEvent& event) {
  event.Skip();
  if (!contentPending_ || !content_) return;
  contentPending_ = false;
  content_->show(shownContent_);
}

void Panel::onListingCursor(std::size_t row) {
  if (listing_) listing_->pruneMeasuredSizes();
  chrome_.syncTreePath();
  if (hooks_.cursorMoved) hooks_.cursorMoved(*this, row);
}

}  // namespace tsl
