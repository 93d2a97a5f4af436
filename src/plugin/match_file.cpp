// One MatchFileW call, phase by phase in the order the host experiences them.
// The plan of the filter text (plugin/match_plan.h) says what each phase does
// with it; the fast steps are phases that can be skipped (the differential
// test switches them off) without changing an answer.
#include "plugin/match_file.h"

#include <exception>
#include <optional>
#include <utility>

#include "config/config_state.h"
#include "config/debug_log.h"
#include "config/replacement_tables.h"
#include "config/settings.h"
#include "content/content_host.h"
#include "match/folded_search.h"
#include "match/levenshtein.h"
#include "match/match_context.h"
#include "match/match_state.h"
#include "match/regex_engine.h"
#include "match/replacements.h"
#include "match/search_mode.h"
#include "match/work_budget.h"
#include "platform/platform.h"
#include "plugin/filter_expression.h"
#include "plugin/library_state.h"
#include "plugin/match_plan.h"
#include "plugin/presets.h"
#include "plugin/settings_load.h"
#include "text/path_text.h"

namespace siftkit {

namespace {

// Whether the plan is the one of this filter text under the settings in force.
// Asked at every call, so read straight from the state.
inline bool PlanIsFor(const LibraryState& state, const char16_t* filter, std::size_t size) {
  const MatchPlan& plan = state.plan;
  if (!(size == kZeroTerminated ? plan.valid_terminated : plan.valid)) return false;
  if (plan.generation != state.config.settings_generation) return false;
  const std::size_t n = plan.text.size();
  if (size != kZeroTerminated) return size == n && std::u16string_view(filter, size) == plan.text;
  // Read in place: the host's text ends at its first 0, and the plan's text
  // holds none, so the host's is not read past its end.
  for (std::size_t i = 0; i < n; ++i)
    if (filter[i] != plan.text[i]) return false;
  return filter[n] == 0;
}

// A null path reads as empty.
inline std::u16string_view PathView(const char16_t* path) {
  return path == nullptr ? std::u16string_view() : std::u16string_view(path, TextLength(path));
}

// filter_size and path_size are kZeroTerminated for a text as the host gives
// it. Inlined into each way in, so the export's call is one frame. matched
// (null on the host's calls) asks for the units of path that made the entry
// match: the fast steps, the entry's log record and preset saves are passed
// over then, the answer is the same.
[[gnu::always_inline]] inline int MatchCall(const char16_t* filter, std::size_t filter_size, const char16_t* path,
                                            std::size_t path_size, MatchedUnits* matched = nullptr) {
  LibraryState& state = Library();

  // The first settings load, at the first call (never in the loader's attach
  // notification).
  if (!state.loaded) EnsureLoaded();

  // Escape: the user wants the list back at once.
  if (state.escape_pressed()) return 0;

  // An empty filter: everything matches.
  if (filter == nullptr || filter_size == 0 || (filter_size == kZeroTerminated && filter[0] == 0)) return 1;

  // The plan of the filter text, made at its first call and whenever the
  // settings moved; the entries of a listing share it. The filter, rid of a
  // leading "*", has been through the replacement tables in it.
  MatchPlan& plan = state.plan;
  if (!PlanIsFor(state, filter, filter_size))
    MakePlan(plan, std::u16string_view(filter, filter_size == kZeroTerminated ? TextLength(filter) : filter_size));

  // A leading "*" matches against the whole entry path instead of its name,
  // and alone it matches everything.
  if (plan.whole_path && plan.text.size() == 1) return 1;

  // The name and its directory: the match target is the text after the
  // entry path's last separator, once at most one trailing separator is
  // dropped. The host's path is read once for its end and that separator,
  // which a whole-path filter does not ask for.
  const EntryPath entry = path_size != kZeroTerminated ? SplitEntry({path, path_size}, !plan.whole_path)
                          : plan.whole_path            ? SplitEntry(PathView(path), false)
                                                       : SplitEntryUnits(path);
  const std::u16string_view entry_path = entry.path;
  std::u16string_view target = plan.whole_path ? entry_path : entry.Name();
  std::size_t separator = entry.separator;

  // The parent entry never matches a filter.
  if (IsParentEntry(target)) return 0;

  // A plan with nothing to do before its fast steps goes to them at once.
  if (plan.direct && matched == nullptr) {
    const Found first = FastFirstPart(plan, target, plan.regex_block);
    if (first != Found::unsure) return FilterAnswer(first == Found::yes && plan.later_parts_hold, plan.filter.negated);
  }

  // Where the target starts in path, and whether its units are still the
  // path's after the replacement tables.
  const std::size_t target_at = std::size_t(target.data() - path);
  bool units_kept = true;
  if (plan.target_steps) {
    // The entry's log record.
    if (plan.log_entries && matched == nullptr) LogWide(EntryMessage(entry.given, target, plan.text));

    // The replacement tables rewrite the target as they rewrote the filter:
    // the dictionary first, then the character table.
    if (plan.rewrites) {
      std::u16string& rewritten = state.match_target;
      rewritten.assign(target);
      if (plan.dictionary) {
        rewritten = ApplyDictionary(std::move(rewritten), ActiveDictionary());
        if (plan.log_entries) LogWide(TransformedMessage(rewritten, plan.after_dictionary));
      }
      if (plan.char_table) ApplyCharReplaceTable(rewritten, ActiveCharReplaceTable());
      // A rewrite that moved units leaves no unit of the match to show.
      units_kept = rewritten.size() == target.size();
      target = rewritten;
    }
  }

  // A new filter text: the settings file is examined once per distinct
  // filter text, never once per entry; the regex and Levenshtein budgets
  // follow the text. Then the plan's later steps are worked out, under the
  // settings as the check left them.
  if (plan.stage != PlanStage::ready) {
    if (plan.stage == PlanStage::fast_steps_next) {
      PrepareFastSteps(plan);
    } else if (plan.working != state.last_filter) {
      state.last_filter = plan.working;
      ++state.filter_texts;
      BeginFilterTextBudget(plan.working, plan.text);
      ReloadIfChanged();
      const Settings& s = ActiveSettings();
      state.filter_has_part_separator =
          s.part_separator_char.size() == 1 && plan.working.find(s.part_separator_char[0]) != std::u16string::npos;
    }
    if (plan.stage == PlanStage::new_filter) SettlePlan(plan);
  }

  // The rule on files and folders, which also reads the entry's attributes.
  bool attributes_available = false;
  const CompiledFilter* compiled = &plan.filter;
  if (plan.entry_steps) {
    if (plan.reads_attributes) {
      if (const auto answer =
              ApplyFilesAndFoldersRule(entry_path, state.filter_has_part_separator, attributes_available))
        return *answer;
    }

    // Presets: recalled or saved; either makes another working filter of it.
    if (plan.presets) {
      std::u16string& working = state.working_filter;
      working.assign(plan.working);
      if (const auto answer = ApplyPresets(working, matched == nullptr && !state.stand_in)) return *answer;
      compiled = &CompiledFilterFor(plan, working);
    }
  }

  // The compiled filter: negation and inversion, the mode, the Levenshtein
  // digit and the cutting into parts, alternatives and terms, worked out once
  // for the working filter.
  if (compiled->early_answer) return *compiled->early_answer;
  const SearchMode mode = compiled->mode;

  // The content fields: the entry becomes the content host's current file.
  const Settings& s = ActiveSettings();
  if (attributes_available && plan.fields)
    state.content_host->BeginFile(entry_path, s.case_sensitive != 0, state.entry_attributes);

  // The Levenshtein budget and limit: this call's cells, and the filter's
  // digit, which stays in force for later filters.
  if (mode == SearchMode::levenshtein) {
    BeginLevenshteinCall();
    if (compiled->levenshtein_empty) return 1;
    if (compiled->levenshtein_digit != 0) Match().levenshtein_limit = compiled->levenshtein_digit;
  }

  // Nothing left to match after the negation, activation character and digit.
  if (compiled->rest.empty()) return 1;

  // Fast: the terms of the first part searched on the target as it stands,
  // ASCII folded by the mask during the comparison. Unsure answers go on to
  // the general evaluation.
  if (plan.fast_terms && matched == nullptr) {
    const Found first = FastFirstPart(plan, target, plan.regex_block);
    if (first != Found::unsure) return FilterAnswer(first == Found::yes && plan.later_parts_hold, compiled->negated);
  }

  // Case folding of the match target (regex folds in the engine); fast: an
  // ASCII name for the description search by the mask.
  if (mode != SearchMode::regex && s.case_sensitive == 0) {
    std::u16string& folded = state.match_target;
    if (target.data() != folded.data()) folded.assign(target);
    if (plan.fast_fold)
      FoldForDescription(folded);
    else
      platform::LowerInPlace(folded.data(), folded.size());
    target = folded;
  }

  // The evaluation: the description search (in the entry's directory, "."
  // when it has none), or the expression of parts, alternatives and terms.
  if (mode == SearchMode::description) {
    if (plan.whole_path) separator = LastSeparator(entry_path);
    const std::u16string_view directory =
        separator == std::u16string_view::npos ? std::u16string_view(u".") : entry_path.substr(0, separator);
    return DescriptionAnswer(compiled->rest, target, directory, compiled->negated, plan.context);
  }
  if (matched == nullptr)
    return FilterAnswer(EvaluateExpression(*compiled, target, attributes_available, plan.context), compiled->negated);
  const int answer =
      FilterAnswer(EvaluateExpression(*compiled, target, attributes_available, plan.context, matched), compiled->negated);
  // A negated filter matches what it did not find.
  if (answer == 0 || compiled->negated || !units_kept) {
    matched->clear();
  } else {
    NormaliseMatched(*matched);
    for (UnitRange& r : *matched) r = UnitRange{r.from + target_at, r.to + target_at};
  }
  return answer;
}

}  // namespace

int MatchOptions() {
  EnsureLoaded();
  return ActiveSettings().allow_empty_result != 0 ? 15 : 7;
}

int MatchFile(std::u16string_view filter, std::u16string_view path) {
  return MatchCall(filter.data(), filter.size(), path.data(), path.size());
}

void StandInForLibrary(std::u16string library_path) {
  platform::StandInForLibrary(std::move(library_path));
  Library().stand_in = true;
  Library().config.silent = true;
}

int MatchFileUnitsUsed(std::u16string_view filter, std::u16string_view path, MatchedUnits& matched) {
  matched.clear();
  try {
    const int answer = MatchCall(filter.data(), filter.size(), path.data(), path.size(), &matched);
    if (answer == 0) matched.clear();
    return answer;
  } catch (...) {
    ForgetUnfinishedCall();
    matched.clear();
    return 0;
  }
}

int MatchFileUnits(const char16_t* filter, const char16_t* path) {
  return MatchCall(filter, kZeroTerminated, path, kZeroTerminated);
}

int MatchFileAnswer(const char16_t* filter, const char16_t* path) noexcept {
  try {
    return MatchCall(filter, kZeroTerminated, path, kZeroTerminated);
  } catch (...) {
    // Work the library cannot finish counts as no match, as a search that
    // exhausts its budget does; what the call left half made is forgotten.
    ForgetUnfinishedCall();
    return 0;
  }
}

int MatchOptionsAnswer() noexcept {
  try {
    return MatchOptions();
  } catch (...) {
    ForgetUnfinishedCall();
    return 7;  // the options that hold whatever the settings say
  }
}

}  // namespace siftkit
