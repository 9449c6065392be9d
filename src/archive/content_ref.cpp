/*
 * Builds references to content on disk or inside an archive, taking the display name from the
 * path.
 */
#include "archive/content_ref.h"

namespace tsl {

ContentRef ContentRef::local(const wxString& path, const EntryFacts& facts) {
  ContentRef content;
  content.valid = !path.empty();
  content.isDirectory = facts.valid && facts.isDirectory;
  content.localPath = path;
  const size_t slash = path.rfind('/');
  // "a/b.txt" gives "b.txt", a path without a slash is its own name, and one ending in a slash
  // gives an empty name.
  content.name = slash == wxString::npos ? path : path.substr(slash + 1);
  content.facts = facts;
  return content;
}

ContentRef ContentRef::member(const ArchiveLocation& location, const wxString& memberPath) {
  ContentRef content;
  content.valid = !location.archivePath.empty() && !memberPath.empty();
  content.archive = ArchiveMember{location, memberPath};
  const size_t slash = memberPath.rfind('/');
  content.name = slash == wxString::npos ? memberPath : memberPath.substr(slash + 1);
  return content;
}

}  // namespace tsl
