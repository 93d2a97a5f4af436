// The ways a filter's terms are matched. The numbers are fixed: they are the
// values override_search refers to and the ones MatchTerm receives.
#pragma once

namespace siftkit {

enum class SearchMode : int {
  simple = 1,
  regex = 2,
  levenshtein = 3,
  simple_match_beginning = 4,
  in_order = 5,
  description = 6,
};

}  // namespace siftkit
