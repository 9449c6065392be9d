#include "app/main_frame.h"
#include "app/saved_panels.h"
#include "core/format.h"
#include "core/history_store.h"
#include "core/int_rect.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "panel/layout.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "core/history_list.h"
#include "session/session_store.h"

#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

namespace tsl {

namespace {

using json = nlohmann::json;

const char* sourceText(SourceKind kind) {
  switch (kind) {
    case SourceKind::Ftp:
      return "ftp";
    case SourceKind::Network:
      return "network";
    case SourceKind::DriveList:
      return "drives";
    default:
      return "local";
  }
}

const char* presentationText(Presentation presentation) {
  switch (presentation) {
    case Presentation::Icons:
      return "icons";
    case Presentation::Tree:
      return "tree";
    case Presentation::View:
      return "view";
    case Presentation::PlainView:
      return "plainview";
    case Presentation::Hex:
      return "hex";
    default:
      return "list";
  }
}

Presentation presentationFromText(const std::string& text) {
  if (text == "icons") return Presentation::Icons;
  if (text == "tree") return Presentation::Tree;
  if (text == "view") return Presentation::View;
  if (text == "plainview") return Presentation::PlainView;
  if (text == "hex") return Presentation::Hex;
  return Presentation::List;
}

bool isListingText(const json& snapshot) {
  const auto found = snapshot.find("presentation");
  if (found == snapshot.end() || !found->is_string()) return true;
  return !isContentPresentation(presentationFromText(found->get<std::string>()));
}

// The numbers of an array, in order; anything else in it is passed over.
std::vector<double> numbersOf(const json& value) {
  std::vector<double> numbers;
  if (!value.is_array()) return numbers;
  for (const json& element : value) {
    if (element.is_number()) numbers.push_back(element.get<double>());
  }
  return numbers;
}

// The window's size without the frame that the window manager draws around it: the size the
// toolkit gives the window system. The outer size counts that frame only once the window
// manager has reported it, which it never has while the window is being built, so an outer
// size saved at close came back one frame larger at every start.
wxSize sizeWithoutFrame(wxTopLevelWindow* window) {
  GtkWidget* widget = window->GetHandle();
  if (!widget || !GTK_IS_WINDOW(widget)) return window->GetSize();
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  return {width, height};
}

// The tabs of a snapshot. A damaged entry (not an object, no name, neither folder nor filter)
// is passed over: the list holds no tab that a user could not have made.
std::vector<PanelTab> savedTabsOf(const json& snapshot) {
  std::vector<PanelTab> tabs;
  const auto found = snapshot.find("tabs");
  if (found == snapshot.end() || !found->is_array()) return tabs;
  for (const json& saved : *found) {
    if (!saved.is_object()) continue;
    PanelTab tab;
    if (const auto name = saved.find("name"); name != saved.end() && name->is_string()) {
      tab.name = fromUtf8(name->get<std::string>());
    }
    if (const auto dir = saved.find("path"); dir != saved.end() && dir->is_string()) {
      tab.directory = fromUtf8(dir->get<std::string>());
    }
    if (const auto filter = saved.find("filter");
        filter != saved.end() && filter->is_number_unsigned()) {
      tab.filterId = filter->get<std::uint64_t>();
    }
    if (isStorableTab(tab)) tabs.push_back(std::move(tab));
  }
  return tabs;
}

// The typed reads of a saved panel: a member of the wrong JSON type (null included) throws the
// library's type error. Tab entries that are not objects are passed over, as the reader does.
void checkSnapshot(const json& snapshot) {
  for (const char* key : {"source", "path", "presentation", "sort"}) {
    if (const auto found = snapshot.find(key); found != snapshot.end()) sessionString(*found);
  }
  if (const auto found = snapshot.find("activeTab"); found != snapshot.end()) sessionInt(*found);
  if (const auto found = snapshot.find("ascending"); found != snapshot.end()) sessionBool(*found);
  const auto tabs = snapshot.find("tabs");
  if (tabs == snapshot.end() || !tabs->is_array()) return;
  for (const json& tab : *tabs) {
    if (!tab.is_object()) continue;
    for (const char* key : {"name", "path"}) {
      if (const auto found = tab.find(key); found != tab.end()) sessionString(*found);
    }
    if (const auto found = tab.find("filter"); found != tab.end()) {
      (void)found->get<std::uint64_t>();
    }
  }
}

// A saved place that is gone (its drive no longer mounted, the folder removed) gives way to the
// nearest folder above it that still exists, else to the home directory; no message.
wxString existingPlaceFor(const wxString& path) {
  if (path.empty()) return path;
  std::string bytes = toFileName(path);
  std::error_code error;
  if (std::filesystem::exists(bytes, error)) return path;
  while (!bytes.empty() && bytes.front() == '/') {
    const auto slash = bytes.rfind('/');
    bytes =
        slash == 0 ? (bytes.size() > 1 ? std::string("/") : std::string()) : bytes.substr(0, slash);
    if (!bytes.empty() && std::filesystem::is_directory(bytes, error)) return fromFileName(bytes);
  }
  return wxGetHomeDir();
}

}  // namespace

json MainFrame::snapshotOf(Panel* panel) {
  json snapshot = json::object();
  const PanelSource& source = panel->source();
  snapshot["source"] = sourceText(source.savedKind());
  const FileSystemModel* model = panel->model();
  snapshot["path"] = toUtf8(model ? source.savedPath(*model) : wxString());
  snapshot["presentation"] = presentationText(panel->presentation());
  snapshot["activeTab"] = panel->activeTabIndex();
  json tabs = json::array();
  for (const PanelTab& tab : panel->tabs().tabs) {
    json saved = json::object();
    saved["name"] = toUtf8(tab.name);
    if (tab.hasDirectory()) saved["path"] = toUtf8(tab.directory);
    if (tab.hasFilter()) saved["filter"] = tab.filterId;
    tabs.push_back(std::move(saved));
  }
  snapshot["tabs"] = std::move(tabs);
  return snapshot;
}

void MainFrame::applySnapshot(Panel* panel, const json& snapshot) {
  const wxString path = existingPlaceFor(snapshotPath(snapshot));
  Presentation presentation = Presentation::List;
  if (const auto found = snapshot.find("presentation");
      found != snapshot.end() && found->is_string()) {
    presentation = presentationFromText(found->get<std::string>());
  }
  if (!path.empty() && path != panel->modelPath()) panel->navigateTo(path);
  if (presentation != panel->presentation()) panel->setPresentation(presentation);
  // After the folder is asked for: the active tab is then judged by the folder it arrives at.
  panel->restoreTabs(savedTabsOf(snapshot), readInt(snapshot, "activeTab", -1));
}

wxString MainFrame::firstDirectory() {
  // What restoreSession and the first wake will make of the document. A wrong guess only
  // costs a listing that is thrown away.
  return firstDirectoryOf(sessionJson());
}

void MainFrame::applyPendingSnapshots() {
  if (!panelManager_ || panelManager_->startupDeferred()) return;
  for (int index = 0; index < panelManager_->panelCount(); ++index) {
    applyPendingSnapshot(panelManager_->panelAt(index));
  }
}

void MainFrame::applyPendingSnapshot(Panel* panel) {
  if (!panel) return;
  const auto pending = pendingSnapshots_.find(panel->slot());
  if (pending == pendingSnapshots_.end()) return;
  const json snapshot = std::move(pending->second);
  pendingSnapshots_.erase(pending);
  applySnapshot(panel, snapshot);
}

void MainFrame::restoreWindowGeometry(const json& window) {
  wxSize size(readInt(window, "w", 1100), readInt(window, "h", 700));
  // The saved size is without the window manager's frame; the toolkit takes an outer size and
  // takes off the frame it knows of (none until a window of this process has been framed).
  size = FromDIP(size) + (GetSize() - sizeWithoutFrame(this));
  wxPoint position(readInt(window, "x", -1), readInt(window, "y", -1));
  const bool unplaced = position == wxPoint(-1, -1);
  int display = unplaced ? wxNOT_FOUND : wxDisplay::GetFromPoint(position);
  if (display == wxNOT_FOUND) display = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
  const wxPoint origin = unplaced ? area.GetTopLeft() : position;
  const IntRect fitted = fitRectIntoArea({origin.x, origin.y, size.GetWidth(), size.GetHeight()},
                                         {area.x, area.y, area.width, area.height});
  if (unplaced) {
    SetSize(wxSize(fitted.width, fitted.height));
  } else {
    SetSize(fitted.x, fitted.y, fitted.width, fitted.height);
    windowPosition_ = wxPoint(fitted.x, fitted.y);
  }
  // Besides laying out the window, a client size set before the window is shown makes the
  // toolkit keep the window at this size and place it where asked once the window manager
  // frames it, the frame added around it.
  SetClientSize(GetClientSize());
  windowSizeRestored_ = true;
  if (wxDisplay::GetFromWindow(this) == wxNOT_FOUND) Centre(wxBOTH);
}

int MainFrame::readInt(const json& object, const char* key, int fallback) {
  const auto found = object.find(key);
  return found == object.end() ? fallback : sessionInt(*found);
}

bool MainFrame::restoreSession() {
  SessionStore& store = sessionStore();
  SessionRestore restore(store, store.document());
  if (!restore.document().is_object()) return false;
  const bool restored = restoreSections(restore);
  restore.finish([this] { return captureSession(); });
  return restored;
}

bool MainFrame::restoreSections(SessionRestore& restore) {
  const json& document = restore.document();
  restore.section({"window"}, [&] {
    const json* window = restore.find("window");
    if (window && window->is_object()) restoreWindowGeometry(*window);
  });
  const std::pair<const char*, wxSize*> sizes[] = {
      {"viewerText", &windowSizes_.viewerText}, {"viewerArchive", &windowSizes_.viewerArchive},
      {"viewerHex", &windowSizes_.hexViewer},   {"diff", &windowSizes_.diff},
      {"editor", &windowSizes_.editor},
  };
  for (const auto& [key, size] : sizes) {
    restore.section({key}, [&document, key = key, size = size] {
      wxSize read = *size;
      readWindowSize(document, key, read);
      *size = read;
    });
  }

  SavedPanels saved = readSavedPanels(document, nullptr);
  // Every typed member of every snapshot is read here, so that a damaged one costs the panels
  // before anything of them is applied, not a panel later when it wakes.
  if (!restore.section({"panels"}, [&saved] {
        for (const json& snapshot : saved.snapshots) checkSnapshot(snapshot);
      })) {
    saved.snapshots.clear();
  }
  std::vector<json>& snapshots = saved.snapshots;
  if (snapshots.empty()) {
    // The layout, the histories and the rest belong with the panels: without any, none of
    // them is applied, and the file keeps them.
    restore.stop();
    for (const char* key :
         {"splitters", "panelSlots", "active", "layout", "activeByLayout", "splittersByLayout"}) {
      restore.section({key}, {});
    }
    restoreHistorySections(restore);
    return false;
  }
  bool anyListing = false;
  for (const json& snapshot : snapshots) anyListing = anyListing || isListingText(snapshot);
  if (!anyListing) snapshots.front()["presentation"] = "list";

  std::vector<double> fractions;
  if (const json* value = restore.find("splitters")) fractions = numbersOf(*value);

  // Every slot's panel waits with its snapshot; the places of the layout take theirs from
  // "panels" first.
  if (!restore.section({"panelSlots"}, [&saved] {
        for (const auto& entry : saved.slotSnapshots) checkSnapshot(entry.second);
      })) {
    saved.slotSnapshots.clear();
  }
  for (const auto& [slot, snapshot] : saved.slotSnapshots) {
    panelManager_->panelForSlot(slot);
    pendingSnapshots_[slot] = snapshot;
  }

  int active = 0;
  restore.section({"active"}, [&restore, &active] {
    if (const json* value = restore.find("active")) active = sessionInt(*value);
  });
  LayoutKind layout = kLayoutTwoLeftRight;
  restore.section({"layout"}, [&restore, &layout] {
    if (const json* value = restore.find("layout")) layout = layoutFromCode(sessionString(*value));
  });
  // The places' snapshots follow what was applied, not what readSavedPanels guessed.
  saved.active = active;
  saved.layout = layout;
  panelManager_->restoreSession(saved.layout, saved.activeIndex(), fractions);
  for (int index = 0; index < panelManager_->panelCount(); ++index) {
    Panel* panel = panelManager_->panelAt(index);
    const json* snapshot = saved.snapshotAt(index);
    if (panel && snapshot) pendingSnapshots_[panel->slot()] = *snapshot;
  }

  const int current = panelManager_->layout();
  restore.section({"activeByLayout"}, [this, &restore, current] {
    const json* value = restore.find("activeByLayout");
    if (!value || !value->is_object()) return;
    for (const auto& [code, index] : value->items()) {
      const int kind = layoutForCode(code);
      if (kind < 0 || kind == current || !index.is_number_integer()) continue;
      panelManager_->setActiveForLayout(kind, sessionInt(index));
    }
  });
  restore.section({"splittersByLayout"}, [this, &restore, current] {
    const json* value = restore.find("splittersByLayout");
    if (!value || !value->is_object()) return;
    for (const auto& [code, values] : value->items()) {
      const int kind = layoutForCode(code);
      if (kind < 0 || kind == current || !values.is_array()) continue;
      panelManager_->setSplitterFractions(kind, numbersOf(values));
    }
  });
  restoreHistorySections(restore);
  rebuildPanelMenus();
  return true;
}

void MainFrame::restoreHistorySections(SessionRestore& restore) {
  for (std::int32_t i = 0; i < kHistoryKindCount; ++i) {
    const auto kind = static_cast<HistoryKind>(i);
    const char* key = historySessionKey(kind);
    if (!key) continue;
    restore.section({key}, [&restore, key, kind] {
      const json* member = restore.find(key);
      if (!member || !member->is_array()) return;
      // Only the newest entries can be kept: a list of a million costs no more than a full one.
      std::vector<wxString> texts;
      for (auto element = member->rbegin();
           element != member->rend() && texts.size() < HistoryList::kMaximum; ++element) {
        if (element->is_string()) texts.push_back(sessionWxString(*element));
      }
      std::reverse(texts.begin(), texts.end());
      HistoryList::get(kind).assign(std::move(texts));
    });
  }
}

void MainFrame::finishSessionRead() { sessionStore().releaseDocument(); }

json MainFrame::captureSession() {
  json document = json::object();
  document["version"] = 1;
  writeStoredPreferences(document);

  const wxPoint position = GetPosition();
  const wxSize size = ToDIP(sizeWithoutFrame(this));
  document["window"] = {
      {"x", position.x}, {"y", position.y}, {"w", size.GetWidth()}, {"h", size.GetHeight()}};
  // No separate window exists yet to report a live size: the remembered ones are written.
  windowSizes_.write(document, {});
  if (!panelManager_) return document;

  document["layout"] = std::string(layoutCode(panelManager_->layout()));
  document["active"] = panelManager_->activeIndex();
  json activeByLayout = json::object();
  json splittersByLayout = json::object();
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    const std::string code(layoutCode(kind));
    if (const std::optional<int> index = panelManager_->activeForLayout(kind)) {
      activeByLayout[code] = *index;
    }
    const std::vector<double> fractions = panelManager_->splitterFractionsForLayout(kind);
    if (!fractions.empty()) splittersByLayout[code] = fractions;
  }
  document["activeByLayout"] = activeByLayout;
  document["splitters"] = panelManager_->splitterFractions();
  document["splittersByLayout"] = splittersByLayout;

  // A slot whose snapshot was read but never shown is written back as it was read.
  auto snapshotOfSlot = [this](Panel* panel) {
    const auto pending = pendingSnapshots_.find(panel->slot());
    return pending != pendingSnapshots_.end() ? pending->second : snapshotOf(panel);
  };
  json panels = json::array();
  for (int index = 0; index < panelManager_->panelCount(); ++index) {
    if (Panel* panel = panelManager_->panelAt(index)) panels.push_back(snapshotOfSlot(panel));
  }
  document["panels"] = panels;
  json slots = json::object();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = panelManager_->slotPanel(slot)) {
      slots[std::string(slotKey(slot))] = snapshotOfSlot(panel);
    }
  }
  document["panelSlots"] = slots;
  storeHistories(document);
  return document;
}

void MainFrame::saveSession() {
  if (sessionStore().save(captureSession()) == SessionStore::SaveResult::Failed) {
    logDebug("the session could not be written to {}", sessionStore().path());
  }
}

void MainFrame::flushSession() { saveSession(); }

}  // namespace tsl
