#include "app/saved_panels.h"
#include "fuzz_targets.h"
#include "model/filter_store.h"
#include "panel/layout.h"
#include "session/filter_section.h"
#include "session/session_store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace tsl {

namespace {

using json = nlohmann::json;

// A snapshot written and read back must be the snapshot it was: otherwise every restart would
// move a panel a little further from where the user left it.
void expectStableSnapshot(const PanelSnapshot& snapshot) {
  const json written = snapshotToJson(snapshot);
  const PanelSnapshot again = snapshotFromJson(written);
  if (!sameSnapshot(snapshot, again) || snapshotToJson(again) != written) std::abort();
}

void readSnapshots(const SavedPanels& saved) {
  for (const PanelSnapshot& snapshot : saved.snapshots) expectStableSnapshot(snapshot);
  for (const auto& [key, snapshot] : saved.slotSnapshots) {
    if (slotForKey(key) < 0) std::abort();
    expectStableSnapshot(snapshot);
  }
  // The placement the restore makes of them stays inside the layout.
  const int active = saved.activeIndex();
  if (active < 0 || active >= layoutPanelCount(saved.layout)) std::abort();
  for (int index = -1; index <= layoutPanelCount(saved.layout); ++index) {
    (void)saved.snapshotAt(index);
  }
  (void)saved.activeSnapshot();
}

// One value of the document as each reader of a panel or a tab meets it.
void readValue(const json& value) {
  try {
    expectStableSnapshot(snapshotFromJson(value));
  } catch (const json::type_error&) {
  }
  try {
    const auto tabs = tabsFromJson(value);
    PanelSnapshot holder;
    holder.tabs = tabs;
    expectStableSnapshot(holder);
  } catch (const json::type_error&) {
  }
}

// The older shared tabs add saved filters and colour rules to the process-wide stores: start
// each input from empty ones so inputs do not pile up on each other.
void readSharedTabs(const json& value) {
  SavedFilterStore::instance().replaceAll({});
  GlobalFilter::instance().assign({});
  try {
    const auto tabs = sharedTabsFromJson(value, rulesFromJson);
    for (const PanelTab& tab : tabs) {
      if (tab.hasFilter() &&
          !SavedFilterStore::instance().find(static_cast<std::int64_t>(tab.filterId)))
        std::abort();
    }
    // What the panels read with those tabs.
    (void)snapshotFromJson(json::object(), tabs);
  } catch (const json::type_error&) {
  }
  SavedFilterStore::instance().replaceAll({});
  GlobalFilter::instance().assign({});
}

}  // namespace

int fuzzPanelSnapshot(const std::uint8_t* data, std::size_t size) {
  const SessionReading reading =
      readSessionText(std::string_view(reinterpret_cast<const char*>(data), size));
  const json& document = reading.document;
  // Quietly, as start-up reads them ahead, and noting the failed keys on a store that has no
  // file and never writes.
  readSnapshots(readSavedPanels(document, nullptr));
  SessionStore store{wxString()};
  readSnapshots(readSavedPanels(document, &store));
  (void)firstDirectoryOf(document);
  store.releaseDocument();

  if (!document.is_object()) return 0;
  if (const auto tabs = document.find("tabs"); tabs != document.end()) readSharedTabs(*tabs);
  int values = 0;
  for (const auto& [key, value] : document.items()) {
    readValue(value);
    if (value.is_array()) {
      int elements = 0;
      for (const json& element : value) {
        readValue(element);
        if (++elements > 16) break;
      }
    } else if (value.is_object()) {
      int members = 0;
      for (const auto& [name, member] : value.items()) {
        readValue(member);
        if (++members > 16) break;
      }
    }
    if (++values > 64) break;
  }
  return 0;
}

}  // namespace tsl
