// Searches of a folded term in text that is not folded.
//
// The general path lower-cases a copy of every name before it searches. For
// the units where that table agrees with ASCII folding (every ASCII unit),
// setting 0x20 in a letter does the same during the comparison, so the name
// is searched where the host keeps it. A unit of the text fits a unit of the
// term when (text | mask) == term: the mask is 0x20 for a term letter a..z
// with case folded, 0 otherwise.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace siftkit {

struct FoldedTerm {
  std::u16string units;  // already folded
  std::u16string masks;  // one per unit
  // The first and the last unit and their masks, each repeated once per
  // lane, so that a search loads them rather than building them each call.
  char16_t first[16] = {}, first_mask[16] = {}, last[16] = {}, last_mask[16] = {};
};

// Builds the masks for a term whose units are already as the search wants
// them; fold_case false leaves every mask 0.
FoldedTerm MakeFoldedTerm(std::u16string_view folded_units, bool fold_case);

inline bool UnitFits(char16_t text_unit, char16_t term_unit, char16_t mask) {
  return char16_t(text_unit | mask) == term_unit;
}

// Whether the term occurs in the text (at position 0 only, with anchor).
// Where the search read every unit anyway and found nothing, *wide (when
// given) is set to whether one lies outside ASCII; else it is left alone.
bool FindFolded(std::u16string_view text, const FoldedTerm& term, bool anchor, std::optional<bool>* wide = nullptr);

// Whether the term's units occur in the text in order, the first one at
// position 0 with anchor; the in-order search without equivalents.
bool FindFoldedInOrder(std::u16string_view text, const FoldedTerm& term, bool anchor);

// The length of a zero-terminated text.
std::size_t TextLength(const char16_t* text);

// Whether some unit of the text lies outside ASCII.
bool HasWideUnit(std::u16string_view text);

}  // namespace siftkit
