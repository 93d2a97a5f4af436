// The two functions the host calls. Everything else is reached from here; no
// exception goes past them (plugin/match_file.h). Either may be called from
// any thread (the threading rule is in plugin/library_state.h).
#include <cstdint>

#include "platform/export_abi.h"
#include "plugin/shared_plan.h"

extern "C" {

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchFileW(const siftkit_char* filter, const siftkit_char* path) noexcept {
  return siftkit::MatchFileFromAnyThread(reinterpret_cast<const char16_t*>(filter),
                                         reinterpret_cast<const char16_t*>(path));
}

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchGetSetOptions(std::int32_t) noexcept {
  return siftkit::MatchOptionsFromAnyThread();
}

}  // extern "C"
