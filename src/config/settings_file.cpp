#include "config/settings_file.h"

#include <optional>
#include <string>

#include "config/debug_log.h"
#include "config/replacement_tables.h"
#include "config/settings.h"
#include "content/content_host.h"
#include "platform/platform.h"

namespace siftkit {

namespace {

// The text up to and including the last separator; the whole text without
// one.
std::u16string UpToLastSeparator(std::u16string_view path) {
  std::size_t at = path.size();
  while (at > 0 && !platform::IsPathSeparator(path[at - 1])) --at;
  return std::u16string(at == 0 ? path : path.substr(0, at));
}

}  // namespace

std::u16string FileBesideLibrary(std::u16string_view library_path, std::u16string_view file_name) {
  std::size_t cut = library_path.size();
  while (cut > 0 && !platform::IsPathSeparator(library_path[cut - 1])) --cut;
  if (cut == 0) return {};
  std::u16string path(library_path.substr(0, cut));
  path += file_name;
  return path;
}

namespace {

bool IsPresentFile(std::u16string_view path) {
  const platform::PathInfo info = platform::QueryPath(path);
  return info.exists && !info.directory;
}

struct CharKey {
  std::u16string_view key;
  std::u16string Settings::*field;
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

void StartCompanionProgram(std::u16string_view settings_path) {
  if (settings_path.size() < 4) return;
  std::u16string program(settings_path.substr(0, settings_path.size() - 4));
  program += u".exe";
  platform::StartProgram(program, u"gui");
}

}  // namespace

SettingsFileState& SettingsFile() {
  static SettingsFileState state;
  return state;
}

void LocateSettings(std::u16string_view module_path) {
  SettingsLocation& where = SettingsFile().location;
  std::u16string host;
  if (platform::GetEnvironment(u"PANELDESK_INI", host)) where.host_settings_dir = UpToLastSeparator(host);
  const std::u16string module_dir = UpToLastSeparator(module_path);
  std::u16string dir = module_dir;
  const std::u16string host_file = where.host_settings_dir + u"siftkit.ini";
  if (!IsPresentFile(module_dir + u"siftkit.ini")) {
    if (platform::IsSettingsPathFixed(host_file) && IsPresentFile(host_file)) {
      dir = where.host_settings_dir;
    } else {
      platform::WriteNewFile(module_dir + u"siftkit.ini", "[general]");
      // Not writable beside the library: the first write-back creates the
      // file in the host's settings directory, or where the system keeps a
      // user's settings when that is no fixed place.
      if (!IsPresentFile(module_dir + u"siftkit.ini")) dir = platform::FallbackSettingsDirectory(where.host_settings_dir);
    }
  }
  where.settings_path = dir + u"siftkit.ini";
  where.log_path = dir + u"siftkit.log";
  // No place that stays the same: better no file than one in whatever
  // directory the host is working in.
  if (!platform::IsSettingsPathFixed(where.settings_path)) where.settings_path.clear(), where.log_path.clear();
  SetLogPath(where.log_path);
}

void LoadSettings(SettingsLoad load) {
  const bool first_load = load == SettingsLoad::first;
  Settings& s = ActiveSettings();
  const std::u16string& path = SettingsFile().location.settings_path;
  if (first_load) SetDefaults(s, platform::SystemDefaultLanguage());
  // One read of the file serves every key below, and the write-backs become
  // one replace at the end.
  platform::BeginProfileBatch(path);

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
    const std::u16string_view default_text = !k.default_text.empty() ? k.default_text : field != 0 ? u"1" : u"0";
    const std::int32_t value = platform::ProfileReadInt(k.section, k.key, -1, path);
    if (const auto write_back = AcceptInt(field, value, default_text))
      platform::ProfileWriteString(k.section, k.key, *write_back, path);
  }

  SetLogLevel(s.debug_output);

  ActiveCharReplaceTable() = BuildCharReplaceTable([&](int n) {
    return platform::ProfileReadString(u"replace", u"chars" + platform::Utf8ToUtf16(std::to_string(n)), u"", path);
  });
  // The old host unloads its plug-ins before the new one loads them, so a
  // plug-in listed again is loaded afresh.
  ActiveContentHost().reset();
  ActiveContentHost() = std::make_unique<ContentHost>(s.field_cache_capacity);
  ActiveContentHost()->LoadContentPlugins(ContentConfig{
      [&](int n) {
        return platform::ProfileReadString(u"wdx", u"wdx_text_plugin" + platform::Utf8ToUtf16(std::to_string(n)),
                                           u"", path);
      },
      platform::ProfileReadString(u"wdx", u"wdx_groups", u"", path), SettingsFile().location.host_settings_dir,
      s.field_cache_capacity});
  LoadDictionary();

  // The time of the text loaded, write-backs included, so they cause no
  // reload, while a change by someone else since the read still does.
  SettingsFile().settings_mtime = platform::EndProfileBatch();

  // Whatever a call reads may have changed: plans made before are stale.
  SettingsChanged();

  if (first_load && s.override_search != 0) StartCompanionProgram(path);
}

void ReloadIfChanged() {
  if (platform::SettingsFileTime(SettingsFile().location.settings_path) != SettingsFile().settings_mtime)
    LoadSettings(SettingsLoad::reload);
}

bool WriteSettingsValue(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  return platform::ProfileWriteString(section, key, value, SettingsFile().location.settings_path,
                                      &SettingsFile().settings_mtime);
}

}  // namespace siftkit
