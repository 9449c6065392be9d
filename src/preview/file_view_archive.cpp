#include "preview/file_view.h"

#include <wx/event.h>

namespace tsl {

wxEvtHandler* viewJobDeliveries() {
  static wxEvtHandler* const relay = new wxEvtHandler;
  return relay;
}

void FileView::showArchiveMember(const ArchiveLocation& location, const wxString& member,
                                 const wxString& memberShownName) {
  discardStagedPager();
  notice.clear();
  path.clear();
  facts = {};
  memberBytes.clear();
  memberName.clear();
  memberDisplayPath.clear();
  // The worker only tells a member that is itself an archive from one to be read as content:
  // both open the archive, which may sit on a slow mount.
  prepare(requestForMemberCheck(location, member, memberShownName),
          fontScope != FontScope::Viewers);
}

void FileView::showMemberBytes(const std::string& bytes, const wxString& shownMemberName,
                               const wxString& displayPath) {
  discardStagedPager();
  path.clear();
  facts = {};
  memberBytes = bytes;
  memberName = shownMemberName;
  memberDisplayPath = displayPath;
  const bool inPanel = fontScope != FontScope::Viewers;
  prepare(makeRequest(inPanel), inPanel);
}

}  // namespace tsl
