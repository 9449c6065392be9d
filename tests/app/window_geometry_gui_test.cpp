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
