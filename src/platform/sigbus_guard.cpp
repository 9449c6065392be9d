#include "platform/sigbus_guard.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace tsl {
namespace {

struct GuardFrame {
  sigjmp_buf jump;
  GuardFrame* previous;
};

// Constant-initialised and trivially destructible, so the handler can read it without a
// TLS wrapper call.
thread_local GuardFrame* tInnermost = nullptr;

struct sigaction gPreviousAction;
std::once_flag gInstallOnce;

void onSigbus(int signal, siginfo_t* info, void* context) {
  if (GuardFrame* frame = tInnermost) {
    // SA_NODEFER kept SIGBUS unblocked, so the mask needs no restoring on the way out.
    siglongjmp(frame->jump, 1);
  }
  if (gPreviousAction.sa_flags & SA_SIGINFO) {
    if (gPreviousAction.sa_sigaction) {
      gPreviousAction.sa_sigaction(signal, info, context);
      return;
    }
  } else if (gPreviousAction.sa_handler != SIG_DFL && gPreviousAction.sa_handler != SIG_IGN) {
    gPreviousAction.sa_handler(signal);
    return;
  }
  // Nobody else wants it: with the default action back in place the faulting instruction
  // runs again on return and the process ends as it would have without us.
  std::signal(SIGBUS, SIG_DFL);
}

void installHandler() {
  std::call_once(gInstallOnce, [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onSigbus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPreviousAction);
  });
}

// Kept out of line so the jump buffer's frame outlives everything the body touches.
[[gnu::noinline]] bool runGuarded(void (*call)(void*), void* argument) {
  installHandler();
  GuardFrame frame;
  frame.previous = tInnermost;
  if (sigsetjmp(frame.jump, 0) != 0) {
    tInnermost = frame.previous;
    return false;
  }
  tInnermost = &frame;
  try {
    call(argument);
  } catch (...) {
    tInnermost = frame.previous;
    throw;
  }
  tInnermost = frame.previous;
  return true;
}

struct CopyRequest {
  void* destination;
  const void* source;
  std::size_t count;
};

}  // namespace

bool runGuardingMappedRead(const std::function<void()>& body) {
  if (!body) throw std::bad_function_call();
  return runGuarded(
      [](void* argument) { (*static_cast<const std::function<void()>*>(argument))(); },
      const_cast<std::function<void()>*>(&body));
}

bool guardedCopy(void* destination, const void* source, std::size_t count) {
  if (count == 0) return true;
  CopyRequest request{destination, source, count};
  return runGuarded(
      [](void* argument) {
        auto* r = static_cast<CopyRequest*>(argument);
        std::memcpy(r->destination, r->source, r->count);
      },
      &request);
}

}  // namespace tsl
