#include "panel/compare_marking.h"

#include "core/path_key.h"
#include "core/preferences.h"
#include "model/file_system_model.h"
#include "panel/panel_manager.h"

#include <functional>
#include <string_view>

namespace tsl {

namespace {

// One side's names in an open-addressing table that points at the names the model holds: a
// listing of 100,000 entries costs two allocations and copies no name, where a node map would
// allocate per entry (and the toolkit's own string hash copies the text first).
class NameTable {
 public:
  struct Named {
    std::size_t hash = 0;
    const FileEntry* entry = nullptr;
  };

  explicit NameTable(const std::vector<const FileEntry*>& entries) {
    std::size_t capacity = 16;
    while (capacity < entries.size() * 2) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
    distinct_.reserve(entries.size());
    for (const FileEntry* entry : entries) {
      if (entry->isParent) continue;
      const Named named{hashOf(entry->name), entry};
      Named& slot = slots_[slotOf(entry->name, named.hash)];
      // The first row of a name counts.
      if (slot.entry) continue;
      slot = named;
      distinct_.push_back(named);
    }
  }

  const FileEntry* find(const wxString& name, std::size_t hash) const {
    return slots_[slotOf(name, hash)].entry;
  }
  // Each name once, with its first row, in row order.
  const std::vector<Named>& distinct() const { return distinct_; }

 private:
  static std::size_t hashOf(const wxString& name) {
    return std::hash<std::wstring_view>()(std::wstring_view(name.wc_str(), name.length()));
  }
  std::size_t slotOf(const wxString& name, std::size_t hash) const {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Named& slot = slots_[i];
      if (!slot.entry || (slot.hash == hash && slot.entry->name == name)) return i;
    }
  }

  std::vector<Named> slots_;
  std::vector<Named> distinct_;
  std::size_t mask_ = 0;
};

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
  const NameTable activeNames(active);
  const NameTable otherNames(other);
  CompareMarks marks;
  marks.active.reserve(activeNames.distinct().size());
  marks.other.reserve(otherNames.distinct().size());
  for (const NameTable::Named& a : activeNames.distinct()) {
    const wxString& name = a.entry->name;
    const FileEntry* b = otherNames.find(name, a.hash);
    if (!b) {
      marks.active.insert(name);
      continue;
    }
    switch (judge(*a.entry, *b, includePermissions)) {
      case Verdict::None:
        break;
      case Verdict::Active:
        marks.active.insert(name);
        break;
      case Verdict::Other:
        marks.other.insert(name);
        break;
      case Verdict::Both:
        marks.active.insert(name);
        marks.other.insert(name);
        break;
    }
  }
  for (const NameTable::Named& b : otherNames.distinct()) {
    if (!activeNames.find(b.entry->name, b.hash)) marks.other.insert(b.entry->name);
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
  activeOne->marks().markNames(marks.active);
  partner->marks().markNames(marks.other);
}

}  // namespace tsl
