// The configuration's part of the library's state: the settings record, the
// tables a load builds, the settings file's place and time, the log. The
// LibraryState (plugin/library_state.h) holds it and points Config() at it
// while it lives; the threading rule is stated there.
#pragma once

#include <cstdint>
#include <string>

#include "config/replacement_tables.h"
#include "config/settings.h"
#include "config/settings_file.h"

namespace siftkit {

struct ConfigState {
  Settings settings;
  // Counts the changes of anything a call reads (the settings, the tables,
  // the content host, the log level), so that what a call works out once per
  // filter text is reused only while nothing it depended on has moved.
  std::uint32_t settings_generation = 0;
  CharReplaceTable char_replace_table;
  Dictionary dictionary;
  SettingsFileState settings_file;
  int log_level = 0;
  std::u16string log_path;
  // A host's own copy of the code beside the library it loaded
  // (plugin/match_file.h, StandInForLibrary): the library writes the log and
  // tells the host of give-ups, this copy neither.
  bool silent = false;
};

namespace detail {
inline ConfigState* config_state = nullptr;
}  // namespace detail

// A plain pointer rather than a function-local static: the settings and the
// log level are read several times for every entry of a listing.
inline ConfigState& Config() { return *detail::config_state; }

// Only the settings loader writes the record; everything else reads it here.
inline Settings& ActiveSettings() { return Config().settings; }

inline std::uint32_t SettingsGeneration() { return Config().settings_generation; }
// Bumped at the end of every load and by whoever changes what a call reads
// in-process.
inline void SettingsChanged() { ++Config().settings_generation; }

// The tables in force; both are asked about for every entry of a listing.
inline CharReplaceTable& ActiveCharReplaceTable() { return Config().char_replace_table; }
inline Dictionary& ActiveDictionary() { return Config().dictionary; }

inline SettingsFileState& SettingsFile() { return Config().settings_file; }

}  // namespace siftkit
