#include "support/gui_test.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/uiaction.h>
#include <wx/uilocale.h>
#include <wx/gdicmn.h>

#include <cstdlib>
#include <thread>

namespace tsl::test {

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

}  // namespace tsl::test

namespace {

// Every case starts with the pointer where a fresh X server puts it, in the middle of the
// screen. With no window manager the keyboard focus follows the pointer, so a pointer left by
// an earlier case's click or drag beside the window under test keeps the keys from it.
class PointerHome : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    const wxSize screen = wxGetDisplaySize();
    wxUIActionSimulator().MouseMove(screen.x / 2, screen.y / 2);
    tsl::test::pumpEvents();
  }
};

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (done by CTest at discovery) must not need a display.
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  tsl::test::setUpTestEnvironment();
  ::setenv("GDK_BACKEND", "x11", 0);
  wxApp::SetInstance(new TestApp);
  if (!wxEntryStart(argc, argv)) return 2;
  wxTheApp->CallOnInit();
  wxUILocale::UseDefault();
  // An active loop lets queued calls and timers run while tests wait.
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  testing::UnitTest::GetInstance()->listeners().Append(new PointerHome);
  int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  tsl::test::tearDownTestEnvironment();
  return rc;
}
