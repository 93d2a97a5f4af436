#include "plugin/filter_expression.h"

#include "config/config_state.h"
#include "config/settings.h"
#include "content/content_host.h"
#include "match/description_search.h"
#include "match/levenshtein.h"
#include "match/term_matcher.h"
#include "platform/platform.h"
#include "plugin/library_state.h"
#include "text/split_off.h"

namespace siftkit {

namespace {

int FieldCount() {
  const auto& host = Library().content_host;
  return host ? host->field_count : 0;
}

bool FieldGroupEmpty(int group) {
  const auto& host = Library().content_host;
  return !host || group < 1 || std::size_t(group) > host->groups.size() || host->groups[std::size_t(group) - 1].empty();
}

}  // namespace

bool FilterAsksFields(bool filter_has_part_separator) {
  return FieldCount() > 0 && (filter_has_part_separator || !FieldGroupEmpty(1));
}

namespace {

// A term of filter part k that the match target did not satisfy may still
// hold through a field of group k, matched without the anchor. Values are
// fetched in group order and only until one matches.
bool FieldFallbackHolds(std::u16string_view term, int group, SearchMode mode, bool attributes_available,
                        const MatchContext& context) {
  if (FieldCount() == 0 || !attributes_available || FieldGroupEmpty(group)) return false;
  ContentHost& host = *Library().content_host;
  for (const std::int32_t field : host.groups[std::size_t(group) - 1]) {
    if (MatchTerm(term, host.GetFieldValueText(field), mode, false, context)) return true;
  }
  return false;
}

// matched gets the units of the target that the alternative's terms used;
// a term that held through a field adds nothing.
bool AlternativeHolds(const CompiledFilter::Alternative& terms, int part_number, std::u16string_view match_target,
                      SearchMode mode, bool attributes_available, const MatchContext& context,
                      MatchedUnits* matched) {
  // Only the first term is anchored.
  bool anchor = mode == SearchMode::simple_match_beginning || ActiveSettings().match_beginning != 0;
  for (const std::u16string_view term : terms) {
    const bool holds = term.empty() ||
                       (part_number == 1 && MatchTerm(term, match_target, mode, anchor, context, matched)) ||
                       FieldFallbackHolds(term, part_number, mode, attributes_available, context);
    anchor = false;
    if (!holds) return false;
  }
  return true;
}

void CutIntoParts(CompiledFilter& f) {
  const Settings& s = ActiveSettings();
  f.parts.clear();
  std::u16string_view rest = f.rest, part_text, alternative_text, term;
  do {
    SplitOff(part_text, rest, s.part_separator_char);
    CompiledFilter::Part& part = f.parts.emplace_back();
    part.always_holds = part_text.empty();
    while (!part.always_holds) {
      SplitOff(alternative_text, part_text, s.or_separator_char);
      // An empty alternative holds, and the ones after it are never reached.
      if (alternative_text.empty()) {
        part.always_holds = true;
        break;
      }
      CompiledFilter::Alternative& terms = part.alternatives.emplace_back();
      do {
        SplitOff(term, alternative_text, s.and_separator_char);
        terms.push_back(term);
      } while (!alternative_text.empty());
      if (part_text.empty()) break;
    }
  } while (!rest.empty());
}

}  // namespace

std::optional<int> ApplyFilesAndFoldersRule(std::u16string_view entry_path, bool filter_has_part_separator,
                                            bool& attributes_available) {
  const Settings& s = ActiveSettings();
  attributes_available = false;
  const bool wanted = s.filter_files_and_folders != 3 || FilterAsksFields(filter_has_part_separator);
  // A path starting with two backslashes (a network share) is never queried.
  if (!wanted || entry_path.substr(0, 2) == u"\\\\") return std::nullopt;
  platform::PathInfo& info = Library().entry_attributes;
  info = platform::QueryPath(entry_path, Library().platform);
  attributes_available = info.exists;
  if (!info.exists) return std::nullopt;
  if (s.filter_files_and_folders == 1 && info.directory) return 1;
  if (s.filter_files_and_folders == 2 && !info.directory) return 1;
  return std::nullopt;
}

std::optional<int> ApplyNegation(std::u16string& working_filter, bool& negated) {
  const Settings& s = ActiveSettings();
  negated = false;
  if (!working_filter.empty() && IsChar(s.negate_char, working_filter[0])) {
    working_filter.erase(0, 1);
    negated = true;
    if (working_filter.empty()) return 0;
  }
  if (s.override_search != 0 && s.invert_result != 0) negated = !negated;
  return std::nullopt;
}

std::optional<SearchMode> ChooseSearchMode(std::u16string& working_filter) {
  const Settings& s = ActiveSettings();
  // The order in which activation settings are compared with the first
  // character; it is also the order in which an empty setting marks the
  // default mode when override_search is 0.
  static constexpr std::pair<std::u16string Settings::*, SearchMode> order[] = {
      {&Settings::simple_search_activate_char, SearchMode::simple},
      {&Settings::regex_search_activate_char, SearchMode::regex},
      {&Settings::levenshtein_search_activate_char, SearchMode::levenshtein},
      {&Settings::in_order_search_activate_char, SearchMode::in_order},
      {&Settings::simple_search_match_beginning_activate_char, SearchMode::simple_match_beginning},
      {&Settings::description_search_activate_char, SearchMode::description},
  };

  // An emptied filter has no first character; an empty setting counts as equal
  // to it.
  if (working_filter.empty()) {
    for (const auto& [setting, mode] : order)
      if ((s.*setting).empty()) return mode;
  } else {
    for (const auto& [setting, mode] : order) {
      if (IsChar(s.*setting, working_filter[0])) {
        working_filter.erase(0, 1);
        return mode;
      }
    }
  }

  if (s.override_search != 0) {
    // The setting's own numbers, mapped here and nowhere else; anchored
    // simple search has none.
    switch (s.override_search) {
      case 2: return SearchMode::regex;
      case 3: return SearchMode::levenshtein;
      case 4: return SearchMode::in_order;
      case 5: return SearchMode::description;
      default: return SearchMode::simple;
    }
  }
  for (const auto& [setting, mode] : order)
    if ((s.*setting).empty()) return mode;
  return std::nullopt;
}

int DescriptionAnswer(std::u16string_view working_filter, std::u16string_view match_target,
                      std::u16string_view entry_directory, bool negated, const MatchContext& context) {
  return FilterAnswer(MatchDescription(working_filter, match_target, entry_directory, context), negated);
}

void CompileFilter(CompiledFilter& f, const std::u16string& working_filter) {
  f = CompiledFilter{};
  f.rest = working_filter;
  f.early_answer = ApplyNegation(f.rest, f.negated);
  if (!f.early_answer) {
    if (const std::optional<SearchMode> mode = ChooseSearchMode(f.rest))
      f.mode = *mode;
    else
      f.early_answer = 0;
  }
  if (!f.early_answer && f.mode == SearchMode::levenshtein) {
    f.levenshtein_empty = f.rest.empty();
    // "0" is not a limit: it stays part of the term.
    if (!f.rest.empty() && f.rest[0] >= u'1' && f.rest[0] <= u'9') {
      f.levenshtein_digit = f.rest[0] - u'0';
      f.rest.erase(0, 1);
    }
  }
  CutIntoParts(f);
  f.source = working_filter;
  f.generation = SettingsGeneration();
  f.made = true;
}

bool EvaluateExpression(const CompiledFilter& filter, std::u16string_view match_target, bool attributes_available,
                        const MatchContext& context, MatchedUnits* matched) {
  int part_number = 0;
  for (const CompiledFilter::Part& part : filter.parts) {
    ++part_number;
    if (part.always_holds) continue;
    bool holds = false;
    for (const CompiledFilter::Alternative& terms : part.alternatives) {
      // An alternative that fails leaves none of its units behind.
      const std::size_t kept = matched != nullptr ? matched->size() : 0;
      if (AlternativeHolds(terms, part_number, match_target, filter.mode, attributes_available, context, matched)) {
        holds = true;
        break;
      }
      if (matched != nullptr) matched->resize(kept);
    }
    if (!holds) return false;
  }
  return true;
}

}  // namespace siftkit
