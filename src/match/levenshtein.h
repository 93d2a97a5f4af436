// Levenshtein search: the fewest single-character edits (insert, delete,
// replace, exchange of neighbours) that turn a piece of the text into the
// term. Characters that fit through CharsEquivalent count as equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "match/match_context.h"
#include "match/matched_units.h"

namespace siftkit {

// Without the anchor the piece may start anywhere; with it, it starts at the
// first text character. In both cases it may end anywhere.
int LevenshteinDistance(std::u16string_view term, std::u16string_view text, bool anchor, const MatchContext& context);

// The same by the full table, row by row: what LevenshteinDistance computes
// a word at a time for terms up to 64 units without equivalents.
int LevenshteinDistanceByTable(std::u16string_view term, std::u16string_view text, bool anchor,
                               const MatchContext& context);

// The piece of the text whose distance to the term is the smallest (the first
// such end, the shortest such piece), by the same table: what a search that
// held used. Empty for an empty term or text.
UnitRange LevenshteinWindow(std::u16string_view term, std::u16string_view text, bool anchor,
                            const MatchContext& context);

// Whether the distance is at most limit, as the Levenshtein search asks. A term
// longer than the text by more than the limit cannot be within it. The table
// grows with the product of the lengths, so its cells are paid from
// cells_left: a pair that does not fit in what is left (terms of thousands of
// units against a long path: pasted, never typed) counts as no match instead
// of holding the file manager for seconds, as a pattern that exhausts the
// regex engine's budget does.
// fold_ascii: the text is ASCII and still to be lower-cased (A..Z), which
// the search does unit by unit.
bool WithinLevenshteinLimit(std::u16string_view term, std::u16string_view text, bool anchor, int limit,
                            std::size_t& cells_left, const MatchContext& context, bool fold_ascii = false);

// The cells one MatchFileW call may compute, all its terms, alternatives and
// field values together, at most kMaxLevenshteinCells. The first
// kFreeLevenshteinCellsPerCall of a call cost nothing; the rest is paid from
// the filter text's budget of kLevenshteinFilterTextCells (work_budget.h), so
// a whole listing is bounded too. Once that budget is spent, every call gets
// the free cells only. A table refused for want of cells answers no and
// gives the filter up, which is told. BeginLevenshteinCall settles what the
// previous call used and sets LevenshteinCellsLeft for this one.
constexpr std::size_t kMaxLevenshteinCells = std::size_t(1) << 24;
constexpr std::size_t kFreeLevenshteinCellsPerCall = 512;
// 10,000 entries of 10^6 cells each fit in the budget.
constexpr std::uint64_t kLevenshteinFilterTextCells = std::uint64_t(1) << 34;
std::size_t& LevenshteinCellsLeft();
void BeginLevenshteinCall();

}  // namespace siftkit
