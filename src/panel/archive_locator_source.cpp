/*
 * Reduces typed text to a plain member path with no slash at either end, and turns the archive
 * index's rows for a directory into locator entries. The model is fetched anew for each listing,
 * so no pointer to it outlives a call.
 */
#include "panel/archive_locator_source.h"

#include "archive/archive_model.h"
#include "core/file_entry.h"

#include <utility>
#include <vector>

namespace tsl {

ArchiveLocatorSource::ArchiveLocatorSource(ModelAccess model, wxString baseDirectory)
    : model_(std::move(model)), baseDirectory_(std::move(baseDirectory)) {}

wxString ArchiveLocatorSource::resolveDirectory(const wxString& directory, bool rooted, bool& ok) {
  ok = true;
  wxString raw;
  if (directory.StartsWith("/")) {
    raw = directory.Mid(1);
  } else if (!rooted && !baseDirectory_.empty()) {
    raw = baseDirectory_ + "/" + directory;
  } else {
    raw = directory;
  }
  std::vector<wxString> parts;
  wxString component;
  // With base "a/b", typing "../c/./d" gives "a/b/../c/./d", which leaves the parts a, c, d.
  auto take = [&parts](const wxString& part) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  };
  for (wxUniChar c : raw) {
    if (c == '/') {
      take(component);
      component.clear();
    } else {
      component += c;
    }
  }
  // The last component has no slash after it, so the loop has not taken it; without this "a/b"
  // would resolve to "a".
  take(component);
  wxString result;
  for (const wxString& part : parts) {
    if (!result.empty()) result += "/";
    result += part;
  }
  return result;
}

LocatorEntries ArchiveLocatorSource::listDirectory(const wxString& directory, bool dirsOnly,
                                                   bool& ok) {
  ok = false;
  auto entries = std::make_shared<std::vector<LocatorEntry>>();
  const ArchiveFileSystemModel* model = model_ ? model_() : nullptr;
  // The list is empty but never null here; ok alone tells this from a directory without entries.
  if (!model || !model->hasDirectory(directory)) return entries;
  ok = true;
  std::vector<FileEntry> rows;
  model->appendRowsOf(directory, rows);
  for (const FileEntry& row : rows) {
    if (row.isParent || (dirsOnly && !row.isDirectory)) continue;
    entries->push_back({row.name, row.isDirectory});
  }
  return entries;
}

}  // namespace tsl
