// The per-user configuration directory of our own programs.
#pragma once

#include <string>
#include <string_view>

namespace siftkit::platform {

// POSIX: $XDG_CONFIG_HOME/NAME/ (when that variable holds an absolute path),
// else $HOME/.config/NAME/, created with mode 0700 (and any missing parent)
// when missing; the directory, ending in a separator. Windows, where the file
// manager names its own settings: empty. On failure: empty, with the reason.
std::u16string UserConfigDirectory(std::u16string_view name, std::string& error);

}  // namespace siftkit::platform
