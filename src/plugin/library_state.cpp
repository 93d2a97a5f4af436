#include "plugin/library_state.h"

#include "config/settings_file.h"
#include "platform/platform.h"

namespace siftkit {

LibraryState& State() {
  static LibraryState state;
  return state;
}

void EnsureLoaded() {
  LibraryState& state = State();
  if (state.loaded) return;
  state.loaded = true;
  LocateSettings(platform::ModulePath());
  SettingsLoader(true);
}

}  // namespace siftkit
