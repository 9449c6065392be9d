#include "archive/archive_location.h"

#include "core/text.h"

namespace tsl {

ArchiveLocation ArchiveLocation::child(const wxString& memberPath) const {
  ArchiveLocation result = *this;
  result.members.push_back(memberPath);
  return result;
}

ArchiveLocation ArchiveLocation::parent() const {
  if (members.empty()) return {};
  ArchiveLocation result = *this;
  result.members.pop_back();
  return result;
}

wxString ArchiveLocation::innermostMember() const {
  return members.empty() ? wxString() : members.back();
}

wxString ArchiveLocation::leafName() const {
  // On Linux only "/" separates; a backslash belongs to the name.
  const wxString& path = members.empty() ? archivePath : members.back();
  const size_t slash = path.rfind('/');
  return slash == wxString::npos ? path : path.substr(slash + 1);
}

wxString ArchiveLocation::joinedPath() const {
  wxString text = archivePath;
  for (const wxString& member : members) {
    text += '/';
    text += member;
  }
  return text;
}

std::string ArchiveLocation::cacheKey() const {
  // The file-name bytes keep two archives whose names are not UTF-8 apart.
  std::string key = toFileName(archivePath);
  for (const wxString& member : members) {
    key.push_back('\0');
    key += toUtf8(member);
  }
  return key;
}

}  // namespace tsl
