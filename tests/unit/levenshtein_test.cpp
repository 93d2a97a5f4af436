#include "match/levenshtein.h"
#include "config/config_state.h"

#include <gtest/gtest.h>

#include "match/match_state.h"
#include "match/pinyin_table.h"
#include "match/term_matcher.h"
#include "test_support.h"

namespace siftkit {
namespace {

struct DistanceCase {
  const char16_t* term;
  const char16_t* text;
  bool anchor;
  int expected;
};

void PrintTo(const DistanceCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::u16string(c.term)) << " in " << ::testing::PrintToString(std::u16string(c.text));
}

class LevenshteinTest : public ::testing::TestWithParam<DistanceCase> {
 protected:
  void SetUp() override { testing::ResetLibrary(); }
};

TEST_P(LevenshteinTest, Distance) {
  const DistanceCase& c = GetParam();
  EXPECT_EQ(LevenshteinDistance(c.term, c.text, c.anchor, testing::Context()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LevenshteinTest,
                         ::testing::Values(DistanceCase{u"abc", u"xxabcxx", 0, 0},
                                           DistanceCase{u"abc", u"xxabcxx", 1, 2},
                                           DistanceCase{u"report", u"rpeort", 0, 1},
                                           // An exchange at the first two positions costs two.
                                           DistanceCase{u"abcd", u"bacd", 1, 2}, DistanceCase{u"abcd", u"acbd", 1, 1},
                                           DistanceCase{u"abc", u"ab", 0, 1}, DistanceCase{u"ab", u"", 0, 2},
                                           DistanceCase{u"", u"abc", 0, 0},
                                           DistanceCase{u"reprot", u"report.txt", 0, 1},
                                           DistanceCase{u"rpeotr", u"report.txt", 0, 2},
                                           // The piece may end anywhere, with or without the anchor.
                                           DistanceCase{u"rep", u"report", 1, 0}, DistanceCase{u"xyz", u"abc", 0, 3}));

TEST(LevenshteinLimit, DecidesTheMatch) {
  testing::ResetLibrary();
  EXPECT_TRUE(MatchTerm(u"reprot", u"report.txt", SearchMode::levenshtein, false, testing::Context()));
  EXPECT_FALSE(MatchTerm(u"rpeotr", u"report.txt", SearchMode::levenshtein, false, testing::Context()));
  Match().levenshtein_limit = 2;
  EXPECT_TRUE(MatchTerm(u"rpeotr", u"report.txt", SearchMode::levenshtein, false, testing::Context()));
  EXPECT_TRUE(MatchTerm(u"RPEOTR", u"report.txt", SearchMode::levenshtein, false, testing::Context()));
  ActiveSettings().case_sensitive = 1;
  EXPECT_FALSE(MatchTerm(u"RPEOTR", u"report.txt", SearchMode::levenshtein, false, testing::Context()));
}

// The reused table must not carry values from a larger earlier computation.
TEST(LevenshteinTable, ShrinkingInputsGiveFreshAnswers) {
  testing::ResetLibrary();
  EXPECT_EQ(LevenshteinDistance(u"abcdefghij", u"zzzzzzzzzzzzzzzzzzzz", true, testing::Context()), 10);
  EXPECT_EQ(LevenshteinDistance(u"ab", u"ab", true, testing::Context()), 0);
  EXPECT_EQ(LevenshteinDistance(u"abc", u"xbc", true, testing::Context()), 1);
}

// Characters that fit through the Pinyin or Korean rules count as equal, in
// the replacement and in the exchange alike.
TEST(LevenshteinEquivalence, FittingCharactersCostNothing) {
  testing::ResetLibrary();
  PinyinTable& table = Match().pinyin_table;
  table.load_attempted = true;
  table.entries.fill(0);
  table.entries[0x4E2D - kFirstIdeograph] = 26;  // \u4E2D: "z"
  ActiveSettings().use_pinyin = 1;
  EXPECT_EQ(LevenshteinDistance(u"z", u"\u4E2D", false, testing::Context()), 0);
  EXPECT_EQ(LevenshteinDistance(u"xz", u"x\u4E2D", true, testing::Context()), 0);
  EXPECT_EQ(LevenshteinDistance(u"abzc", u"abc\u4E2D", true, testing::Context()), 1);
  EXPECT_EQ(LevenshteinDistance(u"y", u"\u4E2D", false, testing::Context()), 1);
  ActiveSettings().use_pinyin = 0;
  ActiveSettings().use_korean = 1;
  EXPECT_EQ(LevenshteinDistance(u"\u314E\u3131", u"\uD55C\uAD6D", false, testing::Context()), 0);
  EXPECT_EQ(LevenshteinDistance(u"z", u"\u4E2D", false, testing::Context()), 1);
}

}  // namespace
}  // namespace siftkit

namespace siftkit {
namespace {

TEST(WithinLevenshteinLimit, LengthRuleAndWorkBudget) {
  testing::ResetLibrary();
  struct Case {
    std::u16string term, text;
    int limit;
    bool expected;
  } cases[] = {
      // Longer than the text by exactly the limit: still measured.
      {u"abc", u"a", 2, true}, {u"abc", u"a", 1, false}, {u"abcdef", u"ab", 3, false},        {u"ab", u"", 2, true},
      {u"ab", u"", 1, false},  {u"", u"abc", 0, true},   {u"reprot", u"report.txt", 1, true},
  };
  for (const Case& c : cases) {
    std::size_t cells = kMaxLevenshteinCells;
    EXPECT_EQ(WithinLevenshteinLimit(c.term, c.text, false, c.limit, cells, testing::Context()), c.expected);
  }

  // Up to the budget the distance decides; beyond it a pair is no match,
  // even one at distance 0.
  const std::u16string within(4000, u'a'), beyond(5000, u'a');
  ASSERT_LE(within.size() * within.size(), kMaxLevenshteinCells);
  ASSERT_GT(beyond.size() * beyond.size(), kMaxLevenshteinCells);
  std::size_t cells = kMaxLevenshteinCells;
  EXPECT_FALSE(WithinLevenshteinLimit(beyond, beyond, false, 1, cells, testing::Context()));
  EXPECT_EQ(cells, kMaxLevenshteinCells);  // nothing computed, nothing paid
  EXPECT_TRUE(WithinLevenshteinLimit(within, within, false, 1, cells, testing::Context()));
  EXPECT_EQ(cells, kMaxLevenshteinCells - within.size() * within.size());
  // One budget covers every pair it is passed to: the second large pair no
  // longer fits, a small one still does.
  EXPECT_FALSE(WithinLevenshteinLimit(within, within, false, 1, cells, testing::Context()));
  EXPECT_TRUE(WithinLevenshteinLimit(u"reprot", u"report.txt", false, 1, cells, testing::Context()));
}

// The word-at-a-time distance against the table over every short pair from
// a small alphabet, where exchanges, repeats and the first positions meet.
TEST(LevenshteinWords, AgreeWithTheTable) {
  testing::ResetLibrary();
  const char16_t alphabet[] = {u'a', u'b', u'c', char16_t(0x00E9)};
  std::uint32_t seed = 1;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 20000; ++i) {
    std::u16string term, text;
    for (std::size_t n = 1 + next() % 7; n > 0; --n) term += alphabet[next() % 4];
    for (std::size_t m = 1 + next() % 9; m > 0; --m) text += alphabet[next() % 4];
    for (const bool anchor : {false, true})
      ASSERT_EQ(LevenshteinDistance(term, text, anchor, testing::Context()),
                LevenshteinDistanceByTable(term, text, anchor, testing::Context()))
          << ::testing::PrintToString(term) << " in " << ::testing::PrintToString(text) << " anchor " << anchor;
  }
  // Terms beyond one word, with runs of one letter and the alphabet's
  // wide unit where blocks meet, both anchors.
  for (int i = 0; i < 3000; ++i) {
    std::u16string term, text;
    for (std::size_t n = 60 + next() % 140; n > 0; --n) term += alphabet[next() % 4];
    text = term.substr(next() % 8);
    for (std::size_t e = next() % 12; e > 0; --e) {
      const std::size_t at = next() % (text.size() + 1);
      switch (next() % 3) {
        case 0: text.insert(at, 1, alphabet[next() % 4]); break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        default:
          if (at + 1 < text.size()) std::swap(text[at], text[at + 1]);
          break;
      }
    }
    for (const bool anchor : {false, true})
      ASSERT_EQ(LevenshteinDistance(term, text, anchor, testing::Context()),
                LevenshteinDistanceByTable(term, text, anchor, testing::Context()))
          << ::testing::PrintToString(term) << " in " << ::testing::PrintToString(text) << " anchor " << anchor;
    // The text still to be folded, as the plan hands it over.
    std::u16string upper = text;
    for (char16_t& c : upper) c = c < 128 ? char16_t(c & ~0x20) : c;
    const int limit = int(next() % 12);
    std::size_t cells = kMaxLevenshteinCells;
    ASSERT_EQ(WithinLevenshteinLimit(term, upper, false, limit, cells, testing::Context(), true),
              LevenshteinDistanceByTable(term, text, false, testing::Context()) <= limit)
        << ::testing::PrintToString(term) << " in " << ::testing::PrintToString(upper);
  }
  // A term of 64 units fills the word.
  const std::u16string long_term(64, u'a');
  EXPECT_EQ(LevenshteinDistance(long_term, long_term + u"b", false, testing::Context()), 0);
  EXPECT_EQ(LevenshteinDistance(long_term, std::u16string(63, u'a'), true, testing::Context()), 1);
}

}  // namespace
}  // namespace siftkit
