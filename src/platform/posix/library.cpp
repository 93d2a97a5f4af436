// Loadable libraries on POSIX.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"

namespace siftkit::platform {

LibraryHandle OpenLibrary(std::u16string_view path, std::string* why) {
  const std::string native = NativePath(path);
  // dlopen opens a named pipe and waits for a writer, and reads a device
  // until it ends: only a regular file (links followed) is loaded. A bare
  // name goes to the loader's search.
  if (native.find('/') != std::string::npos) {
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
      if (why != nullptr) *why = std::strerror(errno);
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      if (why != nullptr) *why = S_ISDIR(st.st_mode) ? "Is a directory" : "not a regular file";
      return nullptr;
    }
  }
  LibraryHandle library = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && why != nullptr) {
    // The loader's text begins with the path, which the caller names itself.
    const char* text = ::dlerror();
    std::string reason = text != nullptr ? text : "cannot be loaded";
    if (reason.rfind(native + ": ", 0) == 0) reason.erase(0, native.size() + 2);
    *why = reason;
  }
  return library;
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
