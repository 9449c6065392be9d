#include "support/gui_test.h"
#include "support/size_on_screen.h"
#include "support/test_env.h"
#include "support/toolkit_messages.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/uiaction.h>
#include <wx/uilocale.h>
#include <wx/window.h>
#include <wx/gdicmn.h>

#include <gdk/gdk.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace tsl::test {

namespace {

// The toolkit deletes a destroyed top-level window only when its loop goes idle, which a test
// that pumps events never lets it be: the window would go on painting and running its timers
// with callbacks into a fixture that is gone by the next case.
class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
  bool deletePending() {
    if (wxPendingDelete.IsEmpty()) return false;
    DeletePendingObjects();
    return true;
  }
};

}  // namespace

void pumpEvents() {
  for (int round = 0; round < 8; ++round) {
    wxTheApp->ProcessPendingEvents();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    bool any = false;
    if (loop) {
      while (loop->Pending()) {
        loop->Dispatch();
        any = true;
      }
    }
    if (auto* app = dynamic_cast<TestApp*>(wxTheApp); app && app->deletePending()) any = true;
    if (!any && !wxTheApp->HasPendingEvents()) break;
  }
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop) loop->DispatchTimeout(10);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
  return true;
}

bool sizeOnScreen(const wxWindow& window) {
  GtkWidget* widget = window.GetHandle();
  GdkWindow* shown =
      widget && gtk_widget_get_mapped(widget) ? gtk_widget_get_window(widget) : nullptr;
  if (!shown) return false;
  // The window's X size is the one the server last reported; the allocation follows it at the
  // toolkit's next layout, and the window's own size follows that.
  GtkAllocation allocation{};
  gtk_widget_get_allocation(widget, &allocation);
  const wxSize held = window.GetSize();
  return gdk_window_get_width(shown) == held.x && gdk_window_get_height(shown) == held.y &&
         allocation.width == held.x && allocation.height == held.y;
}

void warpPointer(wxPoint at) {
  GdkDisplay* display = gdk_display_get_default();
  if (GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display)))
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), at.x, at.y);
  gdk_display_flush(display);
}

namespace {

// Left to the toolkit, a failed assertion opens a modal message box that nobody answers: the
// case hangs until the run's time-out and nothing says why. It fails the case it happens in,
// where it happened, and the case goes on as the program itself would (which shows none).
void onToolkitAssertion(const wxString& file, int line, const wxString& function,
                        const wxString& condition, const wxString& message) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "toolkit assertion failed in " << function.utf8_str().data() << ": "
      << condition.utf8_str().data() << (message.empty() ? "" : ": ") << message.utf8_str().data();
}

}  // namespace

}  // namespace tsl::test

namespace {

// Every case starts with the pointer where a fresh X server puts it, in the middle of the
// screen. With no window manager the keyboard focus follows the pointer, so a pointer left by
// an earlier case's click or drag beside the window under test keeps the keys from it.
class PointerHome : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    // Through GDK itself: the toolkit's display size asks a window for its scale factor, and
    // with no window yet that is a toolkit critical.
    GdkRectangle screen{0, 0, 0, 0};
    if (GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0))
      gdk_monitor_get_geometry(monitor, &screen);
    tsl::test::warpPointer(wxPoint(screen.width / 2, screen.height / 2));
    tsl::test::pumpEvents();
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (done by CTest at discovery) must not need a display.
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  tsl::test::setUpTestEnvironment();
  ::setenv("GDK_BACKEND", "x11", 0);
  tsl::test::failOnToolkitMessages();
  wxSetAssertHandler(tsl::test::onToolkitAssertion);
  wxApp::SetInstance(new tsl::test::TestApp);
  if (!wxEntryStart(argc, argv)) return 2;
  wxTheApp->CallOnInit();
  wxUILocale::UseDefault();
  // An active loop lets queued calls and timers run while tests wait.
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  testing::UnitTest::GetInstance()->listeners().Append(new PointerHome);
  // The cases run inside the toolkit's main loop, as the program does, so that a modal dialog's
  // loop is a nested one. Each time its outermost loop returns, GTK writes the recent files list
  // a file chooser made into the home and hands the clipboard to a manager: the program does so
  // when it quits, a case that ran its dialogs outside any loop did after each of them, also
  // while it acted as another user, who cannot write there.
  struct Run {
    int rc = 1;
    bool done = false;
  } run;
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& r = *static_cast<Run*>(data);
        r.rc = RUN_ALL_TESTS();
        r.done = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      &run, nullptr);
  // A modal loop that ends quits the one around it too (the toolkit's own loop enters again
  // until it is told to end).
  while (!run.done) gtk_main();
  int rc = run.rc;
  wxTheApp->OnExit();
  wxEntryCleanup();
  tsl::test::tearDownTestEnvironment();
  return rc;
}
