// What the host settles before it filters: its settings directory, which
// library it loads, and its --version answer.
#pragma once

#include <string>

#include "platform/platform.h"

namespace siftkit::host {

// Without PANELDESK_INI (unset or empty), points it at the user's own
// configuration directory and starts a siftkit.ini there, so the library
// keeps settings and presets there wherever it lies. A directory that cannot be made
// is reported on stderr and the library's own rules apply.
void DefaultSettingsDirectory();

// The library beside the program, else in ../lib/siftkit/ as installed.
std::u16string DefaultLibraryPath();

// Prints the host's version and the loaded library's; 0.
int PrintVersion(const std::u16string& library_path, platform::LibraryHandle library);

}  // namespace siftkit::host
