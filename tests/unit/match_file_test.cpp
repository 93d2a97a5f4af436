// The steps of one call that need a seam the exported interface lacks.
#include "config/config_state.h"
#include "plugin/match_file.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "match/levenshtein.h"
#include "test_support.h"

namespace siftkit {
namespace {

class MatchFileTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetLibrary(); }
};

TEST_F(MatchFileTest, EscapeDownAnswersZeroBeforeAnythingElse) {
  Library().escape_pressed = [] { return true; };
  EXPECT_EQ(MatchFile(u"", u"/a/x"), 0);
  EXPECT_EQ(MatchFile(u"*", u"/a/x"), 0);
  EXPECT_EQ(MatchFile(u"x", u"/a/x"), 0);
  Library().escape_pressed = [] { return false; };
  EXPECT_EQ(MatchFile(u"x", u"/a/x"), 1);
}

TEST_F(MatchFileTest, RemembersTheLastDistinctFilter) {
  EXPECT_EQ(MatchFile(u"rep", u"/a/report.txt"), 1);
  EXPECT_EQ(Library().last_filter, u"rep");
  EXPECT_FALSE(Library().filter_has_part_separator);
  // The working filter is remembered without the leading star.
  EXPECT_EQ(MatchFile(u"*a/b", u"/a/report.txt"), 0);
  EXPECT_EQ(Library().last_filter, u"a/b");
  EXPECT_TRUE(Library().filter_has_part_separator);
  // Calls answered before the step leave it alone.
  EXPECT_EQ(MatchFile(u"zz", u"C:/a/.."), 0);
  EXPECT_EQ(Library().last_filter, u"a/b");
}

// A filter given with a 0 inside (by view) makes a plan whose text is no
// zero-terminated text: the host's "zz" is not taken for it, nor read past
// its end (the sanitizer build sees such a read).
TEST_F(MatchFileTest, APlanWithA0InItsTextIsNotTheHostsTextBeforeThe0) {
  using namespace std::literals;
  EXPECT_EQ(MatchFile(u"zz\0x"sv, u"/a/zz"), 0);
  const std::unique_ptr<char16_t[]> host(new char16_t[3]{u'z', u'z', 0});
  const std::u16string path = u"/a/zz";
  EXPECT_EQ(MatchFileUnits(host.get(), path.c_str()), 1);
}

TEST_F(MatchFileTest, OptionsFollowAllowEmptyResult) {
  EXPECT_EQ(MatchOptions(), 15);
  ActiveSettings().allow_empty_result = 0;
  EXPECT_EQ(MatchOptions(), 7);
}

TEST_F(MatchFileTest, NoModeWhenEveryActivationCharacterIsSetAndOverrideIsOff) {
  ActiveSettings().override_search = 0;
  EXPECT_EQ(MatchFile(u"rep", u"/report"), 1);  // the empty simple character is the default
  ActiveSettings().simple_search_activate_char = u"=";
  SettingsChanged();
  EXPECT_EQ(MatchFile(u"rep", u"/report"), 0);
  EXPECT_EQ(MatchFile(u"=rep", u"/report"), 1);
}

// A pattern that exhausts the engine on entry after entry is given up for the
// rest of its filter text: counted in entries, the same count every time, and
// only until the filter text changes.
TEST_F(MatchFileTest, AHopelessPatternIsGivenUpForTheRestOfItsFilterText) {
  const std::u16string filter = u"?(a+)+$";
  const std::u16string cheap = u"/d/aaa";  // matches at once
  const std::u16string hopeless = u"/d/" + std::u16string(40, u'a') + u"!";
  auto entries_until_given_up = [&] {
    EXPECT_EQ(MatchFile(filter, cheap), 1);
    for (int entries = 1; entries <= 1000; ++entries) {
      EXPECT_EQ(MatchFile(filter, hopeless), 0);
      if (MatchFile(filter, cheap) == 0) return entries;
    }
    return 0;
  };
  const int first = entries_until_given_up();
  EXPECT_GT(first, 1) << "one hopeless entry must not give the pattern up";
  EXPECT_LT(first, 1000);
  EXPECT_EQ(MatchFile(filter, cheap), 0);  // and it stays given up
  // Another filter text, then this one again: a fresh budget, the same count.
  EXPECT_EQ(MatchFile(u"?aa", cheap), 1);
  EXPECT_EQ(entries_until_given_up(), first);
}

// Two panels on two threads whose calls alternate: each thread keeps the
// budget of its own filter text, so the other thread's calls neither refill
// nor spend it.
TEST_F(MatchFileTest, AThreadKeepsItsBudgetWhileAnotherThreadFiltersInBetween) {
  const std::u16string filter = u"?(a+)+$";
  const std::u16string cheap = u"/d/aaa";
  const std::u16string hopeless = u"/d/" + std::u16string(40, u'a') + u"!";
  auto entries_until_given_up = [&](bool other_thread_between) {
    MatchFile(u"?start", cheap);
    for (int entries = 1; entries <= 1000; ++entries) {
      MatchFile(filter, hopeless);
      if (other_thread_between)
        std::async(std::launch::async, [&] { return MatchFile(u"?(b+)+$", hopeless); }).get();
      if (MatchFile(filter, cheap) == 0) return entries;
    }
    return 0;
  };
  const int alone = entries_until_given_up(false);
  ASSERT_GT(alone, 1);
  EXPECT_EQ(entries_until_given_up(true), alone);
}

TEST_F(MatchFileTest, ACheapPatternIsNeverGivenUp) {
  const std::u16string filter = u"?a.c";
  for (int i = 0; i < 100000; ++i) {
    const std::u16string path = u"/d/name" + std::u16string(std::size_t(i % 50), u'x') + u".txt";
    ASSERT_EQ(MatchFile(filter, path), 0) << i;
  }
  EXPECT_EQ(MatchFile(filter, u"/d/xabcx"), 1);
}

// The Levenshtein cells are paid from one budget per call: alternatives that
// use it up leave none for a later one, and the next call starts afresh.
TEST_F(MatchFileTest, LevenshteinCellsAreBudgetedPerCall) {
  const std::u16string name(3000, u'a');
  const std::u16string path = u"/d/" + name;
  const std::u16string wide = std::u16string(2000, u'b');
  ASSERT_LE(name.size() * (name.size() + wide.size()), kMaxLevenshteinCells);
  ASSERT_GT(name.size() * (name.size() + 2 * wide.size()), kMaxLevenshteinCells);
  EXPECT_EQ(MatchFile(u"<" + name, path), 1);
  EXPECT_EQ(MatchFile(u"<" + wide + u"|" + name, path), 1);
  EXPECT_EQ(MatchFile(u"<" + wide + u"|" + wide + u"|" + name, path), 0);
  EXPECT_EQ(MatchFile(u"<" + name, path), 1);
}

// Over a listing the cells beyond each call's free ones come from one budget
// per filter text: a costly term stops matching after a number of entries,
// the same number every time, while a cheap one never does.
TEST_F(MatchFileTest, LevenshteinCellsBeyondTheFreeOnesAreBudgetedPerFilterText) {
  const std::u16string name(1000, u'a');
  const std::u16string path = u"/d/" + name, costly = u"<" + name;
  ASSERT_GT(name.size() * name.size(), kFreeLevenshteinCellsPerCall);
  auto entries_until_no_match = [&] {
    for (int entries = 1; entries <= 10000; ++entries)
      if (MatchFile(costly, path) == 0) return entries;
    return 0;
  };
  const int first = entries_until_no_match();
  EXPECT_GT(first, 1);
  EXPECT_LT(first, 10000);
  EXPECT_EQ(MatchFile(costly, path), 0);
  EXPECT_EQ(MatchFile(u"<rpeort", u"/d/report.txt"), 1);
  EXPECT_EQ(entries_until_no_match(), first);

  const std::u16string cheap = u"<rpeort";
  ASSERT_LE(cheap.size() * std::u16string(u"report.txt").size(), kFreeLevenshteinCellsPerCall);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(MatchFile(cheap, u"/d/report.txt"), 1) << i;
}

}  // namespace
}  // namespace siftkit
