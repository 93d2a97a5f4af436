/*
 * Owns the single settings record of the process and decides whether a key's text or number goes
 * into a field: each acceptance function either stores the value or returns the text to be written
 * back.
 */
#include "config/settings.h"

namespace siftkit {

Settings& ActiveSettings() {
  static Settings settings;
  return settings;
}

void SetDefaults(Settings& settings, std::uint16_t system_language) {
  settings = Settings{};
  // The low ten bits of the identifier are the primary language, so 0x0804 and 0x0404 both give
  // 0x04 and switch use_pinyin on.
  const unsigned primary = system_language & 0x3FF;
  settings.use_pinyin = primary == 0x04 ? 1 : 0;
  settings.use_korean = primary == 0x12 ? 1 : 0;
}

std::optional<std::u16string> AcceptModeChar(std::u16string& field, std::optional<std::u16string_view> text) {
  if (text && text->size() <= 1) {
    field = std::u16string(*text);
    return std::nullopt;
  }
  // The field is untouched here, so its current value is what goes back.
  return field;
}

std::optional<std::u16string> AcceptRequiredChar(std::u16string& field, std::optional<std::u16string_view> text,
                                                 bool is_and_separator) {
  if (text && text->size() == 1) {
    field = std::u16string(*text);
    return std::nullopt;
  }
  return is_and_separator ? std::u16string(u"\" \"") : field;
}

std::optional<std::u16string> AcceptInt(std::int32_t& field, std::int32_t value, std::u16string_view default_text) {
  if (value != -1) {
    field = value;
    return std::nullopt;
  }
  return std::u16string(default_text);
}

}  // namespace siftkit
