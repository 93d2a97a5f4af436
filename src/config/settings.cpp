#include "config/settings.h"

namespace siftkit {

Settings& ActiveSettings() {
  static Settings settings;
  return settings;
}

void SetDefaults(Settings& settings, std::uint16_t system_language) {
  settings = Settings{};
  const unsigned primary = system_language & 0x3FF;
  settings.use_pinyin = primary == 0x04 ? 1 : 0;
  settings.use_korean = primary == 0x12 ? 1 : 0;
}

}  // namespace siftkit
