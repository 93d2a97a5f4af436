// The two functions the host calls. Everything else is reached from here.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/export_abi.h"
#include "platform/platform.h"
#include "plugin/match_file.h"

// GCC announces AddressSanitizer with a macro, clang only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define SIFTKIT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIFTKIT_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// The length of a zero-terminated text. Called twice for every entry of a
// listing, so it looks at four code units at a time once the pointer is
// aligned: an aligned eight-byte read never crosses into another page. The
// sanitizers would take the read past the terminator for an error, so their
// builds count one unit at a time.
std::size_t Length(const char16_t* s) {
  const char16_t* p = s;
#if !defined(SIFTKIT_ADDRESS_SANITIZER)
  while (reinterpret_cast<std::uintptr_t>(p) % 8 != 0) {
    if (*p == 0) return std::size_t(p - s);
    ++p;
  }
  constexpr std::uint64_t kLow = 0x0001000100010001ull, kHigh = 0x8000800080008000ull;
  for (;;) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (((word - kLow) & ~word & kHigh) != 0) break;  // some unit is 0
    p += 4;
  }
#endif
  while (*p != 0) ++p;
  return std::size_t(p - s);
}

std::u16string_view View(const siftkit_char* s) {
  if (s == nullptr) return {};
  const auto* text = reinterpret_cast<const char16_t*>(s);
  return std::u16string_view(text, Length(text));
}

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
  // The host's texts are measured outside the lock: they are the caller's.
  const std::u16string_view filter_text = View(filter), path_text = View(path);
  const LibraryLockHeld held;
  return siftkit::MatchFile(filter_text, path_text);
}

SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchGetSetOptions(std::int32_t) {
  const LibraryLockHeld held;
  return siftkit::MatchOptions();
}

}  // extern "C"
