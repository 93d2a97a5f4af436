// The process-wide locks on Windows: an unnamed mutex object for the
// description cache, an SRW lock around the export calls.
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

Lock* CreateLock() { return reinterpret_cast<Lock*>(::CreateMutexW(nullptr, FALSE, nullptr)); }

bool WaitLock(Lock* lock) {
  if (lock == nullptr) return false;
  const DWORD got = ::WaitForSingleObject(reinterpret_cast<HANDLE>(lock), INFINITE);
  // An abandoned mutex is still owned by this thread now.
  return got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
}

void ReleaseLock(Lock* lock) {
  if (lock != nullptr) ::ReleaseMutex(reinterpret_cast<HANDLE>(lock));
}

void DestroyLock(Lock* lock) {
  if (lock != nullptr) ::CloseHandle(reinterpret_cast<HANDLE>(lock));
}

namespace {
SRWLOCK library_lock = SRWLOCK_INIT;
}

void AcquireLibraryLock() { ::AcquireSRWLockExclusive(&library_lock); }
void ReleaseLibraryLock() { ::ReleaseSRWLockExclusive(&library_lock); }

}  // namespace siftkit::platform
