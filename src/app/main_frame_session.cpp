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
#include "session/session_store.h"

#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/utils.h>

#include <cmath>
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
}

int MainFrame::readInt(const json& object, const char* key, int fallback) {
  const auto found = object.find(key);
  return found == object.end() ? fallback : sessionInt(*found);
}

void MainFrame::restoreSession() {
  SessionStore& store = sessionStore();
  const json& document = store.document();
  if (!document.is_object()) return;

  readSessionKey(store, document, "window", [this](const json& value) {
    if (value.is_object()) restoreWindowGeometry(value);
  });
  windowSizes_.read(store, document);

  SavedPanels saved = readSavedPanels(document, &store);
  if (saved.snapshots.empty()) return;

  std::vector<double> fractions;
  readSessionKey(store, document, "splitters",
                 [&fractions](const json& value) { fractions = numbersOf(value); });

  // Every slot's panel waits with its snapshot; the places of the layout take theirs from
  // "panels" first.
  panelManager_->restoreSlots(saved.slotSnapshots);
  panelManager_->restoreSession(saved.layout, saved.activeIndex(), saved.snapshots, fractions);

  const int current = panelManager_->layout();
  readSessionKey(store, document, "activeByLayout", [this, current](const json& value) {
    if (!value.is_object()) return;
    for (const auto& [code, index] : value.items()) {
      const int kind = layoutForCode(code);
      if (kind < 0 || kind == current || !index.is_number_integer()) continue;
      panelManager_->setActiveForLayout(kind, index.get<int>());
    }
  });
  readSessionKey(store, document, "splittersByLayout", [this, current](const json& value) {
    if (!value.is_object()) return;
    for (const auto& [code, values] : value.items()) {
      const int kind = layoutForCode(code);
      if (kind < 0 || kind == current || !values.is_array()) continue;
      panelManager_->setSplitterFractions(kind, numbersOf(values));
    }
  });
  restoreHistories(document);
  rebuildPanelMenus();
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
  writePanelSections(document, *panelManager_);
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
