// Loadable libraries on Windows.
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

// Loads a DLL, looks up its exports and unloads it. A failed load gives a null handle, with the
// system's reason in why if asked for; FindSymbol answers that handle with null and CloseLibrary
// ignores it.
LibraryHandle OpenLibrary(std::u16string_view path, std::string* why) {
  const HMODULE module = ::LoadLibraryW(Wide(path).c_str());
  if (module == nullptr && why != nullptr) *why = SystemMessage(::GetLastError());
  return reinterpret_cast<LibraryHandle>(module);
}

void* FindSymbol(LibraryHandle library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(LibraryHandle library) {
  if (library != nullptr) ::FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace siftkit::platform
