// The file version of a loaded module's VERSIONINFO resource.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/library_version.h"

namespace siftkit::platform {

// Finds the loaded module that contains the address, then reads the version from that module's
// file on disk as three dotted numbers. A step that fails, or a file without version data, gives
// an empty string.
std::u16string LibraryVersion(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return {};
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
  if (length == 0 || length >= path.size()) return {};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path.data(), 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  // The query copies nothing: fixed points into block, which must stay alive while the fields are
  // read.
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) || fixed == nullptr ||
      fixed_size < sizeof(VS_FIXEDFILEINFO))
    return {};
  // The fourth number is left out: MS 0x00020005 with LS 0x00030007 gives "2.5.3".
  const std::string text = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                           std::to_string(HIWORD(fixed->dwFileVersionLS));
  return std::u16string(text.begin(), text.end());
}

}  // namespace siftkit::platform
