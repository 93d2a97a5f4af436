// Process and user services on Windows.
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

// Answers questions about the process and its surroundings straight from the system, keeping no
// state of its own. GetEnvironment and OwnModulePath treat a result that does not fit their buffer
// as a failure, not as a shortened text.
bool EscapeKeyPressed() { return ::GetAsyncKeyState(VK_ESCAPE) != 0; }

std::uint16_t SystemDefaultLanguage() { return ::GetSystemDefaultLangID(); }

bool GetEnvironment(std::u16string_view name, std::u16string& value) {
  const std::wstring n = Wide(name);
  std::vector<wchar_t> buffer(32768);
  ::SetLastError(0);
  const DWORD got = ::GetEnvironmentVariableW(n.c_str(), buffer.data(), DWORD(buffer.size()));
  // An empty value also returns zero; the error cleared beforehand tells it from an absent
  // variable, which leaves value untouched.
  if (got == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  if (got >= buffer.size()) return false;  // longer than any value the system allows
  value = U16(buffer.data(), got);
  return true;
}

std::uint32_t ProcessId() { return ::GetCurrentProcessId(); }

void SetEnvironment(std::u16string_view name, std::u16string_view value, bool unset) {
  const std::wstring n = Wide(name);
  const std::wstring v = Wide(value);
  ::SetEnvironmentVariableW(n.c_str(), unset ? nullptr : v.c_str());
}

// The function's own address picks the module this code is linked into, which in a plugin is the
// DLL and not the host's executable.
std::u16string OwnModulePath() {
  HMODULE self = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModulePath), &self);
  std::vector<wchar_t> buffer(32768);
  const DWORD got = ::GetModuleFileNameW(self, buffer.data(), DWORD(buffer.size()));
  if (got == 0 || got >= buffer.size()) return {};
  return U16(buffer.data(), got);
}

}  // namespace siftkit::platform
