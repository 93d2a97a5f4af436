// siftkit.ini: where it is, and reading its keys into Settings with
// write-back of every missing or rejected key. Loading everything the file
// names, and reloading, is plugin/settings_load.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace siftkit {

struct Settings;

struct SettingsLocation {
  std::u16string settings_path;
  std::u16string log_path;
  // PANELDESK_INI up to and including its last separator; where the host
  // keeps contplug.ini.
  std::u16string host_settings_dir;
  // siftkit.dic: beside the library on Windows, beside siftkit.ini on POSIX.
  std::u16string dictionary_path;
};

struct SettingsFileState {
  SettingsLocation location;
  // The modification time of the file as last loaded (or saved into by a
  // preset); 0 when it could not be read, -1 when it must be loaded again.
  std::int64_t settings_mtime = 0;
  // Places the location passed over and why (another user's file, one
  // others may write), logged at the first load.
  std::vector<std::string> refusals;
};

// Decides once where siftkit.ini, siftkit.log and siftkit.dic are, from the
// library's own path, by the system's rule (platform::ChooseSettingsPlace).
void LocateSettings(std::u16string_view module_path);

// Which load a settings load is: the first, at the library's first call, or
// a reload after the file changed.
enum class SettingsLoad { first, reload };

// Reads every key into s in its fixed order from the settings file at path,
// writing back at once each key that is missing or not accepted; the caller
// holds a profile batch open on path. The first load also sets the initial
// values and reads allow_empty_result. Ends by setting the log level.
void ReadSettingsKeys(Settings& s, std::u16string_view path, SettingsLoad load);

// Starts the program beside the settings file that has its name with ".exe".
void StartCompanionProgram(std::u16string_view settings_path);

// Writes one value into the settings file outside a load. The stored
// modification time follows the write when the file was still as loaded, so
// our own write causes no reload, but a change someone else made still does.
bool WriteSettingsValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);

}  // namespace siftkit
