// The library lock on POSIX: a futex word.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/platform.h"

namespace siftkit::platform {

namespace {

// Taken and given back on every call: a futex word, so that the uncontended
// case is one atomic exchange each way (a pthread mutex costs some sixty
// instructions a call). 0 free, 1 held, 2 held with sleepers.
std::atomic<int> library_lock{0};

void Futex(int op, int value) {
  ::syscall(SYS_futex, reinterpret_cast<int*>(&library_lock), op | FUTEX_PRIVATE_FLAG, value, nullptr, nullptr, 0);
}

}  // namespace

void AcquireLibraryLock() {
  int seen = 0;
  if (library_lock.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
  // Contended: mark the word as having sleepers and wait until it is free.
  if (seen != 2) seen = library_lock.exchange(2, std::memory_order_acquire);
  while (seen != 0) {
    Futex(FUTEX_WAIT, 2);
    seen = library_lock.exchange(2, std::memory_order_acquire);
  }
}

void ReleaseLibraryLock() {
  if (library_lock.exchange(0, std::memory_order_release) == 2) Futex(FUTEX_WAKE, 1);
}

}  // namespace siftkit::platform
