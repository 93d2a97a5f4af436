// Guarded calls on POSIX: C++ exceptions are caught; a fault signal raised on
// this thread during the call jumps back out of it. Our handlers are in place
// only for the length of the call, so the process's own come back after it.
#include <csetjmp>
#include <csignal>

#include "platform/platform.h"

namespace siftkit::platform {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof(kFaultSignals) / sizeof(kFaultSignals[0]);

// The innermost guarded call on this thread; null outside one.
thread_local sigjmp_buf* active_guard = nullptr;
// What was installed before the outermost guarded call, for a signal that
// arrives on a thread with no guarded call of its own.
struct sigaction previous_actions[kSignalCount];

void OnFault(int signal_number, siginfo_t*, void*) {
  if (active_guard != nullptr) siglongjmp(*active_guard, 1);
  // Not ours: hand the signal back to whoever had it; the faulting
  // instruction runs again and reaches that handler.
  for (int i = 0; i < kSignalCount; ++i) {
    if (kFaultSignals[i] == signal_number) ::sigaction(signal_number, &previous_actions[i], nullptr);
  }
}

}  // namespace

bool GuardedCall(void (*body)(void*), void* context) {
  struct sigaction ours{};
  ours.sa_sigaction = OnFault;
  ours.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&ours.sa_mask);
  struct sigaction saved[kSignalCount];
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kFaultSignals[i], &ours, &saved[i]);
  sigjmp_buf* const outer = active_guard;
  if (outer == nullptr) {
    for (int i = 0; i < kSignalCount; ++i) previous_actions[i] = saved[i];
  }

  sigjmp_buf here;
  // volatile: read after a siglongjmp.
  volatile bool completed = false;
  if (sigsetjmp(here, 1) == 0) {
    active_guard = &here;
    try {
      body(context);
      completed = true;
    } catch (...) {
    }
  }
  active_guard = outer;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kFaultSignals[i], &saved[i], nullptr);
  return completed;
}

}  // namespace siftkit::platform
