#include "preview/file_view.h"

namespace tsl {

void FileView::showArchiveMember(const ArchiveLocation& location, const wxString& member,
                                 const wxString& memberShownName) {
  (void)location;
  (void)member;
  (void)memberShownName;
  discardStagedPager();
  setContent(makeMessageCard(this, "No preview available"));
}

void FileView::showMemberBytes(const std::string& bytes, const wxString& shownMemberName,
                               const wxString& displayPath) {
  (void)bytes;
  (void)shownMemberName;
  (void)displayPath;
  discardStagedPager();
  setContent(makeMessageCard(this, "No preview available"));
}

bool FileView::isTextMember(const wxString& shownMemberName) const {
  (void)shownMemberName;
  return false;
}

void FileView::startArchiveManifest(const ArchiveLocation& location, const wxString& member) {
  (void)location;
  (void)member;
  setContent(makeMessageCard(this, "No preview available"));
}

void FileView::startContentRead(const ArchiveLocation& location, const wxString& member,
                                const wxString& title) {
  (void)location;
  (void)member;
  (void)title;
  setContent(makeMessageCard(this, "No preview available"));
}

void FileView::startDirInfo(const wxString& folder) {
  (void)folder;
  setContent(makeMessageCard(this, "No preview available"));
}

void FileView::pollContentRead() {}

void FileView::onDirTimer(wxTimerEvent&) {}

std::shared_ptr<ArchiveInput> FileView::openInput(PreviewRequest& request) {
  (void)request;
  return nullptr;
}

}  // namespace tsl
