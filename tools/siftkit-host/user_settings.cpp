#include <cstdio>
#include <string>

#include "host.h"
#include "host_setup.h"
#include "platform/user_config.h"

namespace siftkit::host {

void DefaultSettingsDirectory() {
  std::u16string value;
  if (platform::GetEnvironment(u"PANELDESK_INI", value) && !value.empty()) return;
  std::string error;
  const std::u16string dir = platform::UserConfigDirectory(u"siftkit", error);
  if (dir.empty()) {
    if (!error.empty()) std::fprintf(Streams().err, "siftkit-host: cannot use a settings directory: %s\n", error.c_str());
    return;
  }
  // The library takes the directory of the host's settings file; the file
  // itself need not exist.
  platform::SetEnvironment(u"PANELDESK_INI", dir + u"siftkit-host.ini");
  // With no siftkit.ini there, the library would create one beside itself
  // wherever it may write (root's runs into the packaged library's
  // directory), and every user would then share that file.
  const std::u16string settings = dir + u"siftkit.ini";
  if (!platform::QueryPath(settings).exists) platform::WriteNewFile(settings, "[general]\n");
}

}  // namespace siftkit::host
