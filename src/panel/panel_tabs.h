// A panel's named tabs: each a folder to go to, a saved filter to apply, or both. The list
// hands out the ids; a tab is told apart from its neighbours by its id, so the active tab
// survives tabs being moved, inserted and removed around it.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace tsl {

struct PanelTab {
  // 0 for a tab outside any list.
  std::uint64_t id = 0;
  wxString name;
  // Absolute; empty when the tab names no folder.
  wxString directory{};
  // A saved filter; 0 for none.
  std::uint64_t filterId = 0;

  bool hasDirectory() const { return !directory.empty(); }
  bool hasFilter() const { return filterId != 0; }
  bool isDirectoryOnly() const { return hasDirectory() && !hasFilter(); }
};

// Same name (case counts), same folder by path and same filter; the id does not count.
bool sameTab(const PanelTab& a, const PanelTab& b);
// What a list accepts: a name, and a folder or a filter.
bool isStorableTab(const PanelTab& tab);

class PanelTabList {
 public:
  std::vector<PanelTab> tabs;
  std::uint64_t nextId = 1;
  // After every change of the list.
  std::function<void()> onChanged;

  std::size_t size() const { return tabs.size(); }
  bool empty() const { return tabs.empty(); }
  const PanelTab& operator[](std::size_t index) const { return tabs[index]; }

  std::int64_t indexOf(std::uint64_t id) const;
  std::int64_t find(const PanelTab& tab) const;
  // A tab that isStorableTab refuses is dropped without notice; the stored tab gets a new id.
  void add(PanelTab tab);
  // Keeps the id of the tab replaced.
  void replaceAt(std::size_t index, PanelTab tab);
  void removeAt(std::size_t index);
  // to beyond the end (a negative step included, by wrap-around) means the last place.
  void move(std::size_t from, std::size_t to);
  // Ids saved with the tabs are never trusted: every tab gets a fresh one.
  void replaceAll(std::vector<PanelTab> replacement);
  std::vector<std::size_t> indicesWithFilter(std::uint64_t filterId) const;
  // A saved filter went away: tabs with a folder keep it, filter-only tabs go.
  void dropFilter(std::uint64_t filterId);

 private:
  void changed() const {
    if (onChanged) onChanged();
  }
};

// The position after stepping from active (-1 "All", i tab i) through "All" and count tabs,
// wrapping at both ends.
int cycledTabIndex(int active, int count, int step);

// The name a new tab proposes for a folder: its last component, the whole text for a root.
wxString tabNameForDirectory(const wxString& directory);

}  // namespace tsl
