// The library lock on Windows: an SRW lock around the export calls.
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

namespace {
SRWLOCK library_lock = SRWLOCK_INIT;
}

void AcquireLibraryLock() { ::AcquireSRWLockExclusive(&library_lock); }
void ReleaseLibraryLock() { ::ReleaseSRWLockExclusive(&library_lock); }

}  // namespace siftkit::platform
