// Windows: the interactive mode needs a POSIX terminal.
#include <io.h>

#include "host.h"
#include "terminal.h"

namespace siftkit::host {

bool IsTerminal(int fd) { return ::_isatty(fd) != 0; }

int RunInteractive(const Plugin&, const Options&) {
  return Fail("the interactive mode needs a POSIX terminal; give a FILTER to filter in batch mode");
}

}  // namespace siftkit::host
