#include "plugin/filter_expression.h"

#include "config/settings.h"
#include "match/term_matcher.h"

namespace siftkit {

std::optional<SearchMode> ChooseSearchMode(std::u16string& working_filter) {
  const Settings& s = ActiveSettings();
  // The order in which activation settings are compared with the first
  // character; it is also the order in which an empty setting marks the
  // default mode when override_search is 0.
  const std::pair<const std::u16string*, SearchMode> order[] = {
      {&s.simple_search_activate_char, SearchMode::simple},
      {&s.regex_search_activate_char, SearchMode::regex},
      {&s.leven_search_activate_char, SearchMode::leven},
      {&s.srch_activate_char, SearchMode::srch},
      {&s.simple_search_match_beginning_activate_char, SearchMode::simple_match_beginning},
      {&s.srch_description_activate_char, SearchMode::srch_description},
  };

  // An emptied filter has no first character; an empty setting counts as equal
  // to it.
  const std::u16string_view first = std::u16string_view(working_filter).substr(0, 1);
  for (const auto& [setting, mode] : order) {
    if (*setting == first) {
      working_filter.erase(0, first.size());
      return mode;
    }
  }

  if (s.override_search != 0) {
    switch (s.override_search) {
      case 2: return SearchMode::regex;
      case 3: return SearchMode::leven;
      case 4: return SearchMode::srch;
      case 5: return SearchMode::srch_description;
      default: return SearchMode::simple;
    }
  }
  for (const auto& [setting, mode] : order)
    if (setting->empty()) return mode;
  return std::nullopt;
}

bool EvaluateExpression(std::u16string_view working_filter, std::u16string_view match_target, SearchMode mode) {
  const Settings& s = ActiveSettings();
  const int anchor = mode == SearchMode::simple_match_beginning ? 1 : s.match_beginning;
  // Separators, alternatives and filter parts are not read yet: the whole
  // filter is one term.
  return MatchTerm(working_filter, match_target, mode, anchor) != 0;
}

}  // namespace siftkit
