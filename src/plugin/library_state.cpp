#include "plugin/library_state.h"

#include "config/settings_file.h"
#include "platform/platform.h"
#include "plugin/settings_load.h"

namespace siftkit {

LibraryState::LibraryState() {
  detail::config_state = &config;
  detail::match_state = &match;
}

LibraryState::~LibraryState() {
  // The host first, while the configuration it reports through is there.
  content_host.reset();
  detail::config_state = nullptr;
  detail::match_state = nullptr;
}

detail::LibraryStorage::~LibraryStorage() {
  if (state && state->content_host) state->content_host->UnloadAtDetach();
}

LibraryState& ResetLibraryState() {
  detail::library.state.reset();
  return Library();
}

void ForgetUnfinishedCall() noexcept {
  if (!detail::library.state) return;
  LibraryState& state = *detail::library.state;
  state.plan.valid = state.plan.valid_terminated = false;
  state.plan.stage = PlanStage::new_filter;
  state.plan.filter.made = false;
  state.last_filter.clear();
}

void EnsureLoaded() {
  LibraryState& state = Library();
  if (state.loaded) return;
  state.loaded = true;
  LocateSettings(platform::ModulePath());
  LoadSettings(SettingsLoad::first);
}

}  // namespace siftkit
