// The main window's session: its sections read at start-up and written at the close, and the
// notices shown once the window is up.
#include "app/frame_session.h"

#include "app/main_frame.h"
#include "app/saved_panels.h"
#include "core/elevation.h"
#include "core/format.h"
#include "core/history_store.h"
#include "core/int_rect.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "panel/layout.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "session/filter_section.h"
#include "session/find_files_section.h"
#include "session/preference_section.h"
#include "session/session_store.h"
#include "ui/confirm_dialog.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/utils.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include <gdk/gdkx.h>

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

// Room for a title bar and a border as the usual window managers draw them.
constexpr int kGuessedFrameWidth = 8;
constexpr int kGuessedFrameHeight = 40;

int readInt(const json& object, const char* key, int fallback) {
  const auto found = object.find(key);
  return found == object.end() ? fallback : sessionInt(*found);
}

}  // namespace

wxSize uncountedFrame(wxTopLevelWindow* window) {
  const wxSize counted = window->GetSize() - sizeWithoutFrame(window);
  if (counted.GetWidth() > 0 || counted.GetHeight() > 0) return wxSize(0, 0);
  // Without a window manager that reports its frames there is no frame to count, or none the
  // toolkit would ever learn of.
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display) ||
      !gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                           gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")))
    return wxSize(0, 0);
  return window->FromDIP(wxSize(kGuessedFrameWidth, kGuessedFrameHeight));
}

wxString FrameSession::firstDirectory() {
  // What restore and the first wake will make of the document. A wrong guess only
  // costs a listing that is thrown away.
  return firstDirectoryOf(sessionJson());
}

void FrameSession::restoreWindowGeometry(const json& window) {
  wxSize size(readInt(window, "w", 1100), readInt(window, "h", 700));
  // The saved size is without the window manager's frame; the toolkit takes an outer size and
  // takes off the frame it knows of (none until a window of this process has been framed).
  size = frame_.FromDIP(size) + (frame_.GetSize() - sizeWithoutFrame(&frame_));
  wxPoint position(readInt(window, "x", -1), readInt(window, "y", -1));
  const bool unplaced = position == wxPoint(-1, -1);
  int display = unplaced ? wxNOT_FOUND : wxDisplay::GetFromPoint(position);
  if (display == wxNOT_FOUND) display = 0;
  // A window as large as the work area is framed past its edges when the frame is not counted.
  wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
  area.SetSize(area.GetSize() - uncountedFrame(&frame_));
  const wxPoint origin = unplaced ? area.GetTopLeft() : position;
  const IntRect fitted = fitRectIntoArea({origin.x, origin.y, size.GetWidth(), size.GetHeight()},
                                         {area.x, area.y, area.width, area.height});
  if (unplaced) {
    frame_.SetSize(wxSize(fitted.width, fitted.height));
  } else {
    frame_.SetSize(fitted.x, fitted.y, fitted.width, fitted.height);
  }
  // Besides laying out the window, a client size set before the window is shown makes the
  // toolkit keep the window at this size and place it where asked once the window manager
  // frames it, the frame added around it.
  frame_.SetClientSize(frame_.GetClientSize());
  windowSizeRestored_ = true;
  if (wxDisplay::GetFromWindow(&frame_) == wxNOT_FOUND) frame_.Centre(wxBOTH);
  normalGeometry_ = wxRect(frame_.GetPosition(), frame_.ToDIP(sizeWithoutFrame(&frame_)));
  // Asked before the window is shown, so the window manager maximizes it as it maps it and
  // keeps the size set above to give back when the user un-maximizes.
  const auto maximized = window.find("maximized");
  if (maximized != window.end() && sessionBool(*maximized)) frame_.Maximize();
}

void FrameSession::trackNormalGeometry() {
  const auto track = [this](wxEvent& event) {
    event.Skip();
    if (frame_.IsMaximized() || frame_.IsFullScreen() || frame_.IsIconized()) return;
    normalGeometry_ = wxRect(frame_.GetPosition(), frame_.ToDIP(sizeWithoutFrame(&frame_)));
  };
  frame_.Bind(wxEVT_SIZE, track);
  frame_.Bind(wxEVT_MOVE, track);
}

bool FrameSession::restore(const std::function<void()>& buildPanels) {
  trackNormalGeometry();
  SessionStore& store = sessionStore();
  SessionRestore restore(store, store.document());
  if (!restore.document().is_object()) return false;
  const bool restored = restoreSections(restore, buildPanels);
  restore.finish([this] { return capture(); });
  return restored;
}

bool FrameSession::restoreSections(SessionRestore& restore,
                                   const std::function<void()>& buildPanels) {
  restore.section({"window"}, [&] {
    const json* window = restore.find("window");
    if (window && window->is_object()) restoreWindowGeometry(*window);
  });
  frame_.windows().readSizes(restore);
  // The place and size are in force: the window may show, and the panels the later sections
  // fill are made.
  buildPanels();
  PanelManager& panels = *frame_.panels();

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

  restore.section({"panelSlots"}, [&panels, &restore, &saved, &sharedTabs] {
    const json* slots = restore.find("panelSlots");
    std::map<std::string, PanelSnapshot> read;
    if (slots && slots->is_object()) {
      for (const auto& [key, snapshot] : slots->items()) {
        if (slotForKey(key) < 0 || !snapshot.is_object()) continue;
        read.emplace(key, snapshotFromJson(snapshot, sharedTabs));
      }
    }
    saved.slotSnapshots = std::move(read);
    panels.restoreSlots(saved.slotSnapshots);
  });

  restore.section({"active"}, [&restore, &saved] {
    if (const json* value = restore.find("active")) saved.active = sessionInt(*value);
  });
  restore.section({"layout"}, [&restore, &saved] {
    if (const json* value = restore.find("layout")) {
      saved.layout = layoutFromCode(sessionString(*value));
    }
  });
  panels.restoreSession(saved.layout, saved.activeIndex(), saved.snapshots, fractions);

  const int current = panels.layout();
  restore.section({"activeByLayout"}, [&panels, &restore, current] {
    const json* value = restore.find("activeByLayout");
    if (!value || !value->is_object()) return;
    for (const auto& [code, index] : value->items()) {
      const int kind = layoutForCode(code);
      if (kind < 0 || kind == current || !index.is_number_integer()) continue;
      panels.setActiveForLayout(kind, sessionInt(index));
    }
  });
  restore.section({"splittersByLayout"}, [&panels, &restore, current] {
    const json* value = restore.find("splittersByLayout");
    if (!value || !value->is_object()) return;
    for (const auto& [code, values] : value->items()) {
      const int kind = layoutForCode(code);
      if (kind < 0 || kind == current || !values.is_array()) continue;
      panels.setSplitterFractions(kind, numbersOf(values));
    }
  });
  restoreHistorySections(restore);
  restore.section({"findFiles"}, [&restore] {
    const json* fields = restore.find("findFiles");
    if (fields && fields->is_object()) readFindFiles(*fields);
  });
  frame_.menus().rebuildPanelMenus();
  return true;
}

void FrameSession::restoreHistorySections(SessionRestore& restore) {
  for (std::int32_t i = 0; i < kHistoryKindCount; ++i) {
    const auto kind = static_cast<HistoryKind>(i);
    const char* key = historySessionKey(kind);
    if (!key) continue;
    restore.section({key}, [&restore, key, kind] { readHistory(restore.document(), key, kind); });
  }
}

void FrameSession::finishRead() { sessionStore().releaseDocument(); }

json FrameSession::capture() {
  json document = json::object();
  document["version"] = 1;
  writePreferenceSection(document, fullDiskAccessAdvised_);

  // A maximized window keeps its own size apart: saved as the size, the screen's size would
  // come back as the window's size once the user un-maximizes it after the next start.
  const bool maximized = frame_.IsMaximized();
  wxRect geometry(frame_.GetPosition(), frame_.ToDIP(sizeWithoutFrame(&frame_)));
  if ((maximized || frame_.IsFullScreen()) && normalGeometry_) geometry = *normalGeometry_;
  document["window"] = {{"x", geometry.x},
                        {"y", geometry.y},
                        {"w", geometry.width},
                        {"h", geometry.height},
                        {"maximized", maximized}};
  // A separate window still open is saved with the size the user gave it, as on its closing.
  frame_.windows().writeSizes(document);
  PanelManager* panels = frame_.panels();
  if (!panels) return document;

  document["layout"] = std::string(layoutCode(panels->layout()));
  document["active"] = panels->activeIndex();
  json activeByLayout = json::object();
  json splittersByLayout = json::object();
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    const std::string code(layoutCode(kind));
    if (const std::optional<int> index = panels->activeForLayout(kind)) {
      activeByLayout[code] = *index;
    }
    const std::vector<double> fractions = panels->splitterFractionsForLayout(kind);
    if (!fractions.empty()) splittersByLayout[code] = fractions;
  }
  document["activeByLayout"] = activeByLayout;
  document["splitters"] = panels->splitterFractions();
  document["splittersByLayout"] = splittersByLayout;

  // A slot whose snapshot was read but never shown is written back as it was read.
  writePanelSections(document, *panels);
  storeHistories(document);
  writeFilterSections(document);
  writeFindFiles(document);
  return document;
}

void FrameSession::save() {
  switch (sessionStore().save(capture())) {
    case SessionStore::SaveResult::Failed:
      logDebug("the session could not be written to {}", sessionStore().path());
      break;
    case SessionStore::SaveResult::Refused:
      logDebug("the session is not saved: {} is not a regular file", sessionStore().path());
      break;
    case SessionStore::SaveResult::Unchanged:
    case SessionStore::SaveResult::Written:
      break;
  }
}

void FrameSession::flush() { save(); }

void FrameSession::showUncleanExitNotice() {
  logDebug("Tessaline did not exit cleanly: the notice is shown");
  ConfirmDialog::ask(&frame_,
                     "Tessaline did not exit cleanly. Please check for incomplete operations.",
                     {"OK"}, 0, 0);
}

void FrameSession::showUnreadableNotice() {
  const std::optional<wxString> copy = sessionStore().takeUnreadableNotice();
  if (!copy) return;
  const wxString path = sessionStore().path();
  if (sessionStore().foundSomethingElse()) {
    const std::string message = fmt::format(
        "{} is not a regular file (a symbolic link, perhaps), so Tessaline started with its "
        "default settings.\n\nIt is left as it is: settings changed now are not saved until it "
        "is removed.",
        path);
    logDebug("unreadable settings: the notice is shown: {}", message);
    ConfirmDialog::ask(&frame_, fromUtf8(message), {"OK"}, 0, 0);
    return;
  }
  const std::string message =
      copy->empty() ? fmt::format(
                          "The settings in {} could not be read, so Tessaline started with its "
                          "default settings.\n\nNo copy of the file could be made, so it is left "
                          "as it is: settings changed now are not saved until the file is "
                          "repaired or removed.",
                          path)
                    : fmt::format(
                          "The settings in {} could not be read, so Tessaline started with its "
                          "default settings.\n\nThe unreadable file was kept as {}.",
                          path, *copy);
  logDebug("unreadable settings: the notice is shown: {}", message);
  ConfirmDialog::ask(&frame_, fromUtf8(message), {"OK"}, 0, 0);
}

void FrameSession::warnIfElevated() {
  if (!isProcessElevated() || !warnElevated) return;
  const std::string account = elevatedAccountName();
  const std::string message = fmt::format(
      "{} is running as {}.\n\nThis means this process has elevated privileges, and many "
      "protections afforded\nby running as a normal user are absent. You will not see extra "
      "reminders and\nwarnings and you can damage your system easily and quickly.\n\nAs a "
      "reminder of this elevated state the window title carries a permanent\n\"running as "
      "{}\" suffix for as long as the session lasts.",
      "Tessaline", account, account);
  bool dontWarn = false;
  logDebug("elevated privileges: the warning is shown");
  ConfirmDialog::ask(&frame_, fromUtf8(message), {"OK"}, 0, 0,
                     "&Don't Warn About Elevated Privileges", &dontWarn);
  if (dontWarn) {
    warnElevated = false;
    save();
  }
}

void FrameSession::readPreferences() {
  readPreferenceSection(sessionStore(), sessionJson(), fullDiskAccessAdvised_);
}

}  // namespace tsl
