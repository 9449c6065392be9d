// The main window's size comes back exactly at the next start, also once a window
// manager has framed the window. The test's X server has no window manager, so the test plays
// its part: it reports a frame around the window the way a window manager does, through the
// window's _NET_FRAME_EXTENTS property. (A program has its own process-wide idea of the frame
// once it has seen one, which is why this runs in a process of its own.)
#include "app/main_frame_fixture.h"
#include "support/own_process.h"
#include "support/temp_dir.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <vector>

// Last: Xlib's macros would clash with the headers above.
#include <gdk/gdkx.h>

namespace tsl {
namespace {

// What a window manager with a title bar 24 pixels high and 1-pixel borders reports.
void reportFrame(wxTopLevelWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window->GetHandle());
  ASSERT_NE(gdkWindow, nullptr);
  const gulong extents[4] = {1, 1, 24, 1};  // left, right, top, bottom
  gdk_property_change(gdkWindow, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(extents), 4);
  gdk_display_flush(gdk_window_get_display(gdkWindow));
}

// What a window manager does to maximize a window and to give it back its own size: it states
// the window maximized (or not) in _NET_WM_STATE and moves and resizes it.
void playWindowManager(wxTopLevelWindow* window, bool maximized, const wxRect& area) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window->GetHandle());
  ASSERT_NE(gdkWindow, nullptr);
  // The toolkit takes atoms of its own for a property of type ATOM and converts them.
  std::vector<GdkAtom> states;
  if (maximized) {
    for (const char* name : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}) {
      states.push_back(gdk_atom_intern_static_string(name));
    }
  }
  gdk_property_change(gdkWindow, gdk_atom_intern_static_string("_NET_WM_STATE"),
                      gdk_atom_intern_static_string("ATOM"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(states.data()),
                      static_cast<int>(states.size()));
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
  XMoveResizeWindow(display, GDK_WINDOW_XID(gdkWindow), area.x, area.y,
                    static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
  XFlush(display);
}

wxSize shownSize(wxTopLevelWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window->GetHandle()), &width, &height);
  return {width, height};
}

class WindowGeometryTest : public MainFrameTest {};

// Only the size is compared: without a window manager to move the window into its frame, the
// frame reported here lies around the window where it was put, so the position the toolkit
// reports for the framed window is not where a window manager would have placed it.
TEST_F(WindowGeometryTest, SavedSizeComesBackExactlyAtEveryStart) {
  if (test::rerunInOwnProcess()) return;
  const nlohmann::json window = {{"x", 120}, {"y", 80}, {"w", 1000}, {"h", 640}};
  std::ofstream(sessionFile()) << nlohmann::json({{"version", 1}, {"window", window}}).dump();

  // Three starts: the first with no frame known to the program, the later ones with the frame
  // the first start saw.
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    open();
    const wxSize before = frame->GetSize();
    reportFrame(frame);
    if (start == 1) {
      // The toolkit has counted the frame into the outer size.
      ASSERT_TRUE(test::waitFor([&] { return frame->GetSize() == before + wxSize(2, 25); }))
          << frame->GetSize().x << "x" << frame->GetSize().y;
    } else {
      test::pumpEvents();
    }
    close();
    const auto saved = nlohmann::json::parse(test::readFile(sessionFile().string()));
    EXPECT_EQ(saved["window"]["w"], window["w"]);
    EXPECT_EQ(saved["window"]["h"], window["h"]);
  }
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

// A maximized window saves its own size and place with the maximized state beside them; the
// next start asks for that size and to be maximized, so un-maximizing gives the size back. A
// file without the state (an older one) opens at its size, not maximized.
TEST_F(WindowGeometryTest, MaximizedWindowKeepsItsOwnSizeApart) {
  if (test::rerunInOwnProcess()) return;
  const nlohmann::json window = {{"x", 120}, {"y", 80}, {"w", 1000}, {"h", 640}};
  std::ofstream(sessionFile()) << nlohmann::json({{"version", 1}, {"window", window}}).dump();
  const wxRect screen(0, 0, 1600, 1000);
  const auto saved = [] {
    return nlohmann::json::parse(test::readFile(sessionFile().string()))["window"];
  };

  open();
  EXPECT_FALSE(frame->IsMaximized());
  playWindowManager(frame, true, screen);
  ASSERT_TRUE(test::waitFor([&] {
    return frame->IsMaximized() && shownSize(frame) == screen.GetSize();
  })) << frame->IsMaximized()
      << " " << shownSize(frame).x << "x" << shownSize(frame).y;
  close();
  EXPECT_EQ(saved(),
            nlohmann::json({{"x", 120}, {"y", 80}, {"w", 1000}, {"h", 640}, {"maximized", true}}));

  // The window asks for its own size before the window manager maximizes it, and keeps it
  // across a save made while maximized.
  open();
  EXPECT_TRUE(frame->IsMaximized());
  EXPECT_EQ(shownSize(frame), wxSize(1000, 640));
  playWindowManager(frame, true, screen);
  ASSERT_TRUE(test::waitFor([&] { return shownSize(frame) == screen.GetSize(); }));
  frame->session().flush();
  EXPECT_EQ(saved()["w"], 1000);
  EXPECT_EQ(saved()["h"], 640);
  // Un-maximized, the window is its own size again and a move or resize of it counts.
  playWindowManager(frame, false, wxRect(200, 100, 900, 600));
  ASSERT_TRUE(
      test::waitFor([&] { return !frame->IsMaximized() && shownSize(frame) == wxSize(900, 600); }));
  close();
  EXPECT_EQ(saved()["w"], 900);
  EXPECT_EQ(saved()["h"], 600);
  EXPECT_EQ(saved()["maximized"], false);
}

}  // namespace
}  // namespace tsl
