// The application object: prepares the process-wide services (log, locale, image handlers,
// crash guard, running marker, theme), creates the main window and hands control to the
// toolkit's event loop. Everything the user sees after that belongs to the main window.
#pragma once

#include <wx/app.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

class wxKeyEvent;
class wxWindow;

namespace tsl {

class KeyHandOver;
class ModalStack;

class App : public wxApp {
 public:
  App();
  ~App() override;

  bool Initialize(int& argc, wxChar** argv) override;
  bool OnInit() override;
  int OnExit() override;
  void OnFatalException() override;
  void OnUnhandledException() override;
  bool OnExceptionInMainLoop() override;
  int FilterEvent(wxEvent& event) override;

 private:
  // An exception reached the event loop: save the session when possible, tell the user once
  // and end the process.
  void closeAfterError();
  static void endOnSignal(int signal);
  // Closes the window, once: when the message boxes have unwound, or at the deadline.
  void closeOnSignal();

  class CallbackTimer : public wxTimer {
   public:
    void Notify() override {
      if (action) action();
    }
    std::function<void()> action;
  };
  static constexpr int kSignalDeadlineMs = 5000;
  std::unique_ptr<ModalStack> modalStack;
  std::unique_ptr<KeyHandOver> keyHandOver;
  std::unique_ptr<CallbackTimer> signalDeadline;
  bool closingOnSignal = false;
  // GDK_GL was set here for the toolkit's start only, and is taken out again once it is read.
  bool openGlSwitchedOff = false;
};

// Alt+C, Alt+X and Alt+V in a text field, beside the usual Ctrl keys: true when the key
// copied or cut in focus, or was Alt+V in an editable field, which pastes once the clipboard's
// owner answers that it holds text (never waiting for that answer). Nothing is ever copied or
// cut out of a password field.
bool handleTextEntryClipboardKey(const wxKeyEvent& event, wxWindow* focus);

}  // namespace tsl
