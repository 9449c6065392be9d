// The crash guard: after a fatal error the process ends in an orderly way, with one message,
// its running marker removed and exit code 1.
//
// - An exception that reaches the toolkit's main loop: the application classifies it
//   (describeCurrentException), saves the session and calls closeAfterFatalError, which shows
//   "Tessaline has to close" and exits.
// - A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS) or an exception escaping a worker
//   thread: the worker is parked for good and the crash poll on the GUI thread notices within
//   200 ms, shows "Tessaline has crashed" and ends the process at once.
// - A crash on the GUI thread itself cannot show anything safely: a line goes to standard error,
//   the marker is removed and the process ends with code 1.
// - A watchdog thread makes sure the process ends within a few seconds even when the message
//   box cannot be shown or hangs (say, a parked worker holds a lock the toolkit needs): once a
//   crash is under way the GUI thread must show signs of life (a timer ticking in the box's own
//   event loop), or the watchdog removes the marker and exits with code 1.
//
// Install it once from the application's initialisation on the GUI thread (startCrashGuard),
// after the application object exists. It replaces the toolkit's own fatal-exception handling:
// do not also call wxHandleFatalExceptions.
#pragma once

#include <wx/string.h>

#include <chrono>
#include <functional>

namespace tsl {

enum class CrashKind { FatalError, Crash };

// Records the calling thread as the GUI thread, installs the signal and terminate handlers and
// the watchdog, and starts the crash poll (every 200 ms, when the application object exists).
// A further call only restarts the poll.
void startCrashGuard();

// For wxApp::OnFatalException: on a worker thread marks the crash and never returns; on the
// GUI thread (or before the guard knows it) returns at once.
void parkFatalWorkerThread();

// The reason for the fatal-error message, from inside a catch handler (or the toolkit's
// exception hooks): "it ran out of memory", the exception's own text, or "an unidentified
// error".
wxString describeCurrentException();

// Shows "Tessaline has to close" with the reason and exits with code 1, removing the marker.
// Returns at once only when a fatal close is already under way. GUI thread.
void closeAfterFatalError(const wxString& reason, bool sessionSaved);

// The message text; operation is the current operation text (UTF-8, may be null).
wxString composeCrashMessage(CrashKind kind, const wxString& reason, const char* operation,
                             bool sessionSaved);

// How the message is shown on the GUI thread, besides standard error, which always gets the
// text: the application installs the toolkit's message box (this library links no windows);
// tests put a recorder in its place. Without one only standard error gets it. GUI thread.
using CrashBox = std::function<void(const wxString& title, const wxString& message)>;
void setCrashBox(CrashBox box);

// How long the GUI thread may show no sign of life once a crash is under way (3 s by default).
void setCrashWatchdogTimeout(std::chrono::milliseconds timeout);

}  // namespace tsl
