// The one in-memory record of the plug-in's configuration.
//
// Every field bears the name of its key in siftkit.ini, but for the few whose
// key's name says too little; those name their key beside them, and the key
// tables of settings_file.cpp hold every key's spelling. Only the settings
// loader writes the record; everything else reads it through
// ActiveSettings() (config/config_state.h). Character settings hold zero or
// one UTF-16 code unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace siftkit {

struct Settings {
  // [general], mode characters: empty switches the prefix off.
  std::u16string simple_search_activate_char;
  std::u16string regex_search_activate_char = u"?";
  std::u16string levenshtein_search_activate_char = u"<";  // key leven_search_activate_char
  std::u16string in_order_search_activate_char = u"*";     // key srch_activate_char
  // [general], required characters: always exactly one code unit.
  std::u16string preset_activate_char = u">";
  // [general], mode character.
  std::u16string simple_search_match_beginning_activate_char = u"^";
  std::u16string description_search_activate_char = u":";  // key srch_description_activate_char
  // [general], required characters.
  std::u16string and_separator_char = u" ";
  std::u16string or_separator_char = u"|";
  // key wdx_separator_char; the system's initial one (platform.h says why).
  std::u16string part_separator_char = std::u16string(1, platform::DefaultPartSeparator());
  std::u16string negate_char = u"!";

  // [general]
  std::int32_t case_sensitive = 0;
  std::int32_t allow_empty_result = 1;
  std::int32_t filter_files_and_folders = 3;
  std::int32_t match_beginning = 0;
  std::int32_t use_pinyin = 0;
  std::int32_t use_korean = 0;
  // [wdx]
  std::int32_t debug_output = 1;
  std::int32_t field_cache_capacity = 1000;  // key wdx_cache: files whose field values are kept
  // [gui]
  std::int32_t override_search = 1;
  std::int32_t invert_result = 0;
};

// Puts every field to its initial value; use_pinyin and use_korean follow the
// system's default language (primary language 0x04 Chinese, 0x12 Korean).
void SetDefaults(Settings& settings, std::uint16_t system_language);

// The acceptance of a key's text. Each returns the text to write back under
// the key, or nothing when the field took the value. A missing key is given
// as nullopt.
//
// Mode character: 0 or 1 code unit. Required character: exactly 1; a rejected
// and_separator_char is written back as a quoted blank, whatever the field
// holds, so that the blank survives the trimming of values.
std::optional<std::u16string> AcceptModeChar(std::u16string& field, std::optional<std::u16string_view> text);
std::optional<std::u16string> AcceptRequiredChar(std::u16string& field, std::optional<std::u16string_view> text,
                                                 bool is_and_separator);
// -1 marks a missing key; default_text is what is then written back.
std::optional<std::u16string> AcceptInt(std::int32_t& field, std::int32_t value, std::u16string_view default_text);

// True when a one-character setting equals the code unit c. An empty setting
// never equals anything.
inline bool IsChar(const std::u16string& setting, char16_t c) { return setting.size() == 1 && setting[0] == c; }

}  // namespace siftkit
