// The ways a filter's terms are matched. The numbers are this enum's own:
// override_search numbers the modes differently, and ChooseSearchMode maps
// its values one by one. 0 is no mode, so a value left unset matches as an
// unknown mode does.
#pragma once

namespace siftkit {

enum class SearchMode : int {
  simple = 1,
  regex,
  levenshtein,
  simple_match_beginning,
  // The term's characters in this order, gaps allowed.
  in_order,
  // The entry's line in descript.ion holds the whole rest of the filter.
  description,
};

}  // namespace siftkit
