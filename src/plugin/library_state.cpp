#include "plugin/library_state.h"

#include "config/replacement_tables.h"
#include "config/settings.h"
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
  SetDefaults(ActiveSettings(), platform::SystemDefaultLanguage());
  LoadDictionary();
}

}  // namespace siftkit
