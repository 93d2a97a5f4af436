/*
 * Picks the library to load when the command line names none: the plug-in file next to the running
 * module, else the one in ../lib/siftkit/ from there.
 */
#include <string>

#include "host_setup.h"

namespace siftkit::host {

std::u16string DefaultLibraryPath() {
  const std::u16string self = platform::OwnModulePath();
  std::size_t cut = self.size();
  while (cut > 0 && !platform::IsPathSeparator(self[cut - 1])) --cut;
  const std::u16string dir = self.substr(0, cut);
  const std::u16string beside = dir + platform::PluginFileName();
  // With no file in either place the path beside the host comes back, so the load fails naming
  // that one.
  if (platform::QueryPath(beside).exists || dir.empty()) return beside;
  const std::u16string installed = dir + u"../lib/siftkit/" + platform::PluginFileName();
  return platform::QueryPath(installed).exists ? platform::AbsolutePath(installed) : beside;
}

}  // namespace siftkit::host
