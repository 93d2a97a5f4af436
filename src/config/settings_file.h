// siftkit.ini: where it is, loading it into Settings with write-back of every
// missing or rejected key, and re-reading it when its modification time
// changes.
#pragma once

#include <cstdint>
#include <string>

namespace siftkit {

struct SettingsLocation {
  std::u16string settings_path;
  std::u16string log_path;
  // PANELDESK_INI up to and including its last separator; where the host
  // keeps contplug.ini.
  std::u16string host_settings_dir;
};

struct SettingsFileState {
  SettingsLocation location;
  // The modification time of the file as last loaded (or saved into by a
  // preset); 0 when it could not be read, -1 when it must be loaded again.
  std::int64_t settings_mtime = 0;
};

SettingsFileState& SettingsFile();

// Decides once where siftkit.ini and siftkit.log are, from the library's own
// path; creates "[general]" beside the library when no file is found.
void LocateSettings(std::u16string_view module_path);

// Which load LoadSettings runs: the first, at the library's first call, or a
// reload after the file changed.
enum class SettingsLoad { first, reload };

// Reads every key in its fixed order, writing back at once each key that is
// missing or not accepted. The first load also sets the initial values, reads
// allow_empty_result and may start the companion program.
void LoadSettings(SettingsLoad load);

// The path of a file in the directory of the library at library_path (taken
// as the library's own wide path, so a long or non-ASCII folder name is no
// obstacle); empty when library_path names no directory.
std::u16string FileBesideLibrary(std::u16string_view library_path, std::u16string_view file_name);

// Reloads when the file's modification time differs from the stored one.
void ReloadIfChanged();

// Writes one value into the settings file outside a load. The stored
// modification time follows the write when the file was still as loaded, so
// our own write causes no reload, but a change someone else made still does.
bool WriteSettingsValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);

}  // namespace siftkit
