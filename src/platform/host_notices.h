// What our own host hears from the library besides the answers: that a
// filter was given up. The library exports the two functions a file manager
// looks up and nothing else, so the host hands it a record of its own through
// the environment (SIFTKIT_HOST_NOTICES = "PID:ADDRESS", both hexadecimal),
// and the library writes into it from within MatchFileW. The process
// identifier keeps a child that inherited the variable from writing through
// an address of another process. Other hosts set nothing and hear nothing;
// they read the log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace siftkit {

struct HostNotices {
  static constexpr std::uint32_t kTag = 0x73667467;
  std::uint32_t tag = kTag;
  // Filters given up so far: one more for each give-up the library tells of.
  // Written only inside MatchFileW, so the thread that makes the calls reads
  // it between them without a lock.
  std::uint32_t given_up = 0;
  // The last give-up's log line, cut to fit, zero-terminated.
  char16_t message[512] = {};
};

inline constexpr std::u16string_view kHostNoticesVariable = u"SIFTKIT_HOST_NOTICES";

// The variable's value that points the library of this process at notices.
inline std::u16string HostNoticesValue(const HostNotices& notices) {
  auto hex = [](std::uint64_t v) {
    std::u16string out;
    do {
      out.insert(out.begin(), u"0123456789abcdef"[v & 15]);
      v >>= 4;
    } while (v != 0);
    return out;
  };
  return hex(platform::ProcessId()) + u":" + hex(std::uint64_t(reinterpret_cast<std::uintptr_t>(&notices)));
}

}  // namespace siftkit
