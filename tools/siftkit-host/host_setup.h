// What the host settles before it filters: its settings directory, which
// library it loads, and its --version answer.
#pragma once

#include <string>

#include "platform/platform.h"

namespace siftkit::host {

// Says on stderr which settings the library will pass over and why (another
// user's file, a directory others may write, no directory of one's own), by
// the library's own rule (platform::ChooseSettingsPlace), so the host's
// settings are wherever the library keeps them for any other host.
void ReportSettingsPlace(std::u16string_view library_path);

// The library beside the program, else in ../lib/siftkit/ as installed.
std::u16string DefaultLibraryPath();

// Prints the host's version and the loaded library's; 0.
int PrintVersion(const std::u16string& library_path, platform::LibraryHandle library);

}  // namespace siftkit::host
