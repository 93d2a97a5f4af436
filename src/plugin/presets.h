// Presets: filters saved under one-character names in [presets].
#pragma once

#include <optional>
#include <string>

namespace siftkit {

// A leading preset_activate_char and a name recall the saved filter; a filter
// followed by preset_activate_char and a name saves it. Answers early where
// the filter is decided here (a lone preset character, a missing preset, a
// refused name).
// save false: a save in the filter is read as the filter it saves, never
// written (a host asking again what a call matched).
std::optional<int> ApplyPresets(std::u16string& working_filter, bool save = true);

}  // namespace siftkit
