// The plan of a filter text: what it comes to under one generation of the
// settings, worked out after its first call and reused by the other entries
// of the listing (plugin/match_plan.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "match/folded_search.h"
#include "match/match_context.h"
#include "match/regex_engine.h"
#include "plugin/filter_expression.h"

namespace siftkit {

struct TermPlan {
  FoldedTerm folded;
  bool anchor = false;
  bool holds_unseen = false;  // a regex still being typed (unbalanced)
  CompiledRegex regex;
};

struct MatchPlan {
  bool valid = false;
  std::uint32_t generation = 0;
  std::u16string text;  // the filter as the host gave it
  // False: every call takes the general steps.
  bool fast = false;
  bool whole_path = false;
  bool dictionary = false;
  bool char_table = false;
  bool fold_case = false;
  bool equivalents = false;
  // What the matchers are told of the settings and tables it was made under.
  MatchContext context;
  // The description search: the whole answer comes from the directory's
  // description file.
  bool description = false;
  CompiledFilter filter;
  // The terms of the first part, alternative by alternative, and how many
  // each alternative has.
  std::vector<TermPlan> terms;
  std::vector<int> alternative_sizes;
  bool first_part_holds = false;
  // Without content fields a later part holds only through an alternative of
  // empty terms.
  bool later_parts_hold = true;
};

}  // namespace siftkit
