// MatchFile with arbitrary settings, filter and path: every mode reachable.
#include "config/config_state.h"
#include "config/settings.h"
#include "fuzz_input.h"
#include "match/levenshtein.h"
#include "match/match_state.h"
#include "plugin/library_state.h"
#include "plugin/match_file.h"

namespace {

// A one-character setting from a byte: mostly the usual characters, so the
// interesting ones recur; 0 gives the empty setting.
std::u16string CharSetting(std::uint8_t b) {
  static const char16_t common[] = u"?<*>^: |/!=#";
  if (b == 0) return {};
  if (b < 0x80) return std::u16string(1, common[b % (sizeof common / sizeof common[0] - 1)]);
  return std::u16string(1, char16_t(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace siftkit;
  fuzzing::FuzzInput in(data, size);
  EnsureLoaded();
  Settings& s = ActiveSettings();
  s.regex_search_activate_char = CharSetting(in.Byte());
  s.levenshtein_search_activate_char = CharSetting(in.Byte());
  s.in_order_search_activate_char = CharSetting(in.Byte());
  s.simple_search_match_beginning_activate_char = CharSetting(in.Byte());
  s.description_search_activate_char = CharSetting(in.Byte());
  s.case_sensitive = in.Byte() & 1;
  s.match_beginning = in.Byte() & 1;
  s.override_search = in.Byte() % 8;
  s.invert_result = in.Byte() & 1;
  s.use_pinyin = in.Byte() & 1;
  s.use_korean = in.Byte() & 1;
  Match().levenshtein_limit = in.Byte() % 10;

  SettingsChanged();

  const std::u16string filter = fuzzing::Units(in.Piece("\n\n"));
  const std::u16string path = fuzzing::Units(in.Rest());
  const int answer = MatchFile(filter, path);
  if (answer != 0 && answer != 1) __builtin_trap();

  // The plan of the filter answers as the general steps do: the first call
  // makes it, the second takes it. The host's texts end at their first 0.
  const std::u16string given_filter = filter.substr(0, filter.find(u'\0'));
  const std::u16string given_path = path.substr(0, path.find(u'\0'));
  MatchFileUnits(given_filter.c_str(), given_path.c_str());
  const int planned = MatchFileUnits(given_filter.c_str(), given_path.c_str());
  if (planned != MatchFile(given_filter, given_path)) __builtin_trap();
  return 0;
}
