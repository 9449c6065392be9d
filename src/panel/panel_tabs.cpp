/*
 * Edits a panel's tabs in place and runs onChanged once after an edit that goes through; a refused
 * tab, a bad index or a move to the same place returns before it. Positions shift with these edits
 * while ids do not, so an id kept across one is turned back into a position with indexOf. Stepping
 * between tabs and naming a new one need no list and stand apart.
 */
#include "panel/panel_tabs.h"

#include "core/path_key.h"

#include <algorithm>

namespace tsl {

bool sameTab(const PanelTab& a, const PanelTab& b) {
  if (a.name != b.name || a.filterId != b.filterId) return false;
  // An empty directory equals only another empty one, settled here so that samePath compares real
  // paths only.
  if (a.directory.empty() || b.directory.empty()) return a.directory.empty() == b.directory.empty();
  return samePath(a.directory, b.directory);
}

bool isStorableTab(const PanelTab& tab) {
  return !tab.name.empty() && (!tab.directory.empty() || tab.filterId != 0);
}

std::int64_t PanelTabList::indexOf(std::uint64_t id) const {
  if (id == 0) return -1;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].id == id) return static_cast<std::int64_t>(i);
  }
  return -1;
}

std::int64_t PanelTabList::find(const PanelTab& tab) const {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (sameTab(tabs[i], tab)) return static_cast<std::int64_t>(i);
  }
  return -1;
}

void PanelTabList::add(PanelTab tab) {
  if (!isStorableTab(tab)) return;
  // Overwrites whatever id the caller passed; nextId only grows, so a removed tab's id is not
  // handed out again.
  tab.id = nextId++;
  tabs.push_back(std::move(tab));
  changed();
}

void PanelTabList::replaceAt(std::size_t index, PanelTab tab) {
  if (index >= tabs.size() || !isStorableTab(tab)) return;
  PanelTab& stored = tabs[index];
  stored.name = std::move(tab.name);
  stored.directory = std::move(tab.directory);
  stored.filterId = tab.filterId;
  changed();
}

void PanelTabList::removeAt(std::size_t index) {
  if (index >= tabs.size()) return;
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));
  changed();
}

void PanelTabList::move(std::size_t from, std::size_t to) {
  if (tabs.empty() || from >= tabs.size()) return;
  to = std::min(to, tabs.size() - 1);
  if (from == to) return;
  PanelTab moving = std::move(tabs[from]);
  // Erasing first makes to the final position: moving 0 to 2 in A B C D leaves B C D, then gives B
  // C A D.
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(from));
  tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
  changed();
}

void PanelTabList::replaceAll(std::vector<PanelTab> replacement) {
  tabs = std::move(replacement);
  for (PanelTab& tab : tabs) tab.id = nextId++;
  changed();
}

std::vector<std::size_t> PanelTabList::indicesWithFilter(std::uint64_t filterId) const {
  std::vector<std::size_t> indices;
  if (filterId == 0) return indices;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].filterId == filterId) indices.push_back(i);
  }
  return indices;
}

void PanelTabList::dropFilter(std::uint64_t filterId) {
  if (filterId == 0) return;
  bool any = false;
  for (std::size_t i = 0; i < tabs.size();) {
    if (tabs[i].filterId != filterId) {
      ++i;
      continue;
    }
    any = true;
    if (tabs[i].hasDirectory()) {
      tabs[i].filterId = 0;
      ++i;
    } else {
      // The next tab slides into i, so i stays put.
      tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (any) changed();
}

int cycledTabIndex(int active, int count, int step) {
  if (count <= 0) return -1;
  const int positions = count + 1;
  // Shifted by one so that "All" is 0: with 3 tabs, stepping 1 from tab 2 gives 4 % 4 = 0, thus
  // -1.
  int position = (active + 1 + step) % positions;
  // The remainder keeps the sign of a backward step: from "All" by -1 it is -1, which becomes 3,
  // thus tab 2.
  if (position < 0) position += positions;
  return position - 1;
}

wxString tabNameForDirectory(const wxString& directory) {
  if (directory.empty()) return wxString();
  const wxString key = pathKey(directory);
  const int slash = key.Find('/', true);
  const wxString last = slash == wxNOT_FOUND ? key : key.Mid(static_cast<std::size_t>(slash) + 1);
  // Nothing after the last slash means there is no component to name.
  return last.empty() ? directory : last;
}

}  // namespace tsl
