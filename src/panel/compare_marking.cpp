#include "panel/compare_marking.h"

#include "core/path_key.h"
#include "core/preferences.h"
#include "model/file_system_model.h"
#include "panel/panel_manager.h"

#include <functional>
#include <unordered_map>

namespace tsl {

namespace {

// The maps point at the names the models hold: a listing of 100,000 entries is compared
// without copying one name that is not marked.
struct NameHash {
  std::size_t operator()(const wxString* name) const { return std::hash<wxString>()(*name); }
};
struct NameEqual {
  bool operator()(const wxString* a, const wxString* b) const { return *a == *b; }
};
using NameMap = std::unordered_map<const wxString*, const FileEntry*, NameHash, NameEqual>;

NameMap nameMap(const std::vector<const FileEntry*>& entries) {
  NameMap map;
  map.reserve(entries.size());
  // emplace keeps the first row of a name.
  for (const FileEntry* entry : entries) {
    if (!entry->isParent) map.emplace(&entry->name, entry);
  }
  return map;
}

bool permissionsDiffer(const FileEntry& a, const FileEntry& b) {
  if (a.hasPosixFacts && b.hasPosixFacts) return a.posixWords != b.posixWords;
  return !(a.permissions == b.permissions) || !(a.owner == b.owner) || !(a.group == b.group);
}

enum class Verdict { None, Active, Other, Both };

// The order of the tests is what decides: the time comes before the directory test, so two
// directories of different times mark the newer one; a time missing on either side falls
// through to the sizes.
Verdict judge(const FileEntry& a, const FileEntry& b, bool includePermissions) {
  if (a.isDirectory != b.isDirectory) return Verdict::Both;
  if (a.isLink != b.isLink) return Verdict::Both;
  if (a.isLink) {
    return nativeSeparators(a.linkTarget) == nativeSeparators(b.linkTarget) ? Verdict::None
                                                                              : Verdict::Both;
  }
  if (a.modified != kUnknownTime && b.modified != kUnknownTime && a.modified != b.modified) {
    return a.modified > b.modified ? Verdict::Active : Verdict::Other;
  }
  if (!a.isDirectory && a.size != b.size) {
    return a.size > b.size ? Verdict::Active : Verdict::Other;
  }
  if (includePermissions && permissionsDiffer(a, b)) return Verdict::Both;
  return Verdict::None;
}

std::vector<const FileEntry*> rowsOf(const FileSystemModel& model) {
  std::vector<const FileEntry*> rows;
  const std::size_t count = model.rowCount();
  rows.reserve(count);
  for (std::size_t row = 0; row < count; ++row) rows.push_back(&model.entry(row));
  return rows;
}

}  // namespace

CompareMarks compareEntries(const std::vector<const FileEntry*>& active,
                            const std::vector<const FileEntry*>& other, bool includePermissions) {
  const NameMap activeMap = nameMap(active);
  const NameMap otherMap = nameMap(other);
  CompareMarks marks;
  for (const auto& [name, a] : activeMap) {
    const auto found = otherMap.find(name);
    if (found == otherMap.end()) {
      marks.active.insert(*name);
      continue;
    }
    switch (judge(*a, *found->second, includePermissions)) {
      case Verdict::None:
        break;
      case Verdict::Active:
        marks.active.insert(*name);
        break;
      case Verdict::Other:
        marks.other.insert(*name);
        break;
      case Verdict::Both:
        marks.active.insert(*name);
        marks.other.insert(*name);
        break;
    }
  }
  for (const auto& [name, b] : otherMap) {
    if (!activeMap.contains(name)) marks.other.insert(*name);
  }
  return marks;
}

CompareMarks compareModels(const FileSystemModel& active, const FileSystemModel& other,
                           bool includePermissions) {
  return compareEntries(rowsOf(active), rowsOf(other), includePermissions);
}

void PanelManager::compareDirectories() {
  Panel* activeOne = activePanel();
  if (!isListing(activeOne)) return;
  Panel* partner = listingCounterpart();
  if (!partner || !activeOne->model() || !partner->model()) return;
  CompareMarks marks =
      compareModels(*activeOne->model(), *partner->model(), compareIncludePermissions);
  activeOne->markNames(marks.active);
  partner->markNames(marks.other);
}

}  // namespace tsl
