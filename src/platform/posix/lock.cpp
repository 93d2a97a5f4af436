// The process-wide locks on POSIX: plain mutexes.
#include <pthread.h>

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

namespace {
pthread_mutex_t library_lock = PTHREAD_MUTEX_INITIALIZER;
}

void AcquireLibraryLock() { ::pthread_mutex_lock(&library_lock); }
void ReleaseLibraryLock() { ::pthread_mutex_unlock(&library_lock); }

}  // namespace siftkit::platform
