/*
 * Decides whether a term character may stand for a different text character: a Latin letter for an
 * ideograph, or a Korean letter or open syllable for a fuller syllable. CharsEquivalent picks the
 * rule from the text character's range and the context's switches. Equality is not covered, so a
 * caller compares the two characters first. MayHaveEquivalents scans a whole text beforehand, and
 * its ranges must include every text character the rules accept, or matches are lost.
 */
#include "match/chars_equivalent.h"

#include <cstdint>
#include <iterator>

#include "match/match_state.h"
#include "match/pinyin_table.h"
#include "platform/platform.h"

namespace siftkit {

namespace {

constexpr char16_t kIdeographicZero = 0x3007;
constexpr char16_t kFirstSyllable = 0xAC00;
constexpr char16_t kLastSyllable = 0xD7A3;
constexpr int kSyllablesPerInitial = 588;  // 21 vowels x 28 finals
constexpr int kFinalsPerVowel = 28;
constexpr char16_t kFirstInitial = 0x1100;
constexpr char16_t kLastInitial = 0x1112;
constexpr char16_t kFirstVowel = 0x1161;
constexpr char16_t kFirstCompatVowel = 0x314F;
constexpr int kVowels = 21;
constexpr char16_t kFirstFinal = 0x11A8;
constexpr char16_t kLastFinal = 0x11C2;

// Compatibility letters of the conjoining initials U+1100..U+1112.
constexpr char16_t kInitialLetters[] = {
    0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E,
};
// Compatibility letters of the conjoining finals U+11A8..U+11C2.
constexpr char16_t kFinalLetters[] = {
    0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A, 0x313B, 0x313C, 0x313D, 0x313E, 0x313F,
    0x3140, 0x3141, 0x3142, 0x3144, 0x3145, 0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E,
};
// The lookups index these tables by offset from the range's first character, so a missing entry
// would shift letters or read past the end.
static_assert(std::size(kInitialLetters) == kLastInitial - kFirstInitial + 1);
static_assert(std::size(kFinalLetters) == kLastFinal - kFirstFinal + 1);

// An entry packs up to three letters in five bits each, 1 for 'a', and 0 marks an empty slot.
// Entry 0x22 holds 2 and 1, so it fits 'b' and 'a'; upper-case term letters never fit.
bool PinyinLetterFits(char16_t t, std::uint16_t entry) {
  for (int shift = 0; shift < 15; shift += 5) {
    const int v = (entry >> shift) & 0x1F;
    if (v != 0 && t == char16_t(0x60 + v)) return true;
  }
  return false;
}

// Letters some ideographs answer to beyond their table entry.
bool ExtraLetterFits(char16_t t, char16_t x) {
  switch (x) {
    case 0x7AD3: return t == u'y' || t == u'g' || t == u's';
    case 0x7AD5: return t == u'y' || t == u'g';
    case 0x7AE1: return t == u'b';
    default: return false;
  }
}

// Needs x to be the ideographic zero or within the ideograph range, as CharsEquivalent ensures;
// the table index is not checked here.
bool PinyinEquivalent(char16_t t, char16_t x) {
  if (x == kIdeographicZero) return t == u'l';
  PinyinTable& table = Match().pinyin_table;
  if (!table.load_attempted) LoadPinyinTable(table, platform::ModulePath());
  return PinyinLetterFits(t, table.entries[x - kFirstIdeograph]) || ExtraLetterFits(t, x);
}

// One direction of the letter rules: x is a conjoining form whose
// compatibility letter is t.
bool ConjoiningStandsFor(char16_t conjoining, char16_t compat) {
  if (conjoining >= kFirstInitial && conjoining <= kLastInitial)
    return kInitialLetters[conjoining - kFirstInitial] == compat;
  // Vowels keep the same order in both blocks, so an offset is enough: U+1162 gives U+3150.
  if (conjoining >= kFirstVowel && conjoining < kFirstVowel + kVowels)
    return compat == char16_t(kFirstCompatVowel + (conjoining - kFirstVowel));
  if (conjoining >= kFirstFinal && conjoining <= kLastFinal) return kFinalLetters[conjoining - kFirstFinal] == compat;
  return false;
}

bool KoreanEquivalent(char16_t t, char16_t x) {
  if (x >= kFirstSyllable && x <= kLastSyllable) {
    const int s = x - kFirstSyllable;
    const int initial = s / kSyllablesPerInitial;
    // For U+D55C, s is 10588 and initial is 18, so U+1112, U+314E and the syllable without its
    // final, U+D558, all fit.
    return t == char16_t(kFirstInitial + initial) || t == kInitialLetters[initial] ||
           t == char16_t(kFirstSyllable + s - s % kFinalsPerVowel);
  }
  // Tried both ways, since either side may hold the conjoining form.
  return ConjoiningStandsFor(x, t) || ConjoiningStandsFor(t, x);
}

}  // namespace

bool CharsEquivalent(char16_t term_char, char16_t text_char, const MatchContext& context) {
  if (context.pinyin &&
      (text_char == kIdeographicZero || (text_char >= kFirstIdeograph && text_char <= kLastIdeograph)))
    return PinyinEquivalent(term_char, text_char);
  return context.korean && KoreanEquivalent(term_char, text_char);
}

bool MayHaveEquivalents(std::u16string_view text, const MatchContext& context) {
  const bool pinyin = context.pinyin;
  const bool korean = context.korean;
  if (!pinyin && !korean) return false;
  for (const char16_t x : text) {
    if (x < 0x1100) continue;  // the common case: nothing below is ever equivalent
    if (pinyin && (x == kIdeographicZero || (x >= kFirstIdeograph && x <= kLastIdeograph))) return true;
    // Slightly wider than the rules: a needless true only costs speed.
    if (korean && ((x <= 0x11FF) || (x >= 0x3131 && x <= 0x318E) || (x >= kFirstSyllable && x <= kLastSyllable)))
      return true;
  }
  return false;
}

}  // namespace siftkit
