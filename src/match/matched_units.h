// The code units of a text that made a term hold, for a host that shows them
// (the picker's highlighting). The matchers fill it only when handed one; the
// host's calls hand none, so their route is the same with or without it.
#pragma once

#include <cstddef>
#include <vector>

namespace siftkit {

// Code units [from, to) of the text a matcher was given.
struct UnitRange {
  std::size_t from = 0, to = 0;
  bool operator==(const UnitRange&) const = default;
};

using MatchedUnits = std::vector<UnitRange>;

// Adds [from, to); nothing for an empty range.
inline void AddMatched(MatchedUnits* matched, std::size_t from, std::size_t to) {
  if (matched != nullptr && from < to) matched->push_back({from, to});
}

// Sorted, with ranges that overlap or touch joined.
void NormaliseMatched(MatchedUnits& matched);

}  // namespace siftkit
