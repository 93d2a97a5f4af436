#include "config/config_state.h"
#include "match/match_state.h"
#include "match/regex_term.h"

#include <gtest/gtest.h>

#include <string>

#include "match/pinyin_table.h"
#include "match/regex_engine.h"
#include "match/term_matcher.h"
#include "test_support.h"

namespace siftkit {
namespace {

struct RegexCase {
  const char16_t* term;
  const char16_t* text;
  bool anchor;
  int case_sensitive;
  int allow_empty_result;
  int use_pinyin;
  bool expected;
};

void PrintTo(const RegexCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::u16string(c.term)) << " in " << ::testing::PrintToString(std::u16string(c.text));
}

class RegexTermTest : public ::testing::TestWithParam<RegexCase> {
 protected:
  void SetUp() override {
    testing::ResetLibrary();
    PinyinTable& table = Matching().pinyin_table;
    table.load_attempted = true;
    table.entries.fill(0);
    table.entries[0x4E2D - kFirstIdeograph] = 26;  // 中 z
    table.entries[0x56FD - kFirstIdeograph] = 7;   // 国 g
  }
};

TEST_P(RegexTermTest, Answers) {
  const RegexCase& c = GetParam();
  Settings& s = ActiveSettings();
  s.case_sensitive = c.case_sensitive;
  s.allow_empty_result = c.allow_empty_result;
  s.use_pinyin = c.use_pinyin;
  EXPECT_EQ(MatchTerm(c.term, c.text, SearchMode::regex, c.anchor, testing::Context()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RegexTermTest,
    ::testing::Values(
        // Anywhere, or from the start with the anchor.
        RegexCase{u"a.c", u"abc", 0, 0, 1, 0, 1}, RegexCase{u"a.c", u"xxabcxx", 0, 0, 1, 0, 1},
        RegexCase{u"a.c", u"abc", 1, 0, 1, 0, 1}, RegexCase{u"a.c", u"xabc", 1, 0, 1, 0, 0},
        RegexCase{u"^rep.*\\.txt$", u"report.txt", 0, 0, 1, 0, 1},
        RegexCase{u"^rep.*\\.txt$", u"report.txt.bak", 0, 0, 1, 0, 0},
        // Perl-style constructs.
        RegexCase{u"[[:digit:]]{3}", u"a123", 0, 0, 1, 0, 1}, RegexCase{u"\\bport", u"report", 0, 0, 1, 0, 0},
        RegexCase{u"(?<=re)port", u"report", 0, 0, 1, 0, 1}, RegexCase{u"(a)\\1", u"xaa", 0, 0, 1, 0, 1},
        // Case folded through the engine, not ASCII only; the text is not lower-cased.
        RegexCase{u"ABC", u"abc.txt", 0, 0, 1, 0, 1}, RegexCase{u"ABC", u"abc.txt", 0, 1, 1, 0, 0},
        RegexCase{u"abc", u"ABC.TXT", 0, 0, 1, 0, 1}, RegexCase{u"\u00C4B", u"\u00E4b.txt", 0, 0, 1, 0, 1},
        RegexCase{u"\u00E4b", u"\u00C4B.txt", 0, 0, 1, 0, 1}, RegexCase{u"\u0414", u"\u0434.txt", 0, 0, 1, 0, 1},
        RegexCase{u"\u00C4B", u"\u00E4b.txt", 0, 1, 1, 0, 0},
        // A name with unpaired surrogates is searched, not refused.
        RegexCase{u"B.", u"a\xD800" u"bc\xDC00", 0, 0, 1, 0, 1}, RegexCase{u"x", u"\xDC00\xD800", 0, 0, 1, 0, 0},
        RegexCase{u"\U0001F600.x", u"a\U0001F600yx", 0, 0, 1, 0, 1},
        // The bracket check keeps everything while a construct is open.
        RegexCase{u"(ab", u"zzz", 0, 0, 0, 0, 1}, RegexCase{u"a{2", u"zzz", 0, 0, 0, 0, 1},
        RegexCase{u"[ab", u"zzz", 0, 0, 0, 0, 1}, RegexCase{u"a{2}", u"aa", 0, 0, 0, 0, 1},
        RegexCase{u"a{2}", u"ab", 0, 0, 0, 0, 0},
        // An escaped bracket is not counted.
        RegexCase{u"\\(ab", u"x(abc", 0, 0, 0, 0, 1}, RegexCase{u"\\(ab", u"xabc", 0, 0, 0, 0, 0},
        // Only the net counts matter: ")(" passes the check and the engine rejects it.
        RegexCase{u")(", u"zzz", 0, 0, 0, 0, 0},
        // Without the check an unbalanced term goes to the engine, which rejects it.
        RegexCase{u"(ab", u"(ab", 0, 0, 1, 0, 0},
        // The literal fallback through the Pinyin equivalence.
        RegexCase{u"zg", u"\u4E2D\u56FD.txt", 0, 0, 1, 1, 1}, RegexCase{u"ZG", u"\u4E2D\u56FD.txt", 0, 0, 1, 1, 1},
        RegexCase{u"zg", u"\u4E2D\u56FD.txt", 0, 0, 1, 0, 0}, RegexCase{u"zg", u"x\u4E2D\u56FD", 1, 0, 1, 1, 0},
        RegexCase{u"(z", u"(\u4E2D", 0, 0, 1, 1, 1}));

// The reused compiled patterns answer as fresh compilations would: more
// patterns than the cache holds, both case options, asked again and again.
TEST(RegexPatternReuse, AnswersStayTheSame) {
  testing::ResetLibrary();
  struct Ask { const char16_t* pattern; bool ignore_case; const char16_t* text; RegexOutcome expected; };
  const Ask asks[] = {
      {u"a.*", true, u"ABC", RegexOutcome::match},      {u"a.*", false, u"ABC", RegexOutcome::no_match},
      {u"(ab.*", true, u"ab", RegexOutcome::rejected},  {u"b.*", false, u"abc", RegexOutcome::match},
      {u"c.*", false, u"abc", RegexOutcome::match},     {u"d.*", false, u"abc", RegexOutcome::no_match},
      {u"e.*", false, u"e", RegexOutcome::match},       {u"f.*", false, u"e", RegexOutcome::no_match},
      {u"g.*", false, u"g", RegexOutcome::match},       {u"h.*", false, u"g", RegexOutcome::no_match},
      {u"^i.*", false, u"xi", RegexOutcome::no_match},  {u"[.*", false, u"[", RegexOutcome::rejected},
  };
  for (int round = 0; round < 3; ++round) {
    for (const Ask& a : asks) EXPECT_EQ(RegexSearch(a.pattern, a.ignore_case, a.text), a.expected) << round;
    for (auto it = std::rbegin(asks); it != std::rend(asks); ++it)
      EXPECT_EQ(RegexSearch(it->pattern, it->ignore_case, it->text), it->expected) << round;
  }
}

// Catastrophic backtracking stops at the match limit and counts as no match.
TEST(RegexLimits, CatastrophicBacktrackingGivesUp) {
  testing::ResetLibrary();
  const std::u16string name = std::u16string(40, u'a') + u"b";
  EXPECT_EQ(RegexSearch(u"(a+)+$.*", true, name), RegexOutcome::limit);
  EXPECT_FALSE(MatchTerm(u"(a+)+$", name, SearchMode::regex, false, testing::Context()));
}

}  // namespace
}  // namespace siftkit
