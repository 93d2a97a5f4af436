// The two functions the host calls. Everything else is reached from here.
#include <cstdint>

#include "platform/export_abi.h"
#include "platform/platform.h"
#include "plugin/match_file.h"

namespace {

// Every call holds the library's lock from start to end: all state the
// library keeps (settings, caches, buffers, the content host) is touched only
// under it, so calls from several threads run one after the other.
struct LibraryLockHeld {
  LibraryLockHeld() { siftkit::platform::AcquireLibraryLock(); }
  ~LibraryLockHeld() { siftkit::platform::ReleaseLibraryLock(); }
  LibraryLockHeld(const LibraryLockHeld&) = delete;
  LibraryLockHeld& operator=(const LibraryLockHeld&) = delete;
};

}  // namespace

extern "C" {

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchFileW(const siftkit_char* filter, const siftkit_char* path) {
  const LibraryLockHeld held;
  return siftkit::MatchFileUnits(reinterpret_cast<const char16_t*>(filter), reinterpret_cast<const char16_t*>(path));
}

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchGetSetOptions(std::int32_t) {
  const LibraryLockHeld held;
  return siftkit::MatchOptions();
}

}  // extern "C"
