// The process-wide saved filters that panels place on their tabs, and the global filter that
// only colours. Both live on the GUI thread and tell one listener about every change.
#pragma once

#include "model/filter.h"

#include <functional>
#include <vector>

namespace tsl {

class SavedFilterStore {
 public:
  static SavedFilterStore& instance();

  // Session restore: takes the list as it is, gives entries without an id fresh ids.
  void replaceAll(std::vector<SavedFilter> entries);
  // Appends under a fresh id and returns it; a filter without a name is refused (0).
  int64_t add(SavedFilter filter);
  // Replaces the entry at the index, keeping its id; refused for a bad index or no name.
  void replaceAt(size_t index, SavedFilter filter);
  // Appends a copy of the entry at the index under `name`, or under a unique form of the
  // entry's own name when `name` is empty. Returns the copy's id, 0 for a bad index.
  int64_t copyAt(size_t index, const wxString& name);
  // `wanted` when no entry has it (case aside), else "{base} {n}" from n = 2.
  wxString uniqueName(const wxString& wanted) const;
  void removeAt(size_t index);
  const SavedFilter* find(int64_t id) const;
  int64_t indexOf(int64_t id) const;
  bool isNameTaken(const wxString& name, int64_t ignoredId) const;

  std::vector<SavedFilter> filters;
  int64_t nextId = 1;
  std::function<void()> onChanged;

 private:
  void notify() const;
  // The next id, which then moves on; it stops at the largest id rather than overflow.
  int64_t takeId();
  bool nameUsedByAssignedEntry(const wxString& name) const;
};

class GlobalFilter {
 public:
  static GlobalFilter& instance();

  void assign(std::vector<FilterRule> rules);

  ListingFilter filter;
  std::function<void()> onChanged;
};

}  // namespace tsl
