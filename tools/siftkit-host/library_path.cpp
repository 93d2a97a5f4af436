#include <string>

#include "host_setup.h"

namespace siftkit::host {

std::u16string DefaultLibraryPath() {
  const std::u16string self = platform::ModulePath();
  const std::size_t cut = self.find_last_of(u"/\\");
  const std::u16string dir = cut == std::u16string::npos ? std::u16string() : self.substr(0, cut + 1);
  const std::u16string beside = dir + platform::PluginFileName();
  if (platform::QueryPath(beside).exists || dir.empty()) return beside;
  const std::u16string installed = dir + u"../lib/siftkit/" + platform::PluginFileName();
  return platform::QueryPath(installed).exists ? platform::AbsolutePath(installed) : beside;
}

}  // namespace siftkit::host
