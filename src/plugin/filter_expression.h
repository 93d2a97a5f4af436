// The filter language: the rule on files and folders, negation and
// inversion, the activation characters that choose the search mode, the
// Levenshtein limit digit, and the expression of filter parts, alternatives
// and terms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "match/search_mode.h"

namespace siftkit {

// Reads the entry's attributes when filter_files_and_folders or the content
// fields need them (never for a path starting with two backslashes) and
// answers 1 for an entry the rule lets through unfiltered.
// attributes_available tells later steps whether they were read.
std::optional<int> ApplyFilesAndFoldersRule(std::u16string_view entry_path, bool filter_has_field_separator,
                                            bool& attributes_available);

// Removes a leading negate_char (polarity 0) and applies invert_result.
// Answers 0 for a filter that held nothing but the negation character.
std::optional<int> ApplyNegation(std::u16string& working_filter, int& polarity);

// Chooses the mode from the filter's first character and removes that
// character when it selected the mode. No mode (every activation setting
// non-empty and override_search 0) means the entry does not match.
std::optional<SearchMode> ChooseSearchMode(std::u16string& working_filter);

// A leading digit 1 to 9 becomes the Levenshtein limit, kept for later calls.
void TakeLevenLimitDigit(std::u16string& working_filter);

// The answer in description mode: the whole rest of the filter is one text.
int DescriptionAnswer(std::u16string_view working_filter, std::u16string_view match_target,
                      std::u16string_view entry_directory, int polarity);

// Whether the filter holds for the entry; match_target is already folded for
// the mode.
bool EvaluateExpression(std::u16string_view working_filter, std::u16string_view match_target, SearchMode mode,
                        bool attributes_available);

}  // namespace siftkit
