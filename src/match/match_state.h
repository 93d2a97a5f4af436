// The matchers' part of the library's state: the Levenshtein limit, the
// Pinyin table, the compiled patterns, the description cache and the buffers
// the searches reuse. The LibraryState (plugin/library_state.h) holds it and
// points Match() at it while it lives; the threading rule is stated there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "match/description_search.h"
#include "match/pinyin_table.h"
#include "match/regex_engine.h"

namespace siftkit {

// A term's positions per ASCII unit, one bit each, for the word-at-a-time
// Levenshtein distance.
struct LevenshteinTermBits {
  std::u16string term;
  std::uint64_t ascii[128] = {};
  // Terms longer than a word: per ASCII unit, one word per block of 64.
  std::u16string block_term;
  std::vector<std::uint64_t> blocks;
};

struct MatchState {
  // The largest distance that still matches; 1 at load, changed only by a
  // digit after the leven activation character.
  int levenshtein_limit = 1;

  // Read from siftkit.tbl at the first ideograph compared.
  PinyinTable pinyin_table;

  // Made at the first regex search.
  std::unique_ptr<RegexPatternCache, RegexPatternCacheDeleter> regex_cache;

  DescriptionState description;

  // Storage the searches reuse from call to call instead of allocating.
  std::vector<int> distance_rows;
  LevenshteinTermBits term_bits;
  std::vector<std::uint64_t> block_rows;
  std::vector<std::uint64_t> block_positions;
  std::u16string folded_term;
  std::u16string regex_pattern;
  std::u16string regex_folded_term;
  std::u16string regex_folded_text;
};

namespace detail {
inline MatchState* match_state = nullptr;
}  // namespace detail

inline MatchState& Match() { return *detail::match_state; }

}  // namespace siftkit
