#include "platform/crash_guard.h"

#include "core/operation_state.h"
#include "core/text.h"
#include "platform/crash_guard_markers.h"
#include "platform/sigbus_guard.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace tsl {

namespace {

constexpr int kPollMs = 200;
constexpr int kHeartbeatMs = 100;
constexpr const char* kAppName = "Tessaline";

// Shared with signal handlers and the watchdog: lock-free atomics and plain storage only.
std::atomic<bool> gGuiKnown{false};
pthread_t gGuiThread;
std::atomic<bool> gWorkerCrashed{false};
std::atomic<bool> gFatalClosing{false};
std::atomic<unsigned> gHeartbeat{0};
std::atomic<long long> gWatchdogMs{3000};
sem_t gWatchdogStart;
std::once_flag gInstallOnce;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
struct sigaction gPreviousSigbus;

// A crash on the GUI thread may come from running out of stack; the handler needs its own.
alignas(16) char gAltStack[64 * 1024];

CrashBox& crashBox() {
  static CrashBox box;
  return box;
}

bool onWorkerThread() { return gGuiKnown.load() && !pthread_equal(pthread_self(), gGuiThread); }

void writeError(const char* text) noexcept {
  const std::size_t length = std::strlen(text);
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}

// Never returns: the GUI thread's crash poll (or, failing that, the watchdog) ends the process.
[[noreturn]] void parkWorker() noexcept {
  if (!gWorkerCrashed.exchange(true)) ::sem_post(&gWatchdogStart);
  for (;;) ::pause();
}

void armWatchdog() noexcept { ::sem_post(&gWatchdogStart); }

// Waits until a crash is under way, then ends the process when the GUI thread shows no sign of
// life for the whole time-out: the message box could not be shown, or hangs.
void watchdogMain() {
  while (::sem_wait(&gWatchdogStart) != 0) {
  }
  unsigned seen = gHeartbeat.load();
  auto quietSince = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const unsigned now = gHeartbeat.load();
    if (now != seen) {
      seen = now;
      quietSince = std::chrono::steady_clock::now();
      continue;
    }
    if (std::chrono::steady_clock::now() - quietSince >=
        std::chrono::milliseconds(gWatchdogMs.load())) {
      writeError("Tessaline has crashed and has to close.\n");
      removeRunningMarkerNow();
      ::_exit(1);
    }
  }
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
  // A fault in a guarded mapped read is not a crash: that guard's handler jumps back.
  if (signal == SIGBUS && (gPreviousSigbus.sa_flags & SA_SIGINFO) && gPreviousSigbus.sa_sigaction)
    gPreviousSigbus.sa_sigaction(signal, info, context);
  if (onWorkerThread()) parkWorker();
  // The GUI thread itself: nothing can be shown safely from here.
  writeError("Tessaline has crashed and has to close.\n");
  removeRunningMarkerNow();
  ::_exit(1);
}

void onTerminate() {
  const wxString reason = describeCurrentException();
  if (onWorkerThread()) {
    std::fprintf(stderr, "Tessaline: a worker thread failed: %s\n", reason.utf8_str().data());
    parkWorker();
  }
  closeAfterFatalError(reason, false);
  // A fatal close was already under way and failed on the way out.
  removeRunningMarkerNow();
  ::_exit(1);
}

class HeartbeatTimer : public wxTimer {
 public:
  void Notify() override { gHeartbeat.fetch_add(1); }
};

// Shows the message; while the box is up its event loop keeps the watchdog content.
void present(const wxString& title, const wxString& message) {
  std::fprintf(stderr, "%s: %s\n", title.utf8_str().data(), message.utf8_str().data());
  std::fflush(stderr);
  const wxAppConsole* app = wxAppConsole::GetInstance();
  const bool gui = app && app->IsGUI() && !onWorkerThread();
  if (!gui || !crashBox()) return;
  HeartbeatTimer heartbeat;
  heartbeat.Start(kHeartbeatMs);
  crashBox()(title, message);
}

class CrashPoll : public wxTimer {
 public:
  void Notify() override {
    gHeartbeat.fetch_add(1);
    if (!gWorkerCrashed.load()) return;
    Stop();
    present(wxString(kAppName) + " has crashed",
            composeCrashMessage(CrashKind::Crash, wxString(), currentOperationText(), false));
    removeRunningMarker();
    std::fflush(nullptr);
    std::_Exit(1);
  }
};

CrashPoll* gPoll = nullptr;

void installHandlers() {
  // The mapped-read guard goes in first, so that ours sees every SIGBUS after it and hands the
  // guarded ones back to it.
  runGuardingMappedRead([] {});
  ::sem_init(&gWatchdogStart, 0, 0);
  std::thread(watchdogMain).detach();

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals)
    ::sigaction(signal, &action, signal == SIGBUS ? &gPreviousSigbus : nullptr);
  std::set_terminate(onTerminate);
}

}  // namespace

void startCrashGuard() {
  gGuiThread = pthread_self();
  gGuiKnown.store(true);
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t mine{};
    mine.ss_sp = gAltStack;
    mine.ss_size = sizeof gAltStack;
    ::sigaltstack(&mine, nullptr);
  }
  std::call_once(gInstallOnce, installHandlers);
  if (!wxAppConsole::GetInstance()) return;
  if (!gPoll) gPoll = new CrashPoll;  // lives as long as the process
  gPoll->Start(kPollMs, wxTIMER_CONTINUOUS);
}

void parkFatalWorkerThread() {
  if (onWorkerThread()) parkWorker();
}

wxString describeCurrentException() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "an unidentified error";
  try {
    std::rethrow_exception(current);
  } catch (const std::bad_alloc&) {
    return "it ran out of memory";
  } catch (const std::exception& error) {
    return fromUtf8Chars(error.what());
  } catch (...) {
  }
  return "an unidentified error";
}

void closeAfterFatalError(const wxString& reason, bool sessionSaved) {
  if (gFatalClosing.exchange(true)) return;
  armWatchdog();
  present(wxString(kAppName) + " has to close",
          composeCrashMessage(CrashKind::FatalError, reason, currentOperationText(), sessionSaved));
  removeRunningMarker();
  std::exit(1);
}

wxString composeCrashMessage(CrashKind kind, const wxString& reason, const char* operation,
                             bool sessionSaved) {
  wxString text = kAppName;
  if (kind == CrashKind::FatalError) {
    text += " has hit an error it cannot carry on from.";
    if (!reason.empty()) text += "\n\n" + reason + ".";
  } else {
    text += " has crashed and has to close.";
  }
  if (operation)
    text += "\n\nIt was " + fromUtf8Chars(operation) +
            wxString::FromUTF8(
                " at the time. That stopped where it was \u2014 what it had "
                "already done stands, and the rest has not happened.");
  if (sessionSaved)
    text += "\n\nYour settings and session were saved as they stood.";
  else
    text += wxString(
                "\n\nYour preferences were saved when you set them. The panels and the "
                "layout will come back as they were the last time ") +
            kAppName + " closed normally.";
  return text;
}

void setCrashBox(CrashBox box) { crashBox() = std::move(box); }

void setCrashWatchdogTimeout(std::chrono::milliseconds timeout) {
  gWatchdogMs.store(timeout.count());
}

}  // namespace tsl
