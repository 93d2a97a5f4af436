#include <cstdio>
#include <string>

#include "host.h"
#include "host_setup.h"
#include "platform/library_version.h"
#include "siftkit_version.h"

namespace siftkit::host {

int PrintVersion(const std::u16string& library_path, platform::LibraryHandle library) {
  std::fprintf(Streams().out, "siftkit-host %s\n", SIFTKIT_VERSION);
  // Any export locates the library's image; its version is read from there.
  const void* inside = platform::FindSymbol(library, "MatchFileW");
  // A missing export and a library without a version both end as an empty string, which prints as
  // (no version recorded) and is no error.
  const std::u16string version = inside != nullptr ? platform::LibraryVersion(inside) : std::u16string();
  std::fprintf(Streams().out, "library %s %s\n", platform::Utf16ToUtf8(library_path).c_str(),
               version.empty() ? "(no version recorded)" : platform::Utf16ToUtf8(version).c_str());
  std::fprintf(Streams().out, "%s\n", SIFTKIT_COPYRIGHT);
  std::fprintf(Streams().out, "Released under the MIT licence; see LICENSE.\n");
  return 0;
}

}  // namespace siftkit::host
