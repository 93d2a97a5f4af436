// The two functions the host calls. Everything else is reached from here.
#include <cstdint>

#include "platform/export_abi.h"
#include "plugin/match_file.h"

extern "C" {

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchFileW(const siftkit_char* filter, const siftkit_char* path) {
  return siftkit::MatchFileUnits(reinterpret_cast<const char16_t*>(filter), reinterpret_cast<const char16_t*>(path));
}

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchGetSetOptions(std::int32_t) { return siftkit::MatchOptions(); }

}  // extern "C"
