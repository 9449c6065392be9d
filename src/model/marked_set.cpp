/*
 * Condenses a marked set into totals and paths, and builds a set from bare paths by looking each
 * one up on disk. The totals rest on the measurements stored in the items, so nothing is read from
 * disk to sum them.
 */
#include "model/marked_set.h"

#include "platform/file_status.h"

namespace tsl {

MarkedSet::Totals MarkedSet::totals() const {
  Totals t;
  for (const MarkedItem& item : items) {
    if (item.isDirectory) {
      t.files += item.measuredFiles;
      // The extra one is the directory itself: measured with 10 files and 2 subdirectories, it
      // adds 10 files and 3 directories.
      t.directories += item.measuredDirectories + 1;
      t.bytes += item.measuredBytes;
    } else {
      t.files += 1;
      t.bytes += item.size;
    }
  }
  return t;
}

bool MarkedSet::hasDirectory() const {
  for (const MarkedItem& item : items)
    if (item.isDirectory) return true;
  return false;
}

std::vector<wxString> MarkedSet::paths() const {
  std::vector<wxString> result;
  result.reserve(items.size());
  for (const MarkedItem& item : items)
    if (!item.path.empty()) result.push_back(item.path);
  return result;
}

MarkedSet markedSetFromPaths(const std::vector<wxString>& paths) {
  MarkedSet set;
  set.kind = MarkedSet::kDroppedPaths;
  set.capabilities = ModelCapabilities{true, true, false, false, false};
  for (const wxString& path : paths) {
    const FileStatus status = statPath(path, 0);
    if (!status.exists) continue;
    MarkedItem item;
    const size_t slash = path.rfind('/');
    item.name = slash == wxString::npos ? path : path.Mid(slash + 1);
    // A path ending in a slash, such as "/", has nothing after it, so the whole path serves as the
    // name.
    if (item.name.empty()) item.name = path;
    item.displayName = item.name;
    item.path = path;
    item.isLink = status.isLink;
    // A link to a directory counts as a directory too, and so gets size 0 and an unknown size
    // below.
    item.isDirectory = status.isDirectory || (status.isLink && isDirectory(path, 1));
    item.size = item.isDirectory ? 0 : status.size;
    item.sizeKnown = !item.isDirectory;
    item.modified = status.mtime;
    item.attributes = status.attributes;
    set.items.push_back(std::move(item));
  }
  return set;
}

}  // namespace tsl
