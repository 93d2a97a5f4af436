#include <cstdio>
#include <string>

#include "host.h"
#include "host_setup.h"

namespace siftkit::host {

void ReportSettingsPlace(std::u16string_view library_path) {
  // The library's own rule, asked with what the library will be asked with:
  // the directory of its file and that of PANELDESK_INI.
  std::u16string host;
  if (platform::GetEnvironment(u"PANELDESK_INI", host)) {
    std::size_t cut = host.size();
    while (cut > 0 && !platform::IsPathSeparator(host[cut - 1])) --cut;
    if (cut > 0) host.resize(cut);
  }
  std::size_t cut = library_path.size();
  while (cut > 0 && !platform::IsPathSeparator(library_path[cut - 1])) --cut;
  const platform::SettingsPlace place = platform::ChooseSettingsPlace(library_path.substr(0, cut), host);
  for (const std::string& reason : place.refusals) std::fprintf(Streams().err, "siftkit-host: %s\n", reason.c_str());
}

}  // namespace siftkit::host
