/*
 * Works out where the settings, log and dictionary files lie and carries values between the
 * settings file and the Settings record. LocateSettings fills the shared SettingsFile() state,
 * from which WriteSettingsValue takes its path, so it has to run first. ReadSettingsKeys walks two
 * tables that pair a key's spelling with a member pointer; one loop serves the character keys and
 * another the integer keys. Whatever an acceptance function returns is written to the file before
 * the next key is read.
 */
#include "config/settings_file.h"

#include <optional>
#include <string>

#include "config/config_state.h"
#include "config/debug_log.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "text/path_text.h"

namespace siftkit {

namespace {

struct CharKey {
  std::u16string_view key;
  std::u16string Settings::*field;
  // Chooses the acceptance rule: true demands exactly one code unit, false also takes an empty
  // value.
  bool required;
};

// The order in which the character keys are read.
const CharKey kCharKeys[] = {
    {u"simple_search_activate_char", &Settings::simple_search_activate_char, false},
    {u"regex_search_activate_char", &Settings::regex_search_activate_char, false},
    {u"leven_search_activate_char", &Settings::levenshtein_search_activate_char, false},
    {u"srch_activate_char", &Settings::in_order_search_activate_char, false},
    {u"preset_activate_char", &Settings::preset_activate_char, true},
    {u"simple_search_match_beginning_activate_char", &Settings::simple_search_match_beginning_activate_char, false},
    {u"srch_description_activate_char", &Settings::description_search_activate_char, false},
    {u"and_separator_char", &Settings::and_separator_char, true},
    {u"or_separator_char", &Settings::or_separator_char, true},
    {u"wdx_separator_char", &Settings::part_separator_char, true},
    {u"negate_char", &Settings::negate_char, true},
};

struct IntKey {
  std::u16string_view section;
  std::u16string_view key;
  std::int32_t Settings::*field;
  // Written back when missing; empty: "1" or "0" after the field's value.
  std::u16string_view default_text;
};

// The order in which the integer keys are read.
const IntKey kIntKeys[] = {
    {u"general", u"case_sensitive", &Settings::case_sensitive, u"0"},
    {u"general", u"allow_empty_result", &Settings::allow_empty_result, u"1"},
    {u"general", u"filter_files_and_folders", &Settings::filter_files_and_folders, u"3"},
    {u"general", u"match_beginning", &Settings::match_beginning, u"0"},
    {u"general", u"use_pinyin", &Settings::use_pinyin, u""},
    {u"general", u"use_korean", &Settings::use_korean, u""},
    {u"wdx", u"debug_output", &Settings::debug_output, u"1"},
    {u"wdx", u"wdx_cache", &Settings::field_cache_capacity, u"1000"},
    {u"gui", u"override_search", &Settings::override_search, u"1"},
    {u"gui", u"invert_result", &Settings::invert_result, u"0"},
};

}  // namespace

void LocateSettings(std::u16string_view module_path) {
  SettingsLocation& where = SettingsFile().location;
  std::u16string host;
  // Without the variable host_settings_dir keeps what it held, empty at the start, and the choice
  // of place below works with that.
  if (platform::GetEnvironment(u"PANELDESK_INI", host)) where.host_settings_dir = UpToLastSeparator(host);
  const std::u16string module_dir = UpToLastSeparator(module_path);
  platform::SettingsPlace place = platform::ChooseSettingsPlace(module_dir, where.host_settings_dir);
  // No place at all: better no file than one in whatever directory the host
  // is working in.
  if (!place.dir.empty()) {
    where.settings_path = place.dir + u"siftkit.ini";
    where.log_path = place.dir + u"siftkit.log";
  }
  where.dictionary_path = (platform::kDictionaryBesideSettings ? place.dir : module_dir) + u"siftkit.dic";
  // With no place the line above yields the bare name "siftkit.dic", which would be looked up in
  // the working directory; an empty path prevents that.
  if (platform::kDictionaryBesideSettings && place.dir.empty()) where.dictionary_path.clear();
  SettingsFile().refusals = std::move(place.refusals);
  SetLogPath(where.log_path);
}

void ReadSettingsKeys(Settings& s, std::u16string_view path, SettingsLoad load) {
  const bool first_load = load == SettingsLoad::first;
  // Must come before the loops: a rejected character key is answered with the field's present
  // value, which is the initial one at the first load and the previously loaded one at a reload.
  if (first_load) SetDefaults(s, platform::SystemDefaultLanguage());

  for (const CharKey& k : kCharKeys) {
    // "ERROR" is five code units: a missing key is never accepted.
    const std::u16string text = platform::ProfileReadString(u"general", k.key, u"ERROR", path);
    std::u16string& field = s.*k.field;
    const std::optional<std::u16string> write_back =
        k.required ? AcceptRequiredChar(field, text, k.key == u"and_separator_char") : AcceptModeChar(field, text);
    if (write_back) platform::ProfileWriteString(u"general", k.key, *write_back, path);
  }

  for (const IntKey& k : kIntKeys) {
    // Read at the first load only: the host asks for the options once.
    if (!first_load && k.key == u"allow_empty_result") continue;
    std::int32_t& field = s.*k.field;
    // Taken from the field before the key is read. On a system whose primary language is 0x04,
    // use_pinyin starts as 1, so a missing key is written as "1"; elsewhere it is written as "0".
    const std::u16string_view default_text = !k.default_text.empty() ? k.default_text : field != 0 ? u"1" : u"0";
    // Since -1 stands for a missing key, no integer setting can take the value -1; one read as
    // such is replaced by the default text.
    const std::int32_t value = platform::ProfileReadInt(k.section, k.key, -1, path);
    if (const auto write_back = AcceptInt(field, value, default_text))
      platform::ProfileWriteString(k.section, k.key, *write_back, path);
  }

  // Has to follow the integer loop, which is where debug_output gets its value from the file.
  SetLogLevel(s.debug_output);
}

void StartCompanionProgram(std::u16string_view settings_path) {
  // The last four units are taken to be ".ini" without a look at them. A shorter path, such as the
  // empty one when no place was found, would make size() - 4 wrap around, so nothing is started.
  if (settings_path.size() < 4) return;
  std::u16string program(settings_path.substr(0, settings_path.size() - 4));
  program += u".exe";
  platform::StartProgram(program, u"gui");
}

bool WriteSettingsValue(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  return platform::ProfileWriteString(section, key, value, SettingsFile().location.settings_path,
                                      &SettingsFile().settings_mtime);
}

}  // namespace siftkit
