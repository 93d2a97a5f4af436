// Guarded calls on POSIX: C++ exceptions are caught; a fault signal raised on
// this thread during the call jumps back out of it. Our handlers are in place
// only for the length of the call, so the process's own come back after it.
// They run on an alternate signal stack: a callee that overflows its stack
// leaves no room on it for a handler.
#include <signal.h>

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

// Large enough for the handler, which only jumps. Thread-local storage
// without a destructor: the system frees it with the thread, also when our
// library has been unloaded by then (a destructor would run in unmapped code).
constexpr std::size_t kSignalStackBytes = 64 * 1024;
alignas(64) thread_local char signal_stack[kSignalStackBytes];

// Installs our alternate stack unless the thread has one already; answers
// whether it did, so the caller takes it away again after the call.
bool UseSignalStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return false;
  stack_t ours{};
  ours.ss_sp = signal_stack;
  ours.ss_size = kSignalStackBytes;
  return ::sigaltstack(&ours, nullptr) == 0;
}

void DropSignalStack() {
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
}

}  // namespace

bool GuardedCall(void (*body)(void*), void* context) {
  const bool own_stack = active_guard == nullptr && UseSignalStack();
  struct sigaction ours {};
  ours.sa_sigaction = OnFault;
  ours.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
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
  if (own_stack) DropSignalStack();
  return completed;
}

}  // namespace siftkit::platform
