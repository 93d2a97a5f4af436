// The filter language: the rule on files and folders, negation and
// inversion, the activation characters that choose the search mode, the
// Levenshtein limit digit, and the expression of filter parts, alternatives
// and terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "match/match_context.h"
#include "match/matched_units.h"
#include "match/search_mode.h"

namespace siftkit {

// Whether a filter asks content fields: plug-ins have fields, and the filter
// has a part addressed to a group, or its first part falls back on group 1.
bool FilterAsksFields(bool filter_has_part_separator);

// Reads the entry's attributes (into Library().entry_attributes) when filter_files_and_folders or the content
// fields need them (never for a path starting with two backslashes) and
// answers 1 for an entry the rule lets through unfiltered.
// attributes_available tells later steps whether they were read.
std::optional<int> ApplyFilesAndFoldersRule(std::u16string_view entry_path, bool filter_has_part_separator,
                                            bool& attributes_available);

// What negation, the mode choice, the Levenshtein digit and the cutting into
// filter parts, alternatives and terms make of one working filter. It depends
// on nothing but that text and the settings, so the entries of a listing
// share it: the plan of the call holds the one compiled filter
// (plugin/match_plan.h), made anew only when either changes.
struct CompiledFilter {
  // An answer due before the entry's content fields are begun (a lone
  // negation character, or no mode to match in).
  std::optional<int> early_answer;
  // The answers are turned round: a leading negate_char, or invert_result,
  // and not both.
  bool negated = false;
  SearchMode mode = SearchMode::simple;
  // In Levenshtein mode: nothing was left after the activation character.
  bool levenshtein_empty = false;
  // In Levenshtein mode: the limit the filter's leading digit sets, 0 for none.
  int levenshtein_digit = 0;
  // The filter after its negation, activation character and digit.
  std::u16string rest;

  // A term list; only the first term of an alternative is anchored.
  using Alternative = std::vector<std::u16string_view>;
  // A filter part holds when one alternative holds; always_holds marks a part
  // that is empty or reaches an empty alternative.
  struct Part {
    std::vector<Alternative> alternatives;
    bool always_holds = false;
  };
  std::vector<Part> parts;  // views into rest

  // Its key: the text and the settings generation it was made from; made is
  // set last, so a compilation cut short by a failed allocation is no key.
  bool made = false;
  std::uint32_t generation = 0;
  std::u16string source;
};

// Makes f anew from the working filter; f must stay where it is while its
// parts are used, as they are views into its own rest.
void CompileFilter(CompiledFilter& f, const std::u16string& working_filter);

// Removes a leading negate_char (negated) and applies invert_result.
// Answers 0 for a filter that held nothing but the negation character.
std::optional<int> ApplyNegation(std::u16string& working_filter, bool& negated);

// Chooses the mode from the filter's first character and removes that
// character when it selected the mode. No mode (every activation setting
// non-empty and override_search 0) means the entry does not match.
std::optional<SearchMode> ChooseSearchMode(std::u16string& working_filter);

// The answer to the host for a filter that holds or not.
inline int FilterAnswer(bool holds, bool negated) { return holds != negated ? 1 : 0; }

// The answer in description mode: the whole rest of the filter is one text.
int DescriptionAnswer(std::u16string_view working_filter, std::u16string_view match_target,
                      std::u16string_view entry_directory, bool negated, const MatchContext& context);

// Whether the compiled filter holds for the entry; match_target is already
// folded for the mode. matched, when given, gets the units of the target
// that the holding alternatives' terms used.
bool EvaluateExpression(const CompiledFilter& filter, std::u16string_view match_target, bool attributes_available,
                        const MatchContext& context, MatchedUnits* matched = nullptr);

}  // namespace siftkit
