// The process-wide lock on POSIX: a plain mutex.
#include <mutex>
#include <new>

#include "platform/platform.h"

namespace siftkit::platform {

struct Lock {
  std::mutex mutex;
};

Lock* CreateLock() { return new (std::nothrow) Lock; }

bool WaitLock(Lock* lock) {
  if (lock == nullptr) return false;
  lock->mutex.lock();
  return true;
}

void ReleaseLock(Lock* lock) {
  if (lock != nullptr) lock->mutex.unlock();
}

void DestroyLock(Lock* lock) { delete lock; }

}  // namespace siftkit::platform
