// A settings load as a whole: the keys of siftkit.ini, then everything built
// from them (the character table, the content plug-in host, the dictionary).
#pragma once

#include <string_view>

#include "config/settings.h"
#include "config/settings_file.h"
#include "content/content_host.h"

namespace siftkit {

// What the settings file at settings_path says of content plug-ins.
ContentConfig ContentConfigOf(std::u16string_view settings_path, const Settings& s);

// Reads every key in its fixed order, writing back at once each key that is
// missing or not accepted, and rebuilds what the keys name. The first load
// also sets the initial values, reads allow_empty_result and may start the
// companion program.
void LoadSettings(SettingsLoad load);

// Reloads when the file's modification time differs from the stored one.
void ReloadIfChanged();

}  // namespace siftkit
