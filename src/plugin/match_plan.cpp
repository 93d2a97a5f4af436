// The route of a call whose filter has a plan: what the filter text comes to
// under one generation of the settings, worked out after its first call and
// reused by the other entries of the listing, searched on the host's units.
// Whatever the plan cannot answer exactly goes to the general steps.
#include "plugin/match_plan.h"

#include <optional>
#include <string>
#include <vector>

#include "config/config_state.h"
#include "config/debug_log.h"
#include "config/replacement_tables.h"
#include "config/settings.h"
#include "content/content_host.h"
#include "match/chars_equivalent.h"
#include "match/folded_search.h"
#include "match/levenshtein.h"
#include "match/match_state.h"
#include "match/regex_engine.h"
#include "match/regex_term.h"
#include "match/replacements.h"
#include "platform/platform.h"
#include "plugin/filter_expression.h"
#include "plugin/library_state.h"
#include "plugin/match_file.h"
#include "text/path_text.h"
#include "text/unit_search.h"

namespace siftkit {

namespace {

std::u16string_view View(const char16_t* s) {
  if (s == nullptr) return {};
  return std::u16string_view(s, TextLength(s));
}

// Whether the zero-terminated text equals the plan's text, read in place.
bool SameText(const std::u16string& cached, const char16_t* s) {
  const std::size_t n = cached.size();
  for (std::size_t i = 0; i < n; ++i)
    if (s[i] != cached[i]) return false;
  return s[n] == 0;
}

// The table lower-cases every ASCII unit as 0x20 does for A..Z.
bool AsciiFoldsByMask() {
  static const bool agrees = [] {
    char16_t units[128];
    for (int c = 0; c < 128; ++c) units[c] = char16_t(c);
    platform::LowerInPlace(units, 128);
    for (int c = 0; c < 128; ++c)
      if (units[c] != char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c)) return false;
    return true;
  }();
  return agrees;
}

// A folded unit of the term that the table would fold again, or a surrogate
// (whose pair the table might fold as one), could fit a text unit by the mask
// but not once the text is folded: such terms take the general steps.
bool FoldIsStable(std::u16string_view folded) {
  for (char16_t c : folded) {
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    char16_t again = c;
    platform::LowerInPlace(&again, 1);
    if (again != c) return false;
  }
  return true;
}

// The general steps skip everything between the split and the compiled
// filter for this filter under these settings.
bool StepsAtDefaults(const std::u16string& working) {
  const Settings& s = ActiveSettings();
  // Plug-ins configured leave a filter alone that asks none of their fields.
  return !LogEnabled(2) && s.filter_files_and_folders == 3 && !FilterAsksFields(State().filter_has_part_separator) &&
         !(s.preset_activate_char.size() == 1 && FindUnit(working, s.preset_activate_char[0]) != std::u16string::npos);
}

bool PrepareTerms(MatchPlan& p) {
  const Settings& s = ActiveSettings();
  const SearchMode mode = p.filter.mode;
  if (mode == SearchMode::description) {
    p.description = true;
    p.fold_case = s.case_sensitive == 0;
    return true;
  }
  p.fold_case = mode != SearchMode::regex && s.case_sensitive == 0;
  p.equivalents = s.use_pinyin != 0 || s.use_korean != 0;
  if (p.fold_case && !AsciiFoldsByMask()) return false;

  const auto& parts = p.filter.parts;
  p.first_part_holds = parts.empty() || parts[0].always_holds;
  for (std::size_t k = 1; k < parts.size(); ++k) {
    bool holds = parts[k].always_holds;
    for (const auto& alternative : parts[k].alternatives) {
      bool all_empty = true;
      for (std::u16string_view term : alternative) all_empty = all_empty && term.empty();
      holds = holds || all_empty;
    }
    p.later_parts_hold = p.later_parts_hold && holds;
  }
  if (p.first_part_holds) return true;

  const bool first_anchor = mode == SearchMode::simple_match_beginning || s.match_beginning != 0;
  std::size_t count = 0;
  for (const auto& alternative : parts[0].alternatives) count += alternative.size();
  p.terms.reserve(count);
  for (const auto& alternative : parts[0].alternatives) {
    p.alternative_sizes.push_back(int(alternative.size()));
    bool anchor = first_anchor;
    for (std::u16string_view term : alternative) {
      TermPlan& t = p.terms.emplace_back();
      t.anchor = anchor;
      anchor = false;
      std::u16string units(term);
      if (p.fold_case) {
        platform::LowerInPlace(units.data(), units.size());
        if (!FoldIsStable(units)) return false;
      }
      t.folded = MakeFoldedTerm(units, p.fold_case);
      if (mode == SearchMode::regex) {
        t.holds_unseen = s.allow_empty_result == 0 && RegexTermUnbalanced(term);
        std::u16string pattern;
        if (t.anchor) pattern += u'^';
        pattern += term;
        pattern += u".*";
        t.regex.Compile(pattern, s.case_sensitive == 0);
      }
    }
  }
  return true;
}

void BuildPlan(MatchPlan& p, std::u16string_view filter) {
  p.valid = true;
  p.generation = SettingsGeneration();
  p.text.assign(filter);
  p.fast = false;
  p.description = false;
  p.terms.clear();
  p.alternative_sizes.clear();
  p.later_parts_hold = true;
  p.whole_path = !filter.empty() && filter[0] == u'*';
  std::u16string working(p.whole_path ? filter.substr(1) : filter);
  // The replacement tables rewrite the filter once here and every target on
  // a copy (the parent entry is recognised before they apply).
  p.dictionary = ActiveDictionary().max_key_length > 0;
  p.char_table = !ActiveCharReplaceTable().empty();
  p.context = MatchContextOf(ActiveSettings(), ActiveCharReplaceTable(), ActiveDictionary());
  if (p.dictionary) working = ApplyDictionary(std::move(working), ActiveDictionary());
  if (p.char_table) ApplyCharReplaceTable(working, ActiveCharReplaceTable());
  // A call answered before the new-filter step (the parent entry) leaves the
  // filter new to the general steps, which are to take it in at the next
  // call: no plan until they have.
  if (working != State().last_filter) {
    p.valid = false;
    return;
  }
  // A lone star answers before the steps the plan stands for.
  if (working.empty() || !StepsAtDefaults(working)) return;
  CompileFilter(p.filter, working);
  p.fast = p.filter.early_answer || PrepareTerms(p);
}

enum class Found { yes, no, unsure };

// A "no" from folding by mask is final only where the full table and the
// character equivalence have nothing more to offer.
template <typename Unsure>
Found Answer(bool found, const Unsure& unsure_if_not) {
  if (found) return Found::yes;
  return unsure_if_not() ? Found::unsure : Found::no;
}

Found MatchPlannedTerm(const MatchPlan& p, const TermPlan& t, std::u16string_view target) {
  if (t.folded.units.empty()) return Found::yes;
  // Asked only when needed: most answers are a plain yes or an ASCII no.
  std::optional<bool> wide;  // not known yet
  const auto unsure = [&] {
    if (!p.fold_case && !p.equivalents) return false;
    return wide ? *wide : HasWideUnit(target);
  };
  switch (p.filter.mode) {
    case SearchMode::simple:
    case SearchMode::simple_match_beginning:
      return Answer(FindFolded(target, t.folded, t.anchor, &wide), unsure);
    case SearchMode::in_order:
      return Answer(FindFoldedInOrder(target, t.folded, t.anchor), unsure);
    case SearchMode::levenshtein: {
      if (unsure()) return Found::unsure;
      // With case folded the target is ASCII here, where the mask is the
      // table.
      return WithinLevenshteinLimit(t.folded.units, target, t.anchor, Matching().levenshtein_limit, LevenshteinCellsLeft(),
                                    p.context, p.fold_case)
                 ? Found::yes
                 : Found::no;
    }
    case SearchMode::regex: {
      if (t.holds_unseen) return Found::yes;
      const RegexOutcome outcome = t.regex.Search(target);
      if (outcome == RegexOutcome::match) return Found::yes;
      // A search stopped at a limit is no regex match, as on the general
      // steps, which would only pay for it again.
      return p.equivalents && MayHaveEquivalents(target, p.context) ? Found::unsure : Found::no;
    }
    default:
      return Found::yes;
  }
}

Found FirstPartHolds(const MatchPlan& p, std::u16string_view target) {
  if (p.first_part_holds) return Found::yes;
  // Every alternative has a term: one term is the whole first part.
  if (p.terms.size() == 1) return MatchPlannedTerm(p, p.terms[0], target);
  std::size_t next = 0;
  for (const int size : p.alternative_sizes) {
    bool holds = true;
    for (int k = 0; k < size; ++k, ++next) {
      if (!holds) continue;
      const Found f = MatchPlannedTerm(p, p.terms[next], target);
      if (f == Found::unsure) return f;
      holds = f == Found::yes;
    }
    if (holds) return Found::yes;
  }
  return Found::no;
}

}  // namespace

int MatchFileUnits(const char16_t* filter, const char16_t* path) {
  LibraryState& state = State();
  if (state.general_path_only) return MatchFile(View(filter), View(path));
  if (!state.loaded) EnsureLoaded();
  if (state.escape_pressed()) return 0;
  if (filter == nullptr || filter[0] == 0) return 1;

  MatchPlan& p = state.plan;
  if (!p.valid || p.generation != state.config.settings_generation || !SameText(p.text, filter)) {
    const std::u16string_view given = View(filter);
    const int answer = MatchFileSteps(given, View(path));
    BuildPlan(p, given);
    return answer;
  }
  if (!p.fast || path == nullptr) return MatchFileSteps(p.text, View(path));

  // The split: the end found by whole blocks, the last separator searched
  // back from it (names are short: usually within the first block read); at
  // most one trailing separator dropped.
  const std::u16string_view given_path(path, TextLength(path));
  std::u16string_view entry = given_path;
  if (!entry.empty() && platform::IsPathSeparator(entry.back())) entry.remove_suffix(1);
  std::u16string_view target = entry;
  // The description search needs the directory even on the whole path.
  const std::size_t separator =
      !p.whole_path || p.description ? LastSeparator(entry) : std::u16string_view::npos;
  if (!p.whole_path && separator != std::u16string_view::npos) target = entry.substr(separator + 1);

  if (target.size() == 2 && target[0] == u'.' && target[1] == u'.') return 0;
  if (p.dictionary || p.char_table) {
    std::u16string& rewritten = state.plan_rewritten;
    rewritten.assign(target);
    if (p.dictionary) rewritten = ApplyDictionary(std::move(rewritten), *p.context.dictionary);
    if (p.char_table) ApplyCharReplaceTable(rewritten, *p.context.char_table);
    target = rewritten;
  }
  const CompiledFilter& compiled = p.filter;
  if (compiled.early_answer) return *compiled.early_answer;
  if (compiled.mode == SearchMode::levenshtein) {
    BeginLevenshteinCall();
    if (compiled.levenshtein_empty) return 1;
    if (compiled.levenshtein_digit != 0) Matching().levenshtein_limit = compiled.levenshtein_digit;
  }
  if (compiled.rest.empty()) return 1;
  if (p.description) {
    std::u16string& folded = state.plan_folded;
    folded.assign(target);
    // ASCII names fold by mask where the table agrees, as the searches do.
    if (p.fold_case && (!AsciiFoldsByMask() || HasWideUnit(folded)))
      platform::LowerInPlace(folded.data(), folded.size());
    else if (p.fold_case)
      for (char16_t& c : folded) c = char16_t(c | ((c >= u'A' && c <= u'Z') ? 0x20 : 0));
    const std::u16string_view directory =
        separator == std::u16string_view::npos ? std::u16string_view(u".") : entry.substr(0, separator);
    return DescriptionAnswer(compiled.rest, folded, directory, compiled.negated, p.context);
  }

  const Found first = FirstPartHolds(p, target);
  if (first == Found::unsure) return MatchFileSteps(p.text, given_path);
  return FilterAnswer(first == Found::yes && p.later_parts_hold, compiled.negated);
}

}  // namespace siftkit
