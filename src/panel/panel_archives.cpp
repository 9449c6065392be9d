/*
 * Opens archives in a panel and answers what callers ask about the one shown. Entering makes a new
 * ArchivePlace, hands it to the panel through the hooks and only then starts it. The queries keep
 * no answer of their own: they ask the hooks afresh for the shown place or model and give an empty
 * answer when there is no archive.
 */
#include "panel/panel_archives.h"

#include "archive/archive_index.h"
#include "archive/archive_model.h"
#include "archive/archive_open_job.h"
#include "archive/archive_recognition.h"
#include "model/file_system_model.h"
#include "panel/archive_place.h"

#include <utility>

namespace tsl {

PanelArchives::PanelArchives(wxEvtHandler* owner, Hooks hooks)
    : hooks_(std::move(hooks)), jobs_(owner) {}

PanelArchives::~PanelArchives() = default;

void PanelArchives::enter(const ArchiveLocation& location) {
  // Rows of a shown archive still arriving stop where they are: it is left for the new one.
  if (ArchivePlace* shown = hooks_.shown()) shown->stopOpening();
  auto opening = std::make_unique<ArchivePlace>(hooks_.host(), false);
  // The reference is taken before the move because opening is null afterwards; stage has to keep
  // the place alive for the enter call below.
  ArchivePlace& place = *opening;
  hooks_.stage(std::move(opening));
  place.enter(location);
}

void PanelArchives::leave() {
  if (ArchivePlace* archive = hooks_.shown()) archive->leave();
}

bool PanelArchives::enterMember(std::size_t row) {
  const ArchiveFileSystemModel* archive = model();
  // The row is checked first, since enterPath and entry below both index by it.
  if (!archive || row >= archive->rowCount()) return false;
  const wxString member = archive->enterPath(row);
  if (!isArchiveMember(archive->location(), member, archive->entry(row).name)) return false;
  enter(archive->location().child(member));
  return true;
}

bool PanelArchives::isOpening() const {
  const ArchivePlace* coming = hooks_.coming();
  const ArchivePlace* shown = hooks_.shown();
  return (coming && coming->isOpening()) || (shown && shown->isOpening());
}

bool PanelArchives::isStaged() const {
  const ArchivePlace* shown = hooks_.shown();
  return shown && shown->isStaged();
}

ArchiveFileSystemModel* PanelArchives::model() const {
  const FileSystemModel* shown = hooks_.model();
  return shown ? shown->archiveModel() : nullptr;
}

int PanelArchives::stoppedAt() const {
  const ArchivePlace* shown = hooks_.shown();
  // -1 stands for no archive as well as for an opening that was not stopped.
  return shown ? shown->stoppedAt() : -1;
}

std::vector<ArchiveItem> PanelArchives::membersUnder(const wxString& directory) const {
  const ArchiveFileSystemModel* archive = model();
  return archive ? archive->itemsUnder(directory) : std::vector<ArchiveItem>();
}

PanelArchives::StringMap PanelArchives::stringMap() const {
  const ArchiveFileSystemModel* archive = model();
  return archive ? archive->hardLinks() : StringMap();
}

}  // namespace tsl
