// The general path of one MatchFileW call, phase by phase in the order the
// host experiences them.
#include "plugin/match_file.h"

#include <optional>

#include "config/config_state.h"
#include "config/debug_log.h"
#include "config/replacement_tables.h"
#include "config/settings.h"
#include "content/content_host.h"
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
#include "plugin/presets.h"
#include "plugin/settings_load.h"
#include "text/path_text.h"

namespace siftkit {

namespace {

// The match target is the text after the entry path's last separator, once at
// most one trailing separator is dropped; the entry directory is the text
// before it ("." when there is none).
void SplitPath(std::u16string_view& entry_path, std::u16string& match_target, std::u16string_view& entry_directory) {
  if (!entry_path.empty() && platform::IsPathSeparator(entry_path.back())) entry_path.remove_suffix(1);
  const std::size_t at = LastSeparator(entry_path);
  if (at == std::u16string_view::npos) {
    match_target.assign(entry_path);
    entry_directory = u".";
  } else {
    match_target.assign(entry_path.substr(at + 1));
    entry_directory = entry_path.substr(0, at);
  }
}

}  // namespace

int MatchOptions() {
  EnsureLoaded();
  return ActiveSettings().allow_empty_result != 0 ? 15 : 7;
}

int MatchFile(std::u16string_view filter, std::u16string_view path) {
  EnsureLoaded();

  // Escape: the user wants the list back at once.
  if (State().escape_pressed()) return 0;
  return MatchFileSteps(filter, path);
}

int MatchFileSteps(std::u16string_view filter, std::u16string_view path) {
  LibraryState& state = State();

  // An empty filter: everything matches.
  if (filter.empty()) return 1;

  // Working copies of the filter and the match target.
  std::u16string& working_filter = state.working_filter;
  // Only read, so a view of the host's text serves.
  std::u16string_view entry_path = path;
  std::u16string& match_target = state.match_target;
  working_filter.assign(filter);

  // The name and its directory.
  std::u16string_view entry_directory;
  SplitPath(entry_path, match_target, entry_directory);

  // A leading "*" matches against the whole entry path.
  if (!working_filter.empty() && working_filter[0] == u'*') {
    match_target.assign(entry_path);
    working_filter.erase(0, 1);
    if (working_filter.empty()) return 1;
  }

  // The parent entry never matches a filter.
  if (match_target == u"..") return 0;

  // The entry's log record.
  if (LogEnabled(2)) LogWide(EntryMessage(path, match_target, filter));

  // The replacement tables rewrite both texts: the dictionary first, then
  // the character table.
  if (ActiveDictionary().max_key_length > 0) {
    match_target = ApplyDictionary(std::move(match_target), ActiveDictionary());
    working_filter = ApplyDictionary(std::move(working_filter), ActiveDictionary());
    if (LogEnabled(2)) LogWide(TransformedMessage(match_target, working_filter));
  }
  if (!ActiveCharReplaceTable().empty()) {
    ApplyCharReplaceTable(working_filter, ActiveCharReplaceTable());
    ApplyCharReplaceTable(match_target, ActiveCharReplaceTable());
  }

  // A new filter text: the settings file is examined once per distinct
  // filter text, never once per entry; the regex and Levenshtein budgets
  // follow the text.
  if (working_filter != state.last_filter) {
    state.last_filter = working_filter;
    ++state.filter_texts;
    BeginFilterTextBudget(working_filter, filter);
    ReloadIfChanged();
    const Settings& s = ActiveSettings();
    state.filter_has_part_separator =
        s.part_separator_char.size() == 1 && working_filter.find(s.part_separator_char[0]) != std::u16string::npos;
  }

  // The rule on files and folders, which also reads the entry's attributes.
  bool attributes_available = false;
  if (const auto answer = ApplyFilesAndFoldersRule(entry_path, state.filter_has_part_separator, attributes_available))
    return *answer;

  // Presets: recalled or saved.
  if (const auto answer = ApplyPresets(working_filter)) return *answer;

  // The compiled filter: negation and inversion, the mode, the Levenshtein
  // digit and the cutting into parts, alternatives and terms, worked out once
  // for the filter text.
  const CompiledFilter& compiled = CompiledFilterFor(working_filter);
  if (compiled.early_answer) return *compiled.early_answer;
  const SearchMode mode = compiled.mode;

  // The content fields: the entry becomes the content host's current file.
  const Settings& s = ActiveSettings();
  if (auto& host = State().content_host; host && host->field_count != 0 && attributes_available)
    host->BeginFile(entry_path, s.case_sensitive != 0, state.entry_attributes);

  // Case folding of the match target (regex folds in the engine).
  if (mode != SearchMode::regex && s.case_sensitive == 0)
    platform::LowerInPlace(match_target.data(), match_target.size());

  // The Levenshtein budget and limit: this call's cells, and the filter's
  // digit, which stays in force for later filters.
  if (mode == SearchMode::levenshtein) {
    BeginLevenshteinCall();
    if (compiled.levenshtein_empty) return 1;
    if (compiled.levenshtein_digit != 0) Matching().levenshtein_limit = compiled.levenshtein_digit;
  }

  // Nothing left to match after the negation, activation character and digit.
  if (compiled.rest.empty()) return 1;

  // The evaluation: the description search, or the expression of parts,
  // alternatives and terms.
  const MatchContext context = MatchContextOf(s, ActiveCharReplaceTable(), ActiveDictionary());
  if (mode == SearchMode::description)
    return DescriptionAnswer(compiled.rest, match_target, entry_directory, compiled.negated, context);
  return FilterAnswer(EvaluateExpression(compiled, match_target, attributes_available, context), compiled.negated);
}

}  // namespace siftkit
