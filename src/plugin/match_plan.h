// The plan of a call: what a filter text comes to under one generation of the
// settings, the only description of what a call does with it. It is made at
// the first call of the text (plugin/match_plan.cpp) and read by the phases
// of the call (plugin/match_file.cpp), so the entries of a listing share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "match/folded_search.h"
#include "match/match_context.h"
#include "match/regex_engine.h"
#include "plugin/filter_expression.h"

namespace siftkit {

// A term of the first filter part, prepared for the searches on the host's
// own units.
struct TermPlan {
  FoldedTerm folded;
  bool anchor = false;
  bool holds_unseen = false;  // a regex still being typed (unbalanced)
  CompiledRegex regex;
};

// How far a plan is made: up to the new-filter step, all but the fast steps
// (to be prepared at the next call), or in whole.
enum class PlanStage : std::uint8_t { new_filter, fast_steps_next, ready };

struct MatchPlan {
  // The key: the filter as the host gave it, and the settings generation the
  // steps before the new-filter step were worked out under.
  bool valid = false;
  bool valid_terminated = false;  // also for a zero-terminated text: the text holds no 0
  std::uint32_t generation = 0;
  std::u16string text;

  // The steps up to the new-filter step.
  bool whole_path = false;  // a leading "*"
  bool log_entries = false;
  bool dictionary = false;
  bool char_table = false;
  bool rewrites = false;      // either table
  bool target_steps = false;  // the log record or the tables
  // The filter after the leading "*" and the replacement tables, and after
  // the dictionary alone for the log record of the transformed texts.
  std::u16string working;
  std::u16string after_dictionary;

  // The steps from the new-filter step on, worked out when a call of the text
  // first reaches it (and again when its reload check loaded the settings);
  // the fast steps at the next call.
  PlanStage stage = PlanStage::new_filter;
  bool reads_attributes = false;  // the files-and-folders rule or the content fields may read them
  bool presets = false;           // the working filter holds the preset character
  bool fields = false;            // the content host has fields
  bool entry_steps = false;       // either of the first two

  // The one compiled filter, keyed by its source and generation: the plan's
  // working filter, or the text presets made of it.
  CompiledFilter filter;

  // The fast steps: searches of the first part's terms on the target as the
  // host gave it, before it is folded (false: the general evaluation only),
  // and for the description search an ASCII name folded by the mask.
  bool fast_terms = false;
  bool fast_fold = false;
  // The fast term search is all a call does before an unsure answer: no log
  // record, tables, entry steps, early answer or Levenshtein budget.
  bool direct = false;
  bool single_term = false;  // the first part is one term
  bool fold_case = false;
  bool equivalents = false;
  // What the matchers are told of the settings and tables it was made under.
  MatchContext context;
  // The terms of the first part, alternative by alternative, and how many
  // each alternative has.
  std::vector<TermPlan> terms;
  std::vector<int> alternative_sizes;
  // The match block of the regex terms' searches, made at the first plan
  // with one and kept for every plan after: the locked route's (a search
  // made without the library lock brings a block of its own).
  RegexMatchBlock regex_block;
  bool first_part_holds = false;
  // Without content fields a later part holds only through an alternative of
  // empty terms.
  bool later_parts_hold = true;
};

// The size of a filter text given as the host gives it, ended by a 0.
inline constexpr std::size_t kZeroTerminated = std::size_t(-1);

// Works out the steps up to the new-filter step for the filter text.
void MakePlan(MatchPlan& plan, std::u16string_view filter);

// Works out the steps from the new-filter step on, under the settings in force.
void SettlePlan(MatchPlan& plan);

// Prepares the fast steps, at the second call of the plan (the plan is ready
// then): a plan asked once
// (two panels filtering in turn) is not worth them, and the first call's
// searches keep their give-up marks in the shared pattern cache.
void PrepareFastSteps(MatchPlan& plan);

// The compiled filter of the working text under the settings in force, made
// anew only when its key differs.
const CompiledFilter& CompiledFilterFor(MatchPlan& plan, const std::u16string& working);

// The fast term search of the first part: yes, no, or unsure (the general
// evaluation is to judge: units outside ASCII under folding or equivalence, a
// regex stopped at a limit).
enum class Found { yes, no, unsure };
// One term, and a first part of several alternatives or terms; a regex term
// searches with block (the plan's own under the library lock).
Found FastTerm(const MatchPlan& plan, const TermPlan& term, std::u16string_view target, RegexMatchBlock& block);
Found FastAlternatives(const MatchPlan& plan, std::u16string_view target, RegexMatchBlock& block);
inline Found FastFirstPart(const MatchPlan& plan, std::u16string_view target, RegexMatchBlock& block) {
  if (plan.first_part_holds) return Found::yes;
  // Every alternative has a term: one term is the whole first part.
  if (plan.single_term) return FastTerm(plan, plan.terms[0], target, block);
  return FastAlternatives(plan, target, block);
}

// The target folded for the description search: by the 0x20 mask where the
// target is ASCII and the table agrees, else by the table.
void FoldForDescription(std::u16string& target);

}  // namespace siftkit
