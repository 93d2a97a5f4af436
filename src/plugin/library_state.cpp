#include "plugin/library_state.h"

#include "config/debug_log.h"
#include "config/settings_file.h"
#include "platform/platform.h"
#include "plugin/settings_load.h"

namespace siftkit {

LibraryState::LibraryState() {
  detail::config_state = &config;
  detail::match_state = &match;
}

LibraryState::~LibraryState() {
  // What could not be saved is tried once more, without waiting, and said in
  // the log when it still cannot land.
  for (const std::u16string& lost : platform::FinishSettingsWrites())
    if (LogEnabled(1)) LogWide(SettingsNotSavedMessage(lost));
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
  platform::ResetSettingsFiles();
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
