// The units of a path that made it match, as the picker shows them: a table
// of filters in every mode, and a corpus whose every answer is the call's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/match_file.h"
#include "test_support.h"

namespace siftkit {
namespace {

struct UnitsCase {
  const char16_t* filter;
  const char16_t* path;
  int answer;
  MatchedUnits units;
  bool pinyin = false;
  bool korean = false;
};

class MatchedUnitsTable : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(MatchedUnitsTable, UnitsOfThePath) {
  const UnitsCase& c = GetParam();
  testing::ResetLibrary();
  ActiveSettings().use_pinyin = c.pinyin;
  ActiveSettings().use_korean = c.korean;
  MatchedUnits units{{99, 100}};  // what was there before is replaced
  EXPECT_EQ(MatchFileUnitsUsed(c.filter, c.path, units), c.answer);
  EXPECT_EQ(units, c.units);
  EXPECT_EQ(MatchFile(c.filter, c.path), c.answer);
}

// "/d/" is three units: the name starts at 3.
INSTANTIATE_TEST_SUITE_P(
    Modes, MatchedUnitsTable,
    ::testing::Values(
        // Substring, folded: the first place found.
        UnitsCase{u"rep", u"/d/Report.txt", 1, {{3, 6}}}, UnitsCase{u"t", u"/d/Report.txt", 1, {{8, 9}}},
        // Terms of an alternative; the alternative that holds.
        UnitsCase{u"rep txt", u"/d/Report.txt", 1, {{3, 6}, {10, 13}}},
        UnitsCase{u"xyz|port", u"/d/Report.txt", 1, {{5, 9}}},
        // Overlapping terms join.
        UnitsCase{u"repo port", u"/d/Report.txt", 1, {{3, 9}}},
        // Anchored.
        UnitsCase{u"^rep", u"/d/Report.txt", 1, {{3, 6}}}, UnitsCase{u"^port", u"/d/Report.txt", 0, {}},
        // A folder's trailing separator, a whole path.
        UnitsCase{u"rep", u"/d/Reports/", 1, {{3, 6}}}, UnitsCase{u"*rep", u"/rep/Report.txt", 1, {{1, 4}}},
        // In order over the whole path.
        UnitsCase{u"**rpt", u"/d/Report.txt", 1, {{3, 4}, {5, 6}, {8, 9}}},
        UnitsCase{u"**dr", u"/d/Report.txt", 1, {{1, 2}, {3, 4}}}, UnitsCase{u"**rpq", u"/d/Report.txt", 0, {}},
        // Regex group 0 of the term, not the rest the search reaches to.
        UnitsCase{u"?r.p", u"/d/Report.txt", 1, {{3, 6}}}, UnitsCase{u"?o.*t", u"/d/Report.txt", 1, {{6, 13}}},
        UnitsCase{u"?\\d+", u"/d/file12.txt", 1, {{7, 9}}}, UnitsCase{u"?(?<=e)p", u"/d/Report.txt", 1, {{5, 6}}},
        // A term that compiles only with the search's own tail ("\\.*", dots): its whole group 0.
        UnitsCase{u"?rep\\", u"/d/rep..txt", 1, {{3, 8}}},
        // Levenshtein's best window: one edit away.
        UnitsCase{u"<rpeort", u"/d/Report.txt", 1, {{3, 9}}}, UnitsCase{u"<rport", u"/d/Report.txt", 1, {{3, 9}}},
        UnitsCase{u"<1report", u"/d/Rapport.txt", 0, {}},
        // Pinyin and Korean initials: the original characters.
        UnitsCase{u"zw", u"/d/\u4E2D\u6587.txt", 1, {{3, 5}}, true},
        UnitsCase{u"**zt", u"/d/\u4E2D\u6587.txt", 1, {{3, 4}, {6, 7}}, true},
        UnitsCase{u"?zw", u"/d/\u4E2D\u6587.txt", 1, {{3, 5}}, true},
        UnitsCase{u"\u3131\u314E", u"/d/\uAC00\uD558.txt", 1, {{3, 5}}, false, true},
        // Nothing: a negated filter, the empty filter, a term left empty.
        UnitsCase{u"!xyz", u"/d/Report.txt", 1, {}}, UnitsCase{u"", u"/d/Report.txt", 1, {}},
        UnitsCase{u"!rep", u"/d/Report.txt", 0, {}}, UnitsCase{u"rep|", u"/d/Report.txt", 1, {{3, 6}}}));

// The filters of every mode over names of several scripts: each answer is
// the call's own, and every unit shown lies in the path, sorted and apart.
TEST(MatchedUnitsCorpus, AnswersAreTheCallsAndUnitsLieInThePath) {
  const std::vector<std::u16string> paths = {
      u"/d/Report.txt",   u"/d/report_2024.pdf",   u"/home/rep/notes.md", u"/d/\u4E2D\u6587\u62A5\u544A.doc",
      u"/d/\uAC00\uD558\uB2E4.txt", u"/d/archive.tar.gz", u"/d/Reports/", u"/d/a\U0001F600b.txt",
      u"/d/..",           u"/x/RePoRt",            u"/d/e\u0301te.txt",   u"/d/file12.txt"};
  const std::vector<std::u16string> filters = {
      u"rep", u"REP", u"^rep", u"^no", u"rep txt", u"xyz|port", u"*rep", u"**rpt", u"**ht", u"?r.p", u"?\\d+",
      u"?^a", u"?(", u"<rport", u"<2rpt", u"zw", u"zwbg", u"\u3131\u314E", u"!rep", u":rep", u"t", u"a|b|c",
      u"*", u"**", u"<", u"?", u"\U0001F600", u"\u00E9"};
  for (const bool equivalents : {false, true}) {
    testing::ResetLibrary();
    ActiveSettings().use_pinyin = equivalents;
    ActiveSettings().use_korean = equivalents;
    for (const std::u16string& filter : filters) {
      for (const std::u16string& path : paths) {
        MatchedUnits units;
        const int answer = MatchFileUnitsUsed(filter, path, units);
        ASSERT_EQ(answer, MatchFileUnits(filter.c_str(), path.c_str()))
            << platform::Utf16ToUtf8(filter) << " " << platform::Utf16ToUtf8(path);
        std::size_t end = 0;
        for (const UnitRange& r : units) {
          EXPECT_LT(r.from, r.to);
          EXPECT_LE(r.to, path.size());
          EXPECT_TRUE(r.from == 0 || r.from > end) << "sorted and apart";
          end = r.to;
        }
        if (answer == 0) {
          EXPECT_TRUE(units.empty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace siftkit
