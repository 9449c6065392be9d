#include "app/saved_panels.h"

#include "core/text.h"
#include "session/session_store.h"

#include <wx/utils.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tsl {

namespace {

using json = nlohmann::json;

// Reads one key the way readSessionKey does; without a store a bad value is simply skipped.
void readKey(const json& document, SessionStore* store, std::string_view key,
             const std::function<void(const json&)>& read) {
  if (store) {
    readSessionKey(*store, document, key, read);
    return;
  }
  if (!document.is_object()) return;
  const auto found = document.find(key);
  if (found == document.end()) return;
  try {
    read(*found);
  } catch (const json::exception&) {
  }
}

}  // namespace

int SavedPanels::activeIndex() const {
  return active >= 0 && active < layoutPanelCount(layout) ? active : 0;
}

const json* SavedPanels::snapshotAt(int index) const {
  if (index < 0 || index >= layoutPanelCount(layout)) return nullptr;
  if (static_cast<std::size_t>(index) < snapshots.size()) {
    return &snapshots[static_cast<std::size_t>(index)];
  }
  const int slot = layoutSlots(layout)[static_cast<std::size_t>(index)];
  for (const auto& [owner, snapshot] : slotSnapshots) {
    if (owner == slot) return &snapshot;
  }
  return nullptr;
}

SavedPanels readSavedPanels(const json& document, SessionStore* store) {
  SavedPanels saved;
  if (!document.is_object()) return saved;
  readKey(document, store, "panels", [&saved](const json& value) {
    if (!value.is_array()) return;
    for (const json& element : value) {
      if (element.is_object()) saved.snapshots.push_back(element);
    }
  });
  if (saved.snapshots.empty()) return saved;
  readKey(document, store, "panelSlots", [&saved](const json& value) {
    if (!value.is_object()) return;
    for (const auto& [key, snapshot] : value.items()) {
      const int slot = slotForKey(key);
      if (slot < 0 || !snapshot.is_object()) continue;
      saved.slotSnapshots.emplace_back(slot, snapshot);
    }
  });
  readKey(document, store, "active",
          [&saved](const json& value) { saved.active = sessionInt(value); });
  readKey(document, store, "layout",
          [&saved](const json& value) { saved.layout = layoutFromCode(sessionString(value)); });
  return saved;
}

wxString snapshotPath(const json& snapshot) {
  const auto found = snapshot.find("path");
  if (found == snapshot.end() || !found->is_string()) return wxString();
  return fromUtf8(found->get_ref<const std::string&>());
}

wxString firstDirectoryOf(const json& document) {
  const SavedPanels saved = readSavedPanels(document, nullptr);
  if (const json* snapshot = saved.activeSnapshot()) {
    const wxString path = snapshotPath(*snapshot);
    if (!path.empty()) return path;
  }
  return wxGetHomeDir();
}

}  // namespace tsl
