// The steps of one MatchFileW call, in the order the host experiences them.
#include "plugin/match_file.h"

#include <optional>

#include "config/debug_log.h"
#include "config/replacement_tables.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "content/content_host.h"
#include "match/levenshtein.h"
#include "match/regex_engine.h"
#include "match/replacements.h"
#include "match/unit_search.h"
#include "match/search_mode.h"
#include "platform/platform.h"
#include "plugin/filter_expression.h"
#include "plugin/library_state.h"
#include "plugin/presets.h"

namespace siftkit {

namespace {

// The match target is the text after the entry path's last separator, once at
// most one trailing separator is dropped; the entry directory is the text
// before it ("." when there is none).
void SplitPath(std::u16string_view& entry_path, std::u16string& match_target, std::u16string_view& entry_directory) {
  if (!entry_path.empty() && platform::IsPathSeparator(entry_path.back())) entry_path.remove_suffix(1);
  const std::size_t at = FindLastSeparator(entry_path);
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

  // 1. Escape: the user wants the list back at once.
  if (State().escape_pressed()) return 0;
  return MatchFileSteps(filter, path);
}

int MatchFileSteps(std::u16string_view filter, std::u16string_view path) {
  LibraryState& state = State();

  // 2. Empty filter: everything matches.
  if (filter.empty()) return 1;

  // 3. Working copies.
  std::u16string& working_filter = state.working_filter;
  // Only read, so a view of the host's text serves.
  std::u16string_view entry_path = path;
  std::u16string& match_target = state.match_target;
  working_filter.assign(filter);

  // 4. Path splitting.
  std::u16string_view entry_directory;
  SplitPath(entry_path, match_target, entry_directory);

  // 5. A leading "*" matches against the whole entry path.
  if (!working_filter.empty() && working_filter[0] == u'*') {
    match_target.assign(entry_path);
    working_filter.erase(0, 1);
    if (working_filter.empty()) return 1;
  }

  // 6. The parent entry never matches a filter.
  if (match_target == u"..") return 0;

  // 7. Entry log record.
  if (LogEnabled(2)) LogWide(EntryMessage(path, match_target, filter));

  // 8. Dictionary.
  if (ActiveDictionary().max_key_length > 0) {
    match_target = ApplyDictionary(std::move(match_target));
    working_filter = ApplyDictionary(std::move(working_filter));
    if (LogEnabled(2)) LogWide(TransformedMessage(match_target, working_filter));
  }

  // 9. Character table.
  if (!ActiveCharReplaceTable().empty()) {
    ApplyCharReplaceTable(working_filter);
    ApplyCharReplaceTable(match_target);
  }

  // 10. New filter: the settings file is examined once per distinct filter
  //     text, never once per entry.
  if (working_filter != state.last_filter) {
    state.last_filter = working_filter;
    BeginRegexFilterText(working_filter);
    BeginLevenshteinFilterText(working_filter);
    ReloadIfChanged();
    const Settings& s = ActiveSettings();
    state.filter_has_field_separator =
        s.wdx_separator_char.size() == 1 && working_filter.find(s.wdx_separator_char[0]) != std::u16string::npos;
  }

  // 11. Rule on files and folders.
  bool attributes_available = false;
  if (const auto answer = ApplyFilesAndFoldersRule(entry_path, state.filter_has_field_separator, attributes_available))
    return *answer;

  // 12. Presets.
  if (const auto answer = ApplyPresets(working_filter)) return *answer;

  // 13. Negation and inversion, 14. mode selection: worked out once for the
  //     filter, with the cutting into parts, alternatives and terms.
  const CompiledFilter& compiled = CompiledFilterFor(working_filter);
  if (compiled.early_answer) return *compiled.early_answer;
  const SearchMode mode = compiled.mode;

  // 15. Begin file.
  const Settings& s = ActiveSettings();
  if (auto& host = ActiveContentHost(); host && host->field_count != 0 && attributes_available)
    host->BeginFile(entry_path, s.case_sensitive != 0);

  // 16. Case folding of the match target.
  if (mode != SearchMode::regex && s.case_sensitive == 0)
    platform::LowerInPlace(match_target.data(), match_target.size());

  // 17. Levenshtein limit digit: it stays in force for later filters.
  if (mode == SearchMode::levenshtein) {
    BeginLevenshteinCall();
    if (compiled.levenshtein_empty) return 1;
    if (compiled.levenshtein_digit != 0) LevenshteinLimit() = compiled.levenshtein_digit;
  }

  // 18. Nothing left to match.
  if (compiled.rest.empty()) return 1;

  // 19. Evaluation.
  if (mode == SearchMode::description)
    return DescriptionAnswer(compiled.rest, match_target, entry_directory, compiled.polarity);
  return EvaluateExpression(compiled, match_target, attributes_available) ? compiled.polarity
                                                                            : 1 - compiled.polarity;
}

}  // namespace siftkit
