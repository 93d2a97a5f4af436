// Loadable libraries on POSIX.
#include <dlfcn.h>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"

namespace siftkit::platform {

LibraryHandle OpenLibrary(std::u16string_view path) {
  return ::dlopen(NativePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(LibraryHandle library, const char* name) {
  return library == nullptr ? nullptr : ::dlsym(library, name);
}

void CloseLibrary(LibraryHandle library) {
  if (library != nullptr) ::dlclose(library);
}

}  // namespace siftkit::platform

namespace siftkit::platform {

bool MayCallLibrariesAtDetach() { return true; }
bool MayReleaseLibrariesAtDetach() { return true; }

}  // namespace siftkit::platform
