// What `siftkit-host --plugins` prints: the settings the library would use,
// the content plug-ins they name, each loaded or why not, their fields, and
// the field groups a filter addresses.
#pragma once

#include <string>
#include <string_view>

namespace siftkit {

// Loads the settings beside (or for) the library at library_path as its first
// call would, and the content plug-ins they name, into this process; the text
// is UTF-8 with the system's name bytes, one item a line.
std::string ContentPluginReport(std::u16string_view library_path);

}  // namespace siftkit
