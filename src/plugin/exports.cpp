// The two functions the host calls. Everything else is reached from here.
#include <cstdint>
#include <string_view>

#include "platform/export_abi.h"
#include "plugin/match_file.h"

namespace {

std::u16string_view View(const siftkit_char* s) {
  if (s == nullptr) return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(s));
}

}  // namespace

extern "C" {

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchFileW(const siftkit_char* filter, const siftkit_char* path) {
  return siftkit::MatchFile(View(filter), View(path));
}

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchGetSetOptions(std::int32_t) { return siftkit::MatchOptions(); }

}  // extern "C"
