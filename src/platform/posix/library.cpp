// Loadable libraries on POSIX.
#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"

namespace siftkit::platform {

LibraryHandle OpenLibrary(std::u16string_view path) {
  const std::string native = NativePath(path);
  // dlopen opens a named pipe and waits for a writer, and reads a device
  // until it ends: only a regular file (links followed) is loaded. A bare
  // name goes to the loader's search.
  if (native.find('/') != std::string::npos) {
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  }
  return ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(LibraryHandle library, const char* name) {
  return library == nullptr ? nullptr : ::dlsym(library, name);
}

void CloseLibrary(LibraryHandle library) {
  if (library != nullptr) ::dlclose(library);
}


bool MayCallLibrariesAtDetach() { return true; }
bool MayReleaseLibrariesAtDetach() { return true; }

}  // namespace siftkit::platform
