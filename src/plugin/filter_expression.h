// The filter language: activation characters choose the search mode; the
// rest is cut into filter parts, alternatives and terms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "match/search_mode.h"

namespace siftkit {

// Chooses the mode from the filter's first character and removes that
// character when it selected the mode. No mode (every activation setting
// non-empty and override_search 0) means the entry does not match.
std::optional<SearchMode> ChooseSearchMode(std::u16string& working_filter);

// Whether the filter holds for the entry; match_target is already folded for
// the mode.
bool EvaluateExpression(std::u16string_view working_filter, std::u16string_view match_target, SearchMode mode);

}  // namespace siftkit
