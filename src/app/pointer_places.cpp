/*
 * On idle events of the main window, measures the shown controls of each shown top-level window
 * and logs one line of text per window when that text differs from the last round's. The idle
 * handler sets a PlaceLine's origin first, then addControls walks the child windows and addPanels
 * adds the panel parts of the main window. The finished text is both what is logged and what the
 * next round compares with.
 */
#include "app/pointer_places.h"

#include "app/main_frame.h"
#include "core/format.h"
#include "core/text.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "panel/panel_tab_bar.h"
#include "panel/tab_strip.h"
#include "views/file_list_view.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include <gdk/gdkx.h>

namespace tsl {

namespace {

struct PlaceLine {
  wxPoint origin;  // the window's corner on the screen
  std::string text;
  // Shared by the whole recursion of addControls, so field numbers run on through nested
  // containers.
  int fields = 0;

  // With the origin at 100,50, a rectangle at 110,80 sized 60 by 20 is written as 10,30,60,20.
  // Moving the whole window therefore changes nothing in the text.
  void add(const std::string& name, const wxRect& screen) {
    text += fmt::format("{}{}={},{},{},{}", text.empty() ? "" : "|", name, screen.x - origin.x,
                        screen.y - origin.y, screen.width, screen.height);
  }
};

void addControls(PlaceLine& line, const wxWindow* window) {
  for (const wxWindow* child : window->GetChildren()) {
    // A top-level child gets a line of its own from the idle handler. Skipping a hidden child
    // skips its whole subtree too.
    if (child->IsTopLevel() || !child->IsShownOnScreen()) continue;
    if (const auto* button = dynamic_cast<const wxButton*>(child)) {
      if (const wxString label = button->GetLabelText(); !label.empty())
        line.add(toUtf8(label), button->GetScreenRect());
    } else if (dynamic_cast<const wxTextCtrl*>(child)) {
      line.add(fmt::format("field{}", ++line.fields), child->GetScreenRect());
    }
    addControls(line, child);
  }
}

void addPanels(PlaceLine& line, MainFrame& frame) {
  PanelManager* panels = frame.panels();
  if (!panels) return;
  for (int index = 0; index < panels->panelCount(); ++index) {
    Panel* panel = panels->panelAt(index);
    // A hidden panel still uses up its index, so the prefixes of the others do not shift.
    if (!panel || !panel->IsShownOnScreen()) continue;
    const std::string prefix = fmt::format("panel{}.", index);
    if (const wxWindow* add = panel->tabBar().tabStrip()->addButton();
        add && add->IsShownOnScreen())
      line.add(prefix + "add-tab", add->GetScreenRect());
    const auto* list = dynamic_cast<const FileListView*>(panel->listingView());
    if (!list || !list->IsShownOnScreen()) continue;
    for (const ListColumn& column : list->columns()) {
      // A column at x 200 in a list scrolled by 50 starts at client x 150.
      const wxPoint corner = list->ClientToScreen(wxPoint(column.x - list->scrollX(), 0));
      line.add(prefix + column.title, wxRect(corner, wxSize(column.width, list->headerHeight())));
    }
  }
}

}  // namespace

void logPointerPlaces(MainFrame& frame) {
  const char* wanted = std::getenv("TSLN_LOG_PLACES");
  if (!debugLoggingEnabled() || !wanted || std::string_view(wanted) != "1") return;
  // Idle time follows every layout, font change and new window; only a change is written.
  frame.Bind(wxEVT_IDLE,
             [&frame, last = std::map<unsigned long, std::string>()](wxIdleEvent& event) mutable {
               // Lets other idle handlers run as well.
               event.Skip();
               std::map<unsigned long, std::string> now;
               for (wxWindow* window : wxTopLevelWindows) {
                 if (!window->IsShownOnScreen() || !window->GetHandle()) continue;
                 GdkWindow* surface = gtk_widget_get_window(window->GetHandle());
                 if (!surface || !GDK_IS_X11_WINDOW(surface)) continue;
                 PlaceLine line;
                 gdk_window_get_origin(surface, &line.origin.x, &line.origin.y);
                 addControls(line, window);
                 if (window == &frame) addPanels(line, frame);
                 // A window with no entries is left out of the new map, so it counts as gone.
                 if (line.text.empty()) continue;
                 const unsigned long id = gdk_x11_window_get_xid(surface);
                 if (const auto was = last.find(id); was == last.end() || was->second != line.text)
                   logDebug("places {:#x} {}", id, line.text);
                 now.emplace(id, std::move(line.text));
               }
               // A window gone is forgotten; one shown again is written anew.
               last = std::move(now);
             });
}

}  // namespace tsl
