#include "app/app.h"

#include "app/app_services.h"
#include "app/key_hand_over.h"
#include "app/main_frame.h"
#include "platform/crash_guard.h"
#include "platform/realtime_rights.h"
#include "preview/prepare/preview_worker.h"
#include "preview/web_page_loader.h"
#include "core/format_size.h"
#include "imageio/image_handlers.h"
#include "ui/clipboard.h"
#include "ui/dialog_metrics.h"
#include "ui/gui_thread_watch.h"
#include "ui/icon_provider.h"
#include "ui/modal_stack.h"
#include "ui/window_helpers.h"

#include "core/format.h"

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>
#include <wx/uilocale.h>
#include <wx/weakref.h>

#include <pango/pangocairo.h>

#include <langinfo.h>
#include <signal.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace tsl {

namespace {

// Collation and the archive library's name conversion need a UTF-8 character locale: the
// user's when it is one, else C.UTF-8.
void useUtf8Locale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
  ::setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace

App::App() {
  // Before the toolkit or WebKit starts a thread, so that none of them, nor any process started
  // from here (WebKit's own among them), runs in a real-time class.
  dropRealTimeRights();
  // Popups placed in screen coordinates, key-state queries and raising windows need the X11
  // back end; a user's explicit choice stands.
  ::setenv("GDK_BACKEND", "x11", 0);
  // Nothing here draws with OpenGL; left on, the toolkit loads the OpenGL driver (with a
  // compiler library of some hundred megabytes) at start only to pick a visual for it. The
  // toolkit reads this once while it starts (see Initialize); a user's own setting stands.
  openGlSwitchedOff = ::getenv("GDK_GL") == nullptr;
  if (openGlSwitchedOff) ::setenv("GDK_GL", "disable", 1);
  // WebKit's default, set while no other thread runs, so that the web module can overwrite it
  // in place for WebKit's start (see web_page_view.cpp); a user's own value stands.
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 0);
  useUtf8Locale();
  // The program shows no toolkit assertions (the tests keep them) and logs from the
  // informational level; TSLN_LOG=debug brings the debug records back, the start-up time
  // line among them.
  wxSetAssertHandler(nullptr);
  const char* level = std::getenv("TSLN_LOG");
  wxLog::SetLogLevel(level && std::strcmp(level, "debug") == 0 ? wxLOG_Debug : wxLOG_Info);
}

App::~App() = default;

bool App::Initialize(int& argc, wxChar** argv) {
  const bool started = wxApp::Initialize(argc, argv);
  // Programs started from here get the user's environment: the switch was for this process's
  // toolkit only, which has read it by now. Removed before the first thread of our own
  // starts, so no other thread reads the environment meanwhile.
  if (openGlSwitchedOff) ::unsetenv("GDK_GL");
  // The first text measured waits until the font configuration is loaded, which takes tens
  // of milliseconds. Making the font map now starts that loading on the font library's own
  // thread while the toolkit reads its theme and the window is built.
  if (started) pango_cairo_font_map_get_default();
  return started;
}

bool App::OnInit() {
  if (!wxApp::OnInit()) return false;
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxImage::SetDefaultLoadFlags(wxImage::GetDefaultLoadFlags() & ~wxImage::Load_Verbose);
  SetAppName("Tessaline");
  wxUILocale::UseDefault();
  cacheLocaleSeparators();
  // The toolkit's decoders behind size guards, and the program's own formats after them.
  registerImageHandlers();

  modalStack = std::make_unique<ModalStack>();
  keyHandOver = std::make_unique<KeyHandOver>();
  installCrashGuard();
  const bool unclean = claimRunningMarker();
  applyThemePreference();
  showDefaultButtons();
  keepFrameSizesOfHiddenWindows();

  // The panels' directory watchers attach to the active event loop, and the main loop starts
  // only after this returns: the window is built under a loop of its own, whose sources the
  // main loop (the same GTK context) then serves.
  auto* frame = [] {
    wxGUIEventLoop startupLoop;
    wxEventLoopActivator activate(&startupLoop);
    return new MainFrame(makeProgramContentViews(), MainFrame::Showing::AtOnce);
  }();
  SetTopWindow(frame);
  // One call for all the notices: each box waits in a loop of its own, which would run a call
  // queued apart at once, so the next box would open over the one not yet answered.
  frame->CallAfter([frame, unclean] {
    if (unclean) frame->session().showUncleanExitNotice();
    frame->session().showUnreadableNotice();
    frame->session().warnIfElevated();
  });
  frame->CallAfter([] { logDebug("start-up finished"); });
  startGuiThreadWatchIfDebugging();
  // The desktop ends its session (and a terminal its job) with these: leave as a close that
  // cannot be vetoed does, with the session saved and the running marker removed.
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) SetSignalHandler(signal, &App::endOnSignal);
  return true;
}

void App::endOnSignal(int) {
  // Called from the event loop, not from the signal itself, and possibly from the loop of a
  // message box opened over another one. The window closes from the main loop only, once every
  // message box has returned: closing deletes its dialogs, and a message box still on the
  // stack below would be freed under its own call.
  auto* app = static_cast<App*>(wxTheApp);
  if (!app->signalDeadline) {
    // A loop that does not end (a drag in progress) does not keep the program: after a few
    // seconds the window closes all the same, as a program that ignores the signal is killed
    // soon after anyway.
    app->signalDeadline = std::make_unique<CallbackTimer>();
    app->signalDeadline->action = [app] { app->closeOnSignal(); };
    app->signalDeadline->StartOnce(kSignalDeadlineMs);
  }
  // Every message box is answered, also one that a call queued behind the one answered before
  // would open (the start-up notices come one after the other): that one is not shown at all.
  app->modalStack->unwind([app] { app->closeOnSignal(); });
}

void App::closeOnSignal() {
  if (closingOnSignal) return;
  closingOnSignal = true;
  signalDeadline->Stop();
  if (auto* frame = dynamic_cast<MainFrame*>(GetTopWindow())) {
    frame->Close(true);
  } else {
    ExitMainLoop();
  }
}

int App::OnExit() {
  stopGuiThreadWatch();
  signalDeadline.reset();
  keyHandOver.reset();
  modalStack.reset();
  IconProvider::instance().shutdown();
  // Text the program put on the clipboard outlives it only if it is handed over now.
  keepClipboardAfterExit();
  // A preview still reading when its panel or viewer went may use the toolkit's document and
  // image code; it gets a moment to end before the toolkit goes. One stuck on a hung mount is
  // let go with the process rather than holding up the exit.
  waitForParkedPreviewWorkers(std::chrono::seconds(2));
  waitForWebModuleLoad(std::chrono::seconds(2));
  releaseRunningMarker();
  return wxApp::OnExit();
}

void App::OnFatalException() { parkFatalThread(); }

void App::OnUnhandledException() { closeAfterError(); }

bool App::OnExceptionInMainLoop() {
  closeAfterError();
  return false;
}

void App::closeAfterError() {
  const wxString reason = describeCurrentException();
  bool saved = false;
  if (auto* frame = dynamic_cast<MainFrame*>(GetTopWindow())) {
    try {
      frame->session().flush();
      saved = true;
    } catch (...) {
      saved = false;
    }
  }
  endAfterFatalError(reason, saved);
}

int App::FilterEvent(wxEvent& event) {
  if (event.GetEventType() != wxEVT_CHAR_HOOK) return Event_Skip;
  return handleTextEntryClipboardKey(static_cast<wxKeyEvent&>(event), wxWindow::FindFocus())
             ? Event_Processed
             : Event_Skip;
}

bool handleTextEntryClipboardKey(const wxKeyEvent& event, wxWindow* focus) {
  if (event.ControlDown() || event.ShiftDown() || !event.AltDown()) return false;
  auto* entry = dynamic_cast<wxTextEntry*>(focus);
  if (!entry) return false;
  auto* text = dynamic_cast<wxTextCtrl*>(focus);
  const bool password = text && text->HasFlag(wxTE_PASSWORD);
  switch (event.GetKeyCode()) {
    case 'C':
      if (password || !entry->CanCopy()) return false;
      entry->Copy();
      return true;
    case 'X':
      if (password || !entry->CanCut()) return false;
      entry->Cut();
      return true;
    case 'V': {
      if (!entry->IsEditable()) return false;
      // The field's own CanPaste asks the clipboard's owner and waits for the answer, up to half
      // a minute for an owner that is busy or hung: the key is taken now and pastes once the
      // owner says the clipboard holds text.
      wxWeakRef<wxWindow> field(focus);
      askWhetherClipboardHasText([field](bool hasText) {
        auto* target = dynamic_cast<wxTextEntry*>(field.get());
        if (hasText && target && target->IsEditable()) target->Paste();
      });
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tsl
