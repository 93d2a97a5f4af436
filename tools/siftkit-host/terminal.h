// The host's terminal services, one implementation per system.
#pragma once

namespace siftkit::host {

// Whether the descriptor (0, 1, 2) is a terminal.
bool IsTerminal(int fd);

}  // namespace siftkit::host
