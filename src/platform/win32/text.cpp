// Lower-casing with the system's own mapping.
#include "platform/platform.h"
#include "platform/win32/wide.h"

#include <cwctype>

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

namespace siftkit::platform {

bool AnsiToWide(std::string_view bytes, std::u16string& out) {
  out.clear();
  if (bytes.empty()) return true;
  const int need = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0);
  if (need <= 0) return false;
  out.resize(std::size_t(need));
  const int got = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                                        reinterpret_cast<wchar_t*>(out.data()), need);
  if (got != need) {
    out.clear();
    return false;
  }
  return true;
}

bool IsWhiteSpace(char16_t c) { return ::iswspace(wint_t(c)) != 0; }

}  // namespace siftkit::platform
