#include "plugin/library_state.h"

#include "config/settings_file.h"
#include "platform/platform.h"

namespace siftkit {

void EnsureLoaded() {
  LibraryState& state = State();
  if (state.loaded) return;
  state.loaded = true;
  LocateSettings(platform::ModulePath());
  LoadSettings(SettingsLoad::first);
}

}  // namespace siftkit
