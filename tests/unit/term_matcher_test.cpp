/*
 * Checks MatchTerm for the modes that need no regex engine: plain substring, characters in order,
 * and mode values it does not search for. Each case sets case_sensitive on a freshly reset
 * library, makes one call and compares the answer. The text is handed over as it stands, so the
 * tables supply it in lower case, while the term may be in either case. The last test calls the
 * equivalence search directly.
 */
#include "match/term_matcher.h"
#include "config/config_state.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace siftkit {
namespace {

// The tables fill this by position, so the field order is part of every case. The trailing numbers
// are anchor, case_sensitive and expected; the constants 0 and 1 convert to bool inside braces
// without counting as narrowing.
struct TermCase {
  const char16_t* term;
  const char16_t* text;
  SearchMode mode;
  bool anchor;
  int case_sensitive;
  bool expected;
};

// Must stay beside TermCase, where GoogleTest's lookup finds it.
void PrintTo(const TermCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::u16string(c.term)) << " in " << ::testing::PrintToString(std::u16string(c.text));
}

class TermMatcherTest : public ::testing::TestWithParam<TermCase> {
 protected:
  void SetUp() override { testing::ResetLibrary(); }
};

TEST_P(TermMatcherTest, Answers) {
  const TermCase& c = GetParam();
  // Set after the fixture's reset, which would otherwise undo it.
  ActiveSettings().case_sensitive = c.case_sensitive;
  EXPECT_EQ(MatchTerm(c.term, c.text, c.mode, c.anchor, testing::Context()), c.expected)
      << "term " << ::testing::PrintToString(std::u16string(c.term)) << " text "
      << ::testing::PrintToString(std::u16string(c.text));
}

constexpr SearchMode kSimple = SearchMode::simple;
constexpr SearchMode kBeginning = SearchMode::simple_match_beginning;
constexpr SearchMode kInOrder = SearchMode::in_order;

// The anchor compares at position 0 alone: port sits at 2 in report.txt, so it is found without
// the anchor and refused with it. The beginning mode gives the same two answers, so a caller must
// pass the anchor itself.
INSTANTIATE_TEST_SUITE_P(
    Simple, TermMatcherTest,
    ::testing::Values(
        // Every character stands for itself.
        TermCase{u"ab*c", u"xab*cx", kSimple, 0, 0, 1}, TermCase{u"ab*c", u"abxc", kSimple, 0, 0, 0},
        TermCase{u"a?c", u"abc", kSimple, 0, 0, 0},
        // Anywhere, or at position 0 with the anchor.
        TermCase{u"port", u"report.txt", kSimple, 0, 0, 1}, TermCase{u"rep", u"report.txt", kSimple, 1, 0, 1},
        TermCase{u"port", u"report.txt", kSimple, 1, 0, 0},
        // The first occurrence decides for the anchor; a later one at 0 cannot exist.
        TermCase{u"aa", u"aaa", kSimple, 1, 0, 1},
        // The term is folded unless case matters; the text arrives folded.
        TermCase{u"REP", u"report.txt", kSimple, 0, 0, 1}, TermCase{u"REP", u"report.txt", kSimple, 0, 1, 0},
        TermCase{u"\u00C4B", u"\u00E4b.txt", kSimple, 0, 0, 1},
        TermCase{u"report.txt.bak", u"report.txt", kSimple, 0, 0, 0}, TermCase{u"x", u"", kSimple, 0, 0, 0},
        // The anchored mode takes its anchoring from the argument alone.
        TermCase{u"port", u"report.txt", kBeginning, 0, 0, 1}, TermCase{u"port", u"report.txt", kBeginning, 1, 0, 0}));

// For rpt in report.txt the term advances at positions 0, 2 and 5. tpr uses up the t at 5 and
// finds no p after it. With the anchor the first term character must be the first of the text, so
// areport.txt fails. An empty term has nothing left to find and matches even an empty text.
INSTANTIATE_TEST_SUITE_P(InOrder, TermMatcherTest,
                         ::testing::Values(TermCase{u"rpt", u"report.txt", kInOrder, 0, 0, 1},
                                           TermCase{u"tpr", u"report.txt", kInOrder, 0, 0, 0},
                                           TermCase{u"rpt", u"areport.txt", kInOrder, 1, 0, 0},
                                           TermCase{u"rpt", u"report.txt", kInOrder, 1, 0, 1},
                                           TermCase{u"RPT", u"report.txt", kInOrder, 0, 0, 1},
                                           TermCase{u"RPT", u"report.txt", kInOrder, 0, 1, 0},
                                           TermCase{u"a", u"", kInOrder, 0, 0, 0},
                                           TermCase{u"", u"", kInOrder, 0, 0, 1},
                                           // Each text character advances the term at most once.
                                           TermCase{u"aa", u"a", kInOrder, 0, 0, 0},
                                           TermCase{u"aa", u"xaxa", kInOrder, 0, 0, 1}));

// x does not occur in abc, yet the answer is true: a mode without a search of its own here lets
// the name through.
INSTANTIATE_TEST_SUITE_P(OtherModes, TermMatcherTest,
                         ::testing::Values(TermCase{u"x", u"abc", static_cast<SearchMode>(0), 0, 0, 1},
                                           TermCase{u"x", u"abc", static_cast<SearchMode>(9), 0, 0, 1},
                                           TermCase{u"x", u"abc", SearchMode::description, 0, 0, 1}));

TEST(FindEquivalentSubstring, NothingWithBothRuleSetsOff) {
  testing::ResetLibrary();
  // rep does stand in report, so false shows that this function does no plain substring search of
  // its own when no rules are on.
  EXPECT_FALSE(FindEquivalentSubstring(u"rep", u"report", false, testing::Context()));
  EXPECT_FALSE(FindEquivalentSubstring(u"abcdef", u"abc", false, testing::Context()));
}

}  // namespace
}  // namespace siftkit
