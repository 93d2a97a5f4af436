// Loadable libraries on Windows.
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

LibraryHandle OpenLibrary(std::u16string_view path, std::string* why) {
  HMODULE library = ::LoadLibraryW(Wide(path).c_str());
  if (library == nullptr && why != nullptr) {
    const DWORD error = ::GetLastError();
    wchar_t* message = nullptr;
    const DWORD got = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::u16string text = got != 0 ? U16(message, got) : u"error " + Utf8ToUtf16(std::to_string(error));
    if (message != nullptr) ::LocalFree(message);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
    *why = Utf16ToUtf8(text);
  }
  return reinterpret_cast<LibraryHandle>(library);
}

void* FindSymbol(LibraryHandle library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(LibraryHandle library) {
  if (library != nullptr) ::FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace siftkit::platform
