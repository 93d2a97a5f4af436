/*
 * Runs regex terms through MatchTerm and, below that, patterns straight through RegexSearch. The
 * table-driven part resets the library, plants a two-character Pinyin table, copies the case's
 * settings into the active ones and compares a single yes or no. The direct part compares
 * RegexOutcome instead, which keeps a rejected pattern and an exhausted match limit apart from a
 * plain miss; MatchTerm reports these as false unless the bracket check or the Pinyin fallback
 * says otherwise. Settings and table are shared library state, so the reset has to come before
 * they are filled.
 */
#include "match/regex_term.h"
#include "config/config_state.h"
#include "match/match_state.h"

#include <gtest/gtest.h>

#include <string>

#include "match/pinyin_table.h"
#include "match/regex_engine.h"
#include "match/term_matcher.h"
#include "test_support.h"

namespace siftkit {
namespace {

// The cases name just the fields they change. A case without .expected therefore expects no match,
// and one without .allow_empty_result runs with it at 1, which leaves the bracket check out.
struct RegexCase {
  const char16_t* term;
  const char16_t* text;
  bool anchor = false;
  int case_sensitive = 0;
  int allow_empty_result = 1;
  int use_pinyin = 0;
  bool expected = false;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of
// RegexCase. Wrapping the pointers in strings makes a failure show the characters.
void PrintTo(const RegexCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::u16string(c.term)) << " in " << ::testing::PrintToString(std::u16string(c.text));
}

class RegexTermTest : public ::testing::TestWithParam<RegexCase> {
 protected:
  void SetUp() override {
    testing::ResetLibrary();
    PinyinTable& table = Match().pinyin_table;
    // Marks loading as already tried, so that the table filled by hand below is the one in use.
    table.load_attempted = true;
    table.entries.fill(0);
    // Entries are indexed by distance from the first ideograph and hold the letter's place in the
    // alphabet, z being 26 and g being 7. All others stay 0 after the fill, so no other ideograph
    // stands for a letter here.
    table.entries[0x4E2D - kFirstIdeograph] = 26;  // 中 z
    table.entries[0x56FD - kFirstIdeograph] = 7;   // 国 g
  }
};

TEST_P(RegexTermTest, Answers) {
  const RegexCase& c = GetParam();
  // The fixture's SetUp has already reset the library, so these values hold for this one case and
  // the next case starts afresh.
  Settings& s = ActiveSettings();
  s.case_sensitive = c.case_sensitive;
  s.allow_empty_result = c.allow_empty_result;
  s.use_pinyin = c.use_pinyin;
  EXPECT_EQ(MatchTerm(c.term, c.text, SearchMode::regex, c.anchor, testing::Context()), c.expected);
}

// With allow_empty_result at 0, an open construct lets any text through: (ab keeps zzz. Once the
// counts balance, the engine decides, so a{2} finds aa but not ab. With the check off and Pinyin
// on, (z is rejected by the engine and then compared literally, where ( equals itself and z stands
// for U+4E2D. The anchor binds that fallback too: zg fails on a name starting with x. The
// surrogate text is split after \xD800 because b and c are hex digits and would be taken into the
// escape.
INSTANTIATE_TEST_SUITE_P(Patterns, RegexTermTest,
                         ::testing::Values(
                             // Anywhere, or from the start with the anchor.
                             RegexCase{.term = u"a.c", .text = u"abc", .expected = true},
                             RegexCase{.term = u"a.c", .text = u"xxabcxx", .expected = true},
                             RegexCase{.term = u"a.c", .text = u"abc", .anchor = true, .expected = true},
                             RegexCase{.term = u"a.c", .text = u"xabc", .anchor = true},
                             RegexCase{.term = u"^rep.*\\.txt$", .text = u"report.txt", .expected = true},
                             RegexCase{.term = u"^rep.*\\.txt$", .text = u"report.txt.bak"},
                             // Perl-style constructs.
                             RegexCase{.term = u"[[:digit:]]{3}", .text = u"a123", .expected = true},
                             RegexCase{.term = u"\\bport", .text = u"report"},
                             RegexCase{.term = u"(?<=re)port", .text = u"report", .expected = true},
                             RegexCase{.term = u"(a)\\1", .text = u"xaa", .expected = true},
                             // Case folded through the engine, not ASCII only; the text is not lower-cased.
                             RegexCase{.term = u"ABC", .text = u"abc.txt", .expected = true},
                             RegexCase{.term = u"ABC", .text = u"abc.txt", .case_sensitive = 1},
                             RegexCase{.term = u"abc", .text = u"ABC.TXT", .expected = true},
                             RegexCase{.term = u"\u00C4B", .text = u"\u00E4b.txt", .expected = true},
                             RegexCase{.term = u"\u00E4b", .text = u"\u00C4B.txt", .expected = true},
                             RegexCase{.term = u"\u0414", .text = u"\u0434.txt", .expected = true},
                             RegexCase{.term = u"\u00C4B", .text = u"\u00E4b.txt", .case_sensitive = 1},
                             // A name with unpaired surrogates is searched, not refused.
                             RegexCase{.term = u"B.",
                                       .text = u"a\xD800"
                                               u"bc\xDC00",
                                       .expected = true},
                             RegexCase{.term = u"x", .text = u"\xDC00\xD800"},
                             RegexCase{.term = u"\U0001F600.x", .text = u"a\U0001F600yx", .expected = true},
                             // The bracket check keeps everything while a construct is open.
                             RegexCase{.term = u"(ab", .text = u"zzz", .allow_empty_result = 0, .expected = true},
                             RegexCase{.term = u"a{2", .text = u"zzz", .allow_empty_result = 0, .expected = true},
                             RegexCase{.term = u"[ab", .text = u"zzz", .allow_empty_result = 0, .expected = true},
                             RegexCase{.term = u"a{2}", .text = u"aa", .allow_empty_result = 0, .expected = true},
                             RegexCase{.term = u"a{2}", .text = u"ab", .allow_empty_result = 0},
                             // An escaped bracket is not counted.
                             RegexCase{.term = u"\\(ab", .text = u"x(abc", .allow_empty_result = 0, .expected = true},
                             RegexCase{.term = u"\\(ab", .text = u"xabc", .allow_empty_result = 0},
                             // Only the net counts matter: ")(" passes the check and the engine rejects it.
                             RegexCase{.term = u")(", .text = u"zzz", .allow_empty_result = 0},
                             // Without the check an unbalanced term goes to the engine, which rejects it.
                             RegexCase{.term = u"(ab", .text = u"(ab"},
                             // The literal fallback through the Pinyin equivalence.
                             RegexCase{.term = u"zg", .text = u"\u4E2D\u56FD.txt", .use_pinyin = 1, .expected = true},
                             RegexCase{.term = u"ZG", .text = u"\u4E2D\u56FD.txt", .use_pinyin = 1, .expected = true},
                             RegexCase{.term = u"zg", .text = u"\u4E2D\u56FD.txt"},
                             RegexCase{.term = u"zg", .text = u"x\u4E2D\u56FD", .anchor = true, .use_pinyin = 1},
                             RegexCase{.term = u"(z", .text = u"(\u4E2D", .use_pinyin = 1, .expected = true}));

// The reused compiled patterns answer as fresh compilations would: more
// patterns than the cache holds, both case options, asked again and again.
TEST(RegexPatternReuse, AnswersStayTheSame) {
  testing::ResetLibrary();
  // The outcome is compared in full, as a bool could not tell a rejected pattern from one that
  // found nothing.
  struct Ask {
    const char16_t* pattern;
    bool ignore_case;
    const char16_t* text;
    RegexOutcome expected;
  };
  // a.* is asked with both case options and must answer differently on ABC, so a pattern kept for
  // one option may not serve the other. The two patterns with an open bracket must be rejected on
  // each repeat as well, whatever was compiled in between.
  const Ask asks[] = {
      {u"a.*", true, u"ABC", RegexOutcome::match},     {u"a.*", false, u"ABC", RegexOutcome::no_match},
      {u"(ab.*", true, u"ab", RegexOutcome::rejected}, {u"b.*", false, u"abc", RegexOutcome::match},
      {u"c.*", false, u"abc", RegexOutcome::match},    {u"d.*", false, u"abc", RegexOutcome::no_match},
      {u"e.*", false, u"e", RegexOutcome::match},      {u"f.*", false, u"e", RegexOutcome::no_match},
      {u"g.*", false, u"g", RegexOutcome::match},      {u"h.*", false, u"g", RegexOutcome::no_match},
      {u"^i.*", false, u"xi", RegexOutcome::no_match}, {u"[.*", false, u"[", RegexOutcome::rejected},
  };
  for (int round = 0; round < 3; ++round) {
    for (const Ask& a : asks) EXPECT_EQ(RegexSearch(a.pattern, a.ignore_case, a.text), a.expected) << round;
    // Walking back starts with the pattern asked last and ends with the one asked longest ago, so
    // recently used patterns and ones pushed out since are both asked again. Later rounds repeat
    // this with the cache already full.
    for (auto it = std::rbegin(asks); it != std::rend(asks); ++it)
      EXPECT_EQ(RegexSearch(it->pattern, it->ignore_case, it->text), it->expected) << round;
  }
}

// Catastrophic backtracking stops at the match limit and counts as no match.
TEST(RegexLimits, CatastrophicBacktrackingGivesUp) {
  testing::ResetLibrary();
  // The b at the end keeps $ from matching after the run of a's. The nested quantifiers can divide
  // 40 of them into groups in 2^39 ways, and a backtracking engine would try these one after
  // another before giving up. Shortening the run could let the search finish below the limit and
  // return no_match, which would fail the first check.
  const std::u16string name = std::u16string(40, u'a') + u"b";
  EXPECT_EQ(RegexSearch(u"(a+)+$.*", true, name), RegexOutcome::limit);
  EXPECT_FALSE(MatchTerm(u"(a+)+$", name, SearchMode::regex, false, testing::Context()));
}

}  // namespace
}  // namespace siftkit
