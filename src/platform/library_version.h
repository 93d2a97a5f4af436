// The version a loaded library records in its own file.
#pragma once

#include <string>

namespace siftkit::platform {

// The version of the loaded library (or program) holding the address, as
// "MAJOR.MINOR.PATCH"; empty when it records none. Windows: the file version
// of its VERSIONINFO resource. POSIX: the "siftkit" ELF note of the mapped
// file, read from memory.
std::u16string LibraryVersion(const void* address);

}  // namespace siftkit::platform
