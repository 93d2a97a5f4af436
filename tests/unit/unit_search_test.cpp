// The word-at-a-time searches must agree with the plain ones everywhere: at
// every length and position, and for units that share a byte with the one
// sought.
#include "text/unit_search.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/target_system.h"
#include "text/path_text.h"

namespace siftkit {
namespace {

// Units that differ from '/', '\\' and 'a' only in one byte.
const char16_t kLookalikes[] = {u'/',
                                u'\\',
                                u'a',
                                char16_t(0x012F),
                                char16_t(0x2F00),
                                char16_t(0x5C01),
                                char16_t(0x0161),
                                char16_t(0x6100),
                                u'b',
                                char16_t(0xFFFF),
                                char16_t(0)};

// Equal arguments give equal text, so the length and seed printed by a failure rebuild it. Length
// 3 with seed 1 picks indexes 7, 21 % 11 = 10 and 37 % 11 = 4: 0x6100, 0, 0x2F00.
std::u16string Sample(std::size_t length, std::size_t seed) {
  std::u16string s;
  for (std::size_t i = 0; i < length; ++i)
    s.push_back(kLookalikes[(seed * 7 + i * 13 + i * i) % std::size(kLookalikes)]);
  return s;
}

TEST(UnitSearch, AgreesWithThePlainSearches) {
  for (std::size_t length = 0; length <= 19; ++length) {
    for (std::size_t seed = 0; seed < 40; ++seed) {
      const std::u16string text = Sample(length, seed);
      const std::u16string_view view = text;
      // Zero is sought too and occurs inside the texts, so a search must not end at it. from
      // reaches length itself, where find answers npos.
      for (char16_t c : kLookalikes)
        for (std::size_t from = 0; from <= length; ++from) ASSERT_EQ(FindUnit(view, c, from), view.find(c, from));
      // A backslash separates only on Windows.
      const std::size_t last = view.find_last_of(testing::kIsWindows ? u"/\\" : u"/");
      ASSERT_EQ(LastSeparator(view), last) << length << "/" << seed;
      for (std::size_t n = 0; n <= 4; ++n) {
        // An empty term must be found at 0, even in empty text; a term longer than the text must
        // give npos.
        const std::u16string term = Sample(n, seed + 3);
        ASSERT_EQ(FindUnits(view, term), view.find(term)) << length << "/" << seed << "/" << n;
      }
    }
  }
}

TEST(LowerInPlace, WordsOfAsciiAndMixedTextAgreeWithOneUnitAtATime) {
  // '@', '[', '`' and '{' sit just outside the two letter ranges, where an off-by-one bound shows.
  const std::u16string alphabet = u"@AZ[`az{ \u00C4\u0130Q";
  for (std::size_t length = 0; length <= 13; ++length) {
    for (std::size_t start = 0; start < alphabet.size(); ++start) {
      std::u16string text;
      // Step 5 shares no factor with the 12 units, so twelve picks visit each once; start 0 begins
      // '@', 'a', U+0130, '['.
      for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[(start + i * 5) % alphabet.size()]);
      std::u16string whole = text, one_by_one = text;
      platform::LowerInPlace(whole.data(), whole.size());
      for (char16_t& c : one_by_one) platform::LowerInPlace(&c, 1);
      ASSERT_EQ(whole, one_by_one);
    }
  }
  // Checked against a literal, since the comparison above would pass if both ways erred alike.
  std::u16string ascii = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{";
  platform::LowerInPlace(ascii.data(), ascii.size());
  EXPECT_EQ(ascii, u"abcdefghijklmnopqrstuvwxyz@[`{");
}

}  // namespace
}  // namespace siftkit
