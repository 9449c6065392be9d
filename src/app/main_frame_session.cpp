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
#include "session/filter_section.h"
#include "session/find_files_section.h"
#include "session/session_store.h"

#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/utils.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace tsl {

namespace {

using json = nlohmann::json;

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

}  // namespace

wxString MainFrame::firstDirectory() {
  // What restoreSession and the first wake will make of the document. A wrong guess only
  // costs a listing that is thrown away.
  return firstDirectoryOf(sessionJson());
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
  normalGeometry_ = wxRect(GetPosition(), ToDIP(sizeWithoutFrame(this)));
  // Asked before the window is shown, so the window manager maximizes it as it maps it and
  // keeps the size set above to give back when the user un-maximizes.
  const auto maximized = window.find("maximized");
  if (maximized != window.end() && sessionBool(*maximized)) Maximize();
}

void MainFrame::trackNormalGeometry() {
  const auto track = [this](wxEvent& event) {
    event.Skip();
    if (IsMaximized() || IsFullScreen() || IsIconized()) return;
    normalGeometry_ = wxRect(GetPosition(), ToDIP(sizeWithoutFrame(this)));
  };
  Bind(wxEVT_SIZE, track);
  Bind(wxEVT_MOVE, track);
}

int MainFrame::readInt(const json& object, const char* key, int fallback) {
  const auto found = object.find(key);
  return found == object.end() ? fallback : sessionInt(*found);
}

bool MainFrame::restoreSession() {
  trackNormalGeometry();
  SessionStore& store = sessionStore();
  SessionRestore restore(store, store.document());
  if (!restore.document().is_object()) return false;
  const bool restored = restoreSections(restore);
  restore.finish([this] { return captureSession(); });
  return restored;
}

bool MainFrame::restoreSections(SessionRestore& restore) {
  restore.section({"window"}, [&] {
    const json* window = restore.find("window");
    if (window && window->is_object()) restoreWindowGeometry(*window);
  });
  windows_.readSizes(restore);
  // The place and size are in force: the window may show, and the panels the later sections
  // fill are made.
  buildPanels();

  // A document without "filters" leaves no saved filters; one without "colours" leaves the
  // colour rules as they are.
  restore.section({"filters"}, [&restore] {
    const json* filters = restore.find("filters");
    readSavedFilters(filters ? *filters : json());
  });
  restore.section({"colours"}, [&restore] {
    if (const json* colours = restore.find("colours")) readColourRules(*colours);
  });
  // Older files kept one tab list for every panel.
  std::vector<PanelTab> sharedTabs;
  restore.section({"tabs"}, [&restore, &sharedTabs] {
    const json* tabs = restore.find("tabs");
    if (tabs && tabs->is_array()) sharedTabs = sharedTabsFromJson(*tabs, rulesFromJson);
  });

  SavedPanels saved;
  restore.section({"panels"}, [&restore, &saved, &sharedTabs] {
    const json* panels = restore.find("panels");
    if (!panels || !panels->is_array()) return;
    std::vector<PanelSnapshot> read;
    for (const json& element : *panels) {
      if (element.is_object()) read.push_back(snapshotFromJson(element, sharedTabs));
    }
    saved.snapshots = std::move(read);
  });
  if (saved.snapshots.empty()) {
    // The layout, the histories and the Find Files fields belong with the panels: without
    // any, none of them is applied, and the file keeps them.
    restore.stop();
    for (const char* key :
         {"splitters", "panelSlots", "active", "layout", "activeByLayout", "splittersByLayout"}) {
      restore.section({key}, {});
    }
    restoreHistorySections(restore);
    restore.section({"findFiles"}, {});
    return false;
  }
  // At least one panel shows a listing, or nothing would lead the content panels.
  bool anyListing = false;
  for (const PanelSnapshot& snapshot : saved.snapshots) {
    anyListing = anyListing || !isContentPresentation(snapshot.presentation);
  }
  if (!anyListing) saved.snapshots.front().presentation = Presentation::List;

  std::vector<double> fractions;
  if (const json* value = restore.find("splitters")) fractions = numbersOf(*value);

  restore.section({"panelSlots"}, [this, &restore, &saved, &sharedTabs] {
    const json* slots = restore.find("panelSlots");
    std::map<std::string, PanelSnapshot> read;
    if (slots && slots->is_object()) {
      for (const auto& [key, snapshot] : slots->items()) {
        if (slotForKey(key) < 0 || !snapshot.is_object()) continue;
        read.emplace(key, snapshotFromJson(snapshot, sharedTabs));
      }
    }
    saved.slotSnapshots = std::move(read);
    panelManager_->restoreSlots(saved.slotSnapshots);
  });

  restore.section({"active"}, [&restore, &saved] {
    if (const json* value = restore.find("active")) saved.active = sessionInt(*value);
  });
  restore.section({"layout"}, [&restore, &saved] {
    if (const json* value = restore.find("layout")) {
      saved.layout = layoutFromCode(sessionString(*value));
    }
  });
  panelManager_->restoreSession(saved.layout, saved.activeIndex(), saved.snapshots, fractions);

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
  restore.section({"findFiles"}, [&restore] {
    const json* fields = restore.find("findFiles");
    if (fields && fields->is_object()) readFindFiles(*fields);
  });
  rebuildPanelMenus();
  return true;
}

void MainFrame::restoreHistorySections(SessionRestore& restore) {
  for (std::int32_t i = 0; i < kHistoryKindCount; ++i) {
    const auto kind = static_cast<HistoryKind>(i);
    const char* key = historySessionKey(kind);
    if (!key) continue;
    restore.section({key}, [&restore, key, kind] { readHistory(restore.document(), key, kind); });
  }
}

void MainFrame::finishSessionRead() { sessionStore().releaseDocument(); }

json MainFrame::captureSession() {
  json document = json::object();
  document["version"] = 1;
  writeStoredPreferences(document);

  // A maximized window keeps its own size apart: saved as the size, the screen's size would
  // come back as the window's size once the user un-maximizes it after the next start.
  const bool maximized = IsMaximized();
  wxRect geometry(GetPosition(), ToDIP(sizeWithoutFrame(this)));
  if ((maximized || IsFullScreen()) && normalGeometry_) geometry = *normalGeometry_;
  document["window"] = {{"x", geometry.x},
                        {"y", geometry.y},
                        {"w", geometry.width},
                        {"h", geometry.height},
                        {"maximized", maximized}};
  // A separate window still open is saved with the size the user gave it, as on its closing.
  windows_.writeSizes(document);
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
  writePanelSections(document, *panelManager_);
  storeHistories(document);
  writeFilterSections(document);
  writeFindFiles(document);
  return document;
}

void MainFrame::saveSession() {
  switch (sessionStore().save(captureSession())) {
    case SessionStore::SaveResult::Failed:
      logDebug("the session could not be written to {}", sessionStore().path());
      break;
    case SessionStore::SaveResult::Refused:
      logDebug("the session is not saved: {} is not a regular file", sessionStore().path());
      break;
    default:
      break;
  }
}

void MainFrame::flushSession() { saveSession(); }

}  // namespace tsl
