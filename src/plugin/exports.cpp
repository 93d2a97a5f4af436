// The two functions the host calls. Everything else is reached from here; no
// exception goes past them (plugin/match_file.h).
#include <cstdint>

#include "platform/export_abi.h"
#include "platform/platform.h"
#include "plugin/match_file.h"

namespace {

// Held from the start of every call to its end (the threading rule is in
// plugin/library_state.h).
struct LibraryLockHeld {
  // Saves that could not land yet are tried again at every call (cheap when
  // there are none); one that fails on the way stays pending for the next.
  LibraryLockHeld() noexcept {
    siftkit::platform::AcquireLibraryLock();
    try {
      siftkit::platform::RetrySettingsWrites();
    } catch (...) {
    }
  }
  ~LibraryLockHeld() { siftkit::platform::ReleaseLibraryLock(); }
  LibraryLockHeld(const LibraryLockHeld&) = delete;
  LibraryLockHeld& operator=(const LibraryLockHeld&) = delete;
};

}  // namespace

extern "C" {

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchFileW(const siftkit_char* filter, const siftkit_char* path) noexcept {
  const LibraryLockHeld held;
  return siftkit::MatchFileAnswer(reinterpret_cast<const char16_t*>(filter), reinterpret_cast<const char16_t*>(path));
}

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchGetSetOptions(std::int32_t) noexcept {
  const LibraryLockHeld held;
  return siftkit::MatchOptionsAnswer();
}

}  // extern "C"
