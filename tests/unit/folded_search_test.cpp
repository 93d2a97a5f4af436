// The block-wise searches on unfolded text must agree with a plain search of
// the folded text at every length and position, where the blocks overlap and
// where the last ones are cut off.
#include "match/folded_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace siftkit {
namespace {

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool PlainFind(std::u16string_view text, std::u16string_view term) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = Fold(c);
  return folded.find(term) != std::u16string::npos;
}

// Units that fold to the term's letters, collide with them under the mask
// ('@' | 0x20 is '`') or lie outside ASCII.
const char16_t kUnits[] = {u'a', u'A', u'b', u'B', u'@', u'`', u'/', char16_t(0x00E1), char16_t(0x0161), u'x'};

TEST(FoldedSearch, AgreesWithAPlainSearchOfTheFoldedText) {
  const std::u16string terms[] = {u"a", u"ab", u"ba", u"aab", u"`a", u"abababab", u"aaaaaaaaaaaaaaaaaaaaab"};
  for (std::size_t length = 0; length <= 72; ++length) {
    for (std::size_t seed = 0; seed < 24; ++seed) {
      std::u16string text;
      for (std::size_t i = 0; i < length; ++i)
        text.push_back(kUnits[(seed * 5 + i * 3 + (i * i) % 7) % std::size(kUnits)]);
      for (const std::u16string& term : terms) {
        const FoldedTerm folded = MakeFoldedTerm(term, true);
        std::optional<bool> wide;
        const bool found = FindFolded(text, folded, false, &wide);
        ASSERT_EQ(found, PlainFind(text, term)) << "length " << length << " seed " << seed;
        EXPECT_EQ(FindFolded(text, folded, true),
                  PlainFind(text.substr(0, term.size()), term) && term.size() <= length);
        // Told only when every unit was read, and then right.
        if (wide) {
          EXPECT_EQ(*wide, HasWideUnit(text)) << "length " << length << " seed " << seed;
        }
      }
    }
  }
}

TEST(FoldedSearch, LengthAtEveryAlignment) {
  // Room before and after, so every start address and terminator position
  // within a block is tried.
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length = 0; length <= 40; ++length) {
      std::u16string buffer(offset + length + 40, u'x');
      buffer[offset + length] = 0;
      ASSERT_EQ(TextLength(buffer.data() + offset), length) << "offset " << offset;
    }
  }
}

TEST(FoldedSearch, InOrderKeepsTheFirstUnitAtTheStartWithTheAnchor) {
  const FoldedTerm term = MakeFoldedTerm(u"rpt", true);
  EXPECT_TRUE(FindFoldedInOrder(u"RePorT", term, true));
  EXPECT_FALSE(FindFoldedInOrder(u"xRePorT", term, true));
  EXPECT_TRUE(FindFoldedInOrder(u"xRePorT", term, false));
  EXPECT_FALSE(FindFoldedInOrder(u"RePor", term, false));
  EXPECT_FALSE(FindFoldedInOrder(u"", term, false));
  // A case-sensitive term has no masks.
  EXPECT_FALSE(FindFoldedInOrder(u"RePorT", MakeFoldedTerm(u"rpt", false), false));
}

}  // namespace
}  // namespace siftkit
