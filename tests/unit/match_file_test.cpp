// The steps of one call that need a seam the exported interface lacks.
#include "plugin/match_file.h"

#include <gtest/gtest.h>

#include "plugin/split_off.h"
#include "test_support.h"

namespace siftkit {
namespace {

class MatchFileTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetLibrary(); }
};

TEST_F(MatchFileTest, EscapeDownAnswersZeroBeforeAnythingElse) {
  State().escape_pressed = [] { return true; };
  EXPECT_EQ(MatchFile(u"", u"C:\\a\\x"), 0);
  EXPECT_EQ(MatchFile(u"*", u"C:\\a\\x"), 0);
  EXPECT_EQ(MatchFile(u"x", u"C:\\a\\x"), 0);
  State().escape_pressed = [] { return false; };
  EXPECT_EQ(MatchFile(u"x", u"C:\\a\\x"), 1);
}

TEST_F(MatchFileTest, RemembersTheLastDistinctFilter) {
  EXPECT_EQ(MatchFile(u"rep", u"C:\\a\\report.txt"), 1);
  EXPECT_EQ(State().last_filter, u"rep");
  EXPECT_FALSE(State().filter_has_field_separator);
  // The working filter is remembered without the leading star.
  EXPECT_EQ(MatchFile(u"*a/b", u"C:\\a\\report.txt"), 0);
  EXPECT_EQ(State().last_filter, u"a/b");
  EXPECT_TRUE(State().filter_has_field_separator);
  // Calls answered before the step leave it alone.
  EXPECT_EQ(MatchFile(u"zz", u"C:/a/.."), 0);
  EXPECT_EQ(State().last_filter, u"a/b");
}

TEST_F(MatchFileTest, OptionsFollowAllowEmptyResult) {
  EXPECT_EQ(MatchOptions(), 15);
  ActiveSettings().allow_empty_result = 0;
  EXPECT_EQ(MatchOptions(), 7);
}

TEST_F(MatchFileTest, NoModeWhenEveryActivationCharacterIsSetAndOverrideIsOff) {
  ActiveSettings().override_search = 0;
  EXPECT_EQ(MatchFile(u"rep", u"C:\\report"), 1);  // the empty simple character is the default
  ActiveSettings().simple_search_activate_char = u"=";
  EXPECT_EQ(MatchFile(u"rep", u"C:\\report"), 0);
  EXPECT_EQ(MatchFile(u"=rep", u"C:\\report"), 1);
}

TEST(SplitOff, CutsAtTheFirstOrLastSeparator) {
  struct Case {
    std::u16string text;
    bool from_end;
    std::u16string token, rest;
  } cases[] = {
      {u"a|b|c", false, u"a", u"b|c"}, {u"a|b|c", true, u"a|b", u"c"}, {u"abc", false, u"abc", u""},
      {u"|x", false, u"", u"x"},       {u"x|", false, u"x", u""},       {u"", false, u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string token = u"old", text = c.text;
    SplitOff(token, text, u"|", c.from_end);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(text, c.rest);
  }
}

}  // namespace
}  // namespace siftkit
