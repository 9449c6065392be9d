/*
 * Keeps the saved filters in one list and hands out the ids by which they are found again.
 * Changing methods edit the list first and call the listener last, so it sees the finished state;
 * a refused call does not notify. An index can go stale when the list changes, while replacing an
 * entry keeps its id.
 */
#include "model/filter_store.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tsl {

SavedFilterStore& SavedFilterStore::instance() {
  static SavedFilterStore store;
  return store;
}

void SavedFilterStore::notify() const {
  if (onChanged) onChanged();
}

int64_t SavedFilterStore::takeId() {
  const int64_t id = nextId;
  if (nextId < std::numeric_limits<int64_t>::max()) ++nextId;
  return id;
}

void SavedFilterStore::replaceAll(std::vector<SavedFilter> entries) {
  filters = std::move(entries);
  // An id at the top of the range (only a damaged file holds one) cannot be followed: it
  // leaves the next id where it is rather than overflow.
  for (const SavedFilter& entry : filters) {
    if (entry.id < std::numeric_limits<int64_t>::max()) nextId = std::max(nextId, entry.id + 1);
  }
  // Fresh ids are given only after nextId has passed the restored ones: ids 5, 0, 0 with nextId at
  // 1 become 5, 6, 7 and leave nextId at 8.
  for (SavedFilter& entry : filters) {
    if (entry.id == 0) entry.id = takeId();
  }
  notify();
}

int64_t SavedFilterStore::add(SavedFilter filter) {
  if (filter.name.empty()) return 0;
  filter.id = takeId();
  filters.push_back(std::move(filter));
  // Read before notify, since the listener is free to change the list.
  const int64_t id = filters.back().id;
  notify();
  return id;
}

void SavedFilterStore::replaceAt(size_t index, SavedFilter filter) {
  if (index >= filters.size() || filter.name.empty()) return;
  filter.id = filters[index].id;
  filters[index] = std::move(filter);
  notify();
}

int64_t SavedFilterStore::copyAt(size_t index, const wxString& name) {
  if (index >= filters.size()) return 0;
  SavedFilter copy = filters[index];
  copy.name = name.empty() ? uniqueName(copy.name) : name;
  return add(std::move(copy));
}

bool SavedFilterStore::nameUsedByAssignedEntry(const wxString& name) const {
  return std::any_of(filters.begin(), filters.end(), [&](const SavedFilter& entry) {
    return entry.id != 0 && entry.name.CmpNoCase(name) == 0;
  });
}

wxString SavedFilterStore::uniqueName(const wxString& wanted) const {
  if (!wanted.empty() && !nameUsedByAssignedEntry(wanted)) return wanted;
  const wxString base = wanted.empty() ? wxString("Filter") : wanted;
  // With "Photos" and "Photos 2" taken, "Photos" gives "Photos 3" but "Photos 2" gives "Photos 2
  // 2": a number already in the name is not parsed.
  for (int n = 2;; ++n) {
    wxString candidate = base;
    candidate << " " << n;
    if (!nameUsedByAssignedEntry(candidate)) return candidate;
  }
}

void SavedFilterStore::removeAt(size_t index) {
  if (index >= filters.size()) return;
  filters.erase(filters.begin() + static_cast<std::ptrdiff_t>(index));
  notify();
}

// The pointer leads into the vector, so it must not be kept across a change to the list.
const SavedFilter* SavedFilterStore::find(int64_t id) const {
  const int64_t index = indexOf(id);
  return index < 0 ? nullptr : &filters[static_cast<size_t>(index)];
}

int64_t SavedFilterStore::indexOf(int64_t id) const {
  if (id == 0) return -1;
  for (size_t i = 0; i < filters.size(); ++i) {
    if (filters[i].id == id) return static_cast<int64_t>(i);
  }
  return -1;
}

// Passing an entry's own id as ignoredId lets it keep its name when it is edited.
bool SavedFilterStore::isNameTaken(const wxString& name, int64_t ignoredId) const {
  return std::any_of(filters.begin(), filters.end(), [&](const SavedFilter& entry) {
    return entry.id != ignoredId && entry.name.CmpNoCase(name) == 0;
  });
}

GlobalFilter& GlobalFilter::instance() {
  static GlobalFilter global;
  return global;
}

// Notifies even when the new rules equal the old ones.
void GlobalFilter::assign(std::vector<FilterRule> rules) {
  filter.rules = std::move(rules);
  if (onChanged) onChanged();
}

}  // namespace tsl
