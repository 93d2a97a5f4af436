// Lower-casing with the system's own mapping.
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

void LowerInPlace(char16_t* text, std::size_t n) {
  // CharLowerBuffW takes a DWORD length; texts here are far below that, but
  // walk in chunks so no length is ever truncated.
  auto* p = reinterpret_cast<wchar_t*>(text);
  while (n > 0) {
    const DWORD chunk = n > 0x40000000 ? 0x40000000 : DWORD(n);
    ::CharLowerBuffW(p, chunk);
    p += chunk;
    n -= chunk;
  }
}

}  // namespace siftkit::platform
