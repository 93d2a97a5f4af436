// Making the plan of a filter text (plugin/match_plan.h) and its fast steps:
// the searches of the first part's terms on the host's own units. Whatever
// they cannot answer exactly is left to the general evaluation.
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
#include "text/unit_search.h"

namespace siftkit {

namespace {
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
// but not once the text is folded: such terms get no fast step.
bool FoldIsStable(std::u16string_view folded) {
  for (char16_t c : folded) {
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    char16_t again = c;
    platform::LowerInPlace(&again, 1);
    if (again != c) return false;
  }
  return true;
}

bool PrepareTerms(MatchPlan& p) {
  const Settings& s = ActiveSettings();
  const SearchMode mode = p.filter.mode;
  if (mode == SearchMode::description) {
    p.fold_case = s.case_sensitive == 0;
    return true;
  }
  p.fold_case = mode != SearchMode::regex && s.case_sensitive == 0;
  p.equivalents = s.use_pinyin != 0 || s.use_korean != 0;
  if (p.fold_case && !AsciiFoldsByMask()) return false;
  // Without a match block the general evaluation searches.
  if (mode == SearchMode::regex && !p.regex_block.Make()) return false;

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
        RegexPattern(term, t.anchor, pattern);
        t.regex.Compile(pattern, s.case_sensitive == 0);
      }
    }
  }
  return true;
}

// A "no" from folding by mask is final only where the full table and the
// character equivalence have nothing more to offer.
template <typename Unsure>
Found Answer(bool found, const Unsure& unsure_if_not) {
  if (found) return Found::yes;
  return unsure_if_not() ? Found::unsure : Found::no;
}

}  // namespace

Found FastTerm(const MatchPlan& p, const TermPlan& t, std::u16string_view target, RegexMatchBlock& block) {
  if (t.folded.units.empty()) return Found::yes;
  // Asked only when needed: most answers are a plain yes or an ASCII no.
  std::optional<bool> wide;  // not known yet
  const auto unsure = [&] {
    if (!p.fold_case && !p.equivalents) return false;
    return wide ? *wide : HasWideUnit(target);
  };
  switch (p.filter.mode) {
    case SearchMode::simple:
    case SearchMode::simple_match_beginning: return Answer(FindFolded(target, t.folded, t.anchor, &wide), unsure);
    case SearchMode::in_order: return Answer(FindFoldedInOrder(target, t.folded, t.anchor), unsure);
    case SearchMode::levenshtein: {
      if (unsure()) return Found::unsure;
      // With case folded the target is ASCII here, where the mask is the
      // table.
      return WithinLevenshteinLimit(t.folded.units, target, t.anchor, Match().levenshtein_limit, LevenshteinCellsLeft(),
                                    p.context, p.fold_case)
                 ? Found::yes
                 : Found::no;
    }
    case SearchMode::regex: {
      if (t.holds_unseen) return Found::yes;
      const RegexOutcome outcome = t.regex.Search(target, block);
      if (outcome == RegexOutcome::match) return Found::yes;
      // A search stopped at a limit is no match, as in the general
      // evaluation; searching it there again would pay its steps twice. The
      // literal term may still fit through the equivalence there.
      return p.equivalents && MayHaveEquivalents(target, p.context) ? Found::unsure : Found::no;
    }
    default: return Found::yes;
  }
}

Found FastAlternatives(const MatchPlan& p, std::u16string_view target, RegexMatchBlock& block) {
  std::size_t next = 0;
  for (const int size : p.alternative_sizes) {
    bool holds = true;
    for (int k = 0; k < size; ++k, ++next) {
      if (!holds) continue;
      const Found f = FastTerm(p, p.terms[next], target, block);
      if (f == Found::unsure) return f;
      holds = f == Found::yes;
    }
    if (holds) return Found::yes;
  }
  return Found::no;
}

void MakePlan(MatchPlan& p, std::u16string_view filter) {
  // Not valid until made in whole: a failed allocation leaves no half plan.
  p.valid = p.valid_terminated = false;
  p.stage = PlanStage::new_filter;
  p.direct = false;
  p.text.assign(filter);
  p.whole_path = !filter.empty() && filter[0] == u'*';
  p.log_entries = LogEnabled(2);
  p.dictionary = ActiveDictionary().max_key_length > 0;
  p.char_table = !ActiveCharReplaceTable().empty();
  p.rewrites = p.dictionary || p.char_table;
  p.target_steps = p.log_entries || p.rewrites;
  p.working.assign(p.whole_path ? filter.substr(1) : filter);
  if (p.dictionary) p.working = ApplyDictionary(std::move(p.working), ActiveDictionary());
  if (p.dictionary && p.log_entries) p.after_dictionary = p.working;
  if (p.char_table) ApplyCharReplaceTable(p.working, ActiveCharReplaceTable());
  p.generation = SettingsGeneration();
  // With the fast steps off, made anew at every call.
  p.valid = !Library().fast_steps_off;
  // A text with a 0 in it (made from a view) is no zero-terminated text.
  p.valid_terminated = p.valid && FindUnit(p.text, u'\0') == std::u16string::npos;
}

void SettlePlan(MatchPlan& p) {
  const Settings& s = ActiveSettings();
  const auto& host = Library().content_host;
  p.stage = PlanStage::new_filter;
  p.fields = host && host->field_count != 0;
  // Plug-ins configured leave a filter alone that asks none of their fields.
  p.reads_attributes = s.filter_files_and_folders != 3 || FilterAsksFields(Library().filter_has_part_separator);
  p.presets =
      s.preset_activate_char.size() == 1 && FindUnit(p.working, s.preset_activate_char[0]) != std::u16string::npos;
  p.entry_steps = p.reads_attributes || p.presets;
  const CompiledFilter& compiled = CompiledFilterFor(p, p.working);
  p.fast_terms = p.fast_fold = p.single_term = p.direct = false;
  p.terms.clear();
  p.alternative_sizes.clear();
  p.first_part_holds = false;
  p.later_parts_hold = true;
  p.equivalents = false;
  p.context = MatchContextOf(s, ActiveCharReplaceTable(), ActiveDictionary());
  // The fast steps stand for the general evaluation only where nothing
  // between the new-filter step and the evaluation is in play.
  const bool fast =
      !Library().fast_steps_off && !p.log_entries && !p.reads_attributes && !p.presets && !compiled.early_answer;
  p.stage = fast ? PlanStage::fast_steps_next : PlanStage::ready;
}

void PrepareFastSteps(MatchPlan& p) {
  p.stage = PlanStage::ready;
  const bool prepared = PrepareTerms(p);
  p.single_term = p.terms.size() == 1;
  const bool description = p.filter.mode == SearchMode::description;
  p.fast_terms = prepared && !description;
  p.fast_fold = prepared && description;
  const CompiledFilter& f = p.filter;
  p.direct = p.fast_terms && !p.target_steps && !p.entry_steps && !f.early_answer && !f.rest.empty() &&
             f.mode != SearchMode::levenshtein;
}

const CompiledFilter& CompiledFilterFor(MatchPlan& plan, const std::u16string& working) {
  CompiledFilter& f = plan.filter;
  if (f.made && f.generation == SettingsGeneration() && f.source == working) return f;
  CompileFilter(f, working);
  return f;
}

void FoldForDescription(std::u16string& target) {
  if (!AsciiFoldsByMask() || HasWideUnit(target))
    platform::LowerInPlace(target.data(), target.size());
  else
    for (char16_t& c : target) c = char16_t(c | ((c >= u'A' && c <= u'Z') ? 0x20 : 0));
}

}  // namespace siftkit
