// The process-wide locks on Windows: a critical section for the description
// cache (taken once per call in description mode: a mutex object would cost a
// call into the kernel each time, and the lock never leaves the process), an
// SRW lock around the export calls.
#include <new>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

Lock* CreateLock() {
  auto* section = new (std::nothrow) CRITICAL_SECTION;
  if (section == nullptr) return nullptr;
  ::InitializeCriticalSection(section);
  return reinterpret_cast<Lock*>(section);
}

bool WaitLock(Lock* lock) {
  if (lock == nullptr) return false;
  ::EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock));
  return true;
}

void ReleaseLock(Lock* lock) {
  if (lock != nullptr) ::LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock));
}

void DestroyLock(Lock* lock) {
  if (lock == nullptr) return;
  auto* section = reinterpret_cast<CRITICAL_SECTION*>(lock);
  ::DeleteCriticalSection(section);
  delete section;
}

namespace {
SRWLOCK library_lock = SRWLOCK_INIT;
}

void AcquireLibraryLock() { ::AcquireSRWLockExclusive(&library_lock); }
void ReleaseLibraryLock() { ::ReleaseSRWLockExclusive(&library_lock); }

}  // namespace siftkit::platform
