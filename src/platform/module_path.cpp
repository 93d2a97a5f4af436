#include <string>
#include <utility>

#include "platform/platform.h"

namespace siftkit::platform {

namespace {
// Set once, before the first call into the code, by the program's own thread.
std::u16string& StandIn() {
  static std::u16string path;
  return path;
}
}  // namespace

std::u16string ModulePath() {
  const std::u16string& stand_in = StandIn();
  return stand_in.empty() ? OwnModulePath() : stand_in;
}

void StandInForLibrary(std::u16string library_path) { StandIn() = std::move(library_path); }

}  // namespace siftkit::platform
