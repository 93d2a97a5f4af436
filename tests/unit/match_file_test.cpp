// The steps of one call that need a seam the exported interface lacks.
#include "plugin/match_file.h"
#include "config/config_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "config/debug_log.h"
#include "match/levenshtein.h"
#include "match/regex_engine.h"
#include "match/work_budget.h"
#include "scratch_dir.h"
#include "support/target_system.h"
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
  const std::u16string parted = std::u16string(u"a") + testing::kPartSeparator + u"b";
  EXPECT_EQ(MatchFile(u"*" + parted, u"/a/report.txt"), 0);
  EXPECT_EQ(Library().last_filter, parted);
  EXPECT_TRUE(Library().filter_has_part_separator);
  // Calls answered before the step leave it alone.
  EXPECT_EQ(MatchFile(u"zz", u"C:/a/.."), 0);
  EXPECT_EQ(Library().last_filter, parted);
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

// The plan's regex searches run on a JIT stack of their own, the general
// steps' on the engine's default one: a pattern whose backtracking outgrows
// it stops at the same length of name either way (each name through the
// host's units, as the export passes them).
TEST_F(MatchFileTest, ARegexRunsOutOfStackAtTheSameNameLengthThroughThePlan) {
  auto answers = [](bool general) {
    testing::ResetLibrary();
    Library().fast_steps_off = general;
    std::u16string answered;
    for (std::size_t n = 1000; n <= 4000; n += 25) {
      const std::u16string path = u"/a/" + std::u16string(n, u'a');
      answered += MatchFileUnits(u"?^(a)*$", path.c_str()) == 1 ? u'1' : u'0';
    }
    return answered;
  };
  const std::u16string planned = answers(false);
  EXPECT_EQ(planned, answers(true));
  // The range holds names on both sides of the limit.
  EXPECT_NE(planned.find(u'1'), std::u16string::npos);
  EXPECT_NE(planned.find(u'0'), std::u16string::npos);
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

// Budgets small enough that a few entries spend them; the defaults again
// at the end.
class SmallBudgets {
 public:
  SmallBudgets(std::uint64_t steps, std::uint64_t cells) : kept_(FilterBudgetSizesInForce()) {
    FilterBudgetSizesInForce() = {steps, cells};
    BeginFreshFilterBudgets();
  }
  ~SmallBudgets() {
    FilterBudgetSizesInForce() = kept_;
    BeginFreshFilterBudgets();
  }

 private:
  FilterBudgetSizes kept_;
};

class BudgetTest : public MatchFileTest {
 protected:
  void SetUp() override {
    MatchFileTest::SetUp();
    SetLogPath((scratch_.path() / "siftkit.log").u16string());
    SetLogLevel(1);
  }
  void TearDown() override { SetLogLevel(0); }
  std::string Log() const {
    std::ostringstream held;
    held << std::ifstream(scratch_.path() / "siftkit.log", std::ios::binary).rdbuf();
    std::string text = held.str();
    std::erase(text, '\r');
    return text;
  }
  static bool ListingGivenUp(GiveUp why) { return (CurrentFilterBudget().told & std::uint8_t(why)) != 0; }

  testing::TestScratchDir scratch_;
};

const std::u16string kHopeless = u"/d/" + std::u16string(40, u'a') + u"!";
// (a+)+$ tries every split of the first twelve a, a few thousand steps,
// before it finds the last one: more than the free run, far less than the
// most one entry may take.
const std::u16string kCostly = u"/d/" + std::u16string(12, u'a') + u"!a";
const std::u16string kCheap = u"/d/aaa";

// Each answer is the answer without any bound until the filter is given up,
// and said so; after that an entry the free run settles is still answered
// right, and only costlier ones answer no.
TEST_F(BudgetTest, AnswersStayRightUntilTheFilterIsVisiblyGivenUp) {
  const SmallBudgets small(std::uint64_t(1) << 24, kLevenshteinFilterTextCells);
  const std::u16string filter = u"?(a+)+$";
  int entries = 0;
  for (; entries < 1000 && !ListingGivenUp(GiveUp::regex_listing); ++entries) {
    ASSERT_EQ(MatchFile(filter, kCostly), 1) << entries;
    ASSERT_EQ(MatchFile(filter, kHopeless), 0) << entries;
  }
  EXPECT_GT(entries, 2);
  EXPECT_LT(entries, 1000);
  EXPECT_NE(Log().find("Filter given up: \"?(a+)+$\": an entry needs more than the 262144 regular-expression steps "
                       "one entry may take; such entries answer no\n"),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("Filter given up: \"?(a+)+$\": its 16777216 regular-expression steps are spent; entries that "
                       "need more than 256 answer no\n"),
            std::string::npos)
      << Log();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(MatchFile(filter, kCheap), 1) << i;
  EXPECT_EQ(MatchFile(filter, kCostly), 0);
  // Told once per filter text and cause.
  const std::string log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

// Two filter texts alternating call by call (issue: a second text per call
// refilled the first one's budget every time) are bounded as one text is:
// the same number of entries until the costly entry answers no.
TEST_F(BudgetTest, AlternatingFiltersKeepTheirBudgets) {
  struct Case {
    const char* what;
    std::u16string filter, other, path;
    std::uint64_t steps, cells;
  };
  const std::u16string long_name(1000, u'a');
  const Case cases[] = {
      {"regex", u"?(a+)+$", u"?(a+)+$|zz", kCostly, std::uint64_t(1) << 20, kLevenshteinFilterTextCells},
      {"Levenshtein", u"<" + long_name, u"<" + long_name + u" a", u"/d/" + long_name, kRegexFilterTextSteps,
       std::uint64_t(1) << 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto entries_until_no = [&](bool alternate) {
      const SmallBudgets small(c.steps, c.cells);
      for (int entries = 1; entries <= 1000; ++entries) {
        if (alternate) MatchFile(c.other, c.path);
        if (MatchFile(c.filter, c.path) == 0) return entries;
      }
      return 0;
    };
    const int alone = entries_until_no(false);
    EXPECT_GT(alone, 1);
    EXPECT_LT(alone, 1000);
    EXPECT_EQ(entries_until_no(true), alone);
    EXPECT_NE(Log().find("\": its "), std::string::npos) << Log();
  }
}

// The texts of the last eight filters keep their budgets; a ninth text
// makes room by the one used longest ago, which starts afresh when it comes
// back.
TEST_F(BudgetTest, TheLastEightFilterTextsKeepTheirBudgets) {
  const SmallBudgets small(std::uint64_t(1) << 20, kLevenshteinFilterTextCells);
  const std::u16string filter = u"?(a+)+$";
  int entries = 1;
  while (entries < 1000 && MatchFile(filter, kCostly) == 1) ++entries;
  ASSERT_LT(entries, 1000);
  for (int other = 0; other < 7; ++other) MatchFile(u"?x" + std::u16string(std::size_t(other + 1), u'y'), kCheap);
  EXPECT_EQ(MatchFile(filter, kCostly), 0) << "eight texts: still given up";
  for (int other = 0; other < 8; ++other) MatchFile(u"?z" + std::u16string(std::size_t(other + 1), u'y'), kCheap);
  EXPECT_EQ(MatchFile(filter, kCostly), 1) << "pushed out by eight others: a fresh budget";
}

// A thread filtering in between neither refills nor spends the budget of
// another thread's filter text.
TEST_F(BudgetTest, AThreadKeepsItsBudgetWhileAnotherThreadFiltersInBetween) {
  const SmallBudgets small(std::uint64_t(1) << 20, kLevenshteinFilterTextCells);
  const std::u16string filter = u"?(a+)+$";
  auto entries_until_no = [&](bool other_thread_between) {
    BeginFreshFilterBudgets();
    MatchFile(u"?start", kCheap);
    for (int entries = 1; entries <= 1000; ++entries) {
      if (other_thread_between)
        std::async(std::launch::async, [&] { return MatchFile(u"?(b+)+$|(a+)+$", kCostly); }).get();
      if (MatchFile(filter, kCostly) == 0) return entries;
    }
    return 0;
  };
  const int alone = entries_until_no(false);
  ASSERT_GT(alone, 1);
  EXPECT_EQ(entries_until_no(true), alone);
}

// The bound promised for real listings: 10,000 entries of a pattern that
// needs about 2^16 steps each, and of 10^6 Levenshtein cells each, are paid
// by the defaults. Measured on one entry, multiplied.
TEST_F(BudgetTest, TenThousandCostlyEntriesFitTheDefaultBudgets) {
  const FilterBudgetSizes sizes = FilterBudgetSizesInForce();
  ASSERT_EQ(sizes.regex_steps, kRegexFilterTextSteps);
  const std::u16string a16 = u"C:/d/" + std::u16string(16, u'a');
  ASSERT_EQ(MatchFile(u"?^(?:a?){16}a{16}", a16), 1);
  const std::uint64_t steps = sizes.regex_steps - CurrentFilterBudget().regex_steps_left;
  EXPECT_GT(steps, std::uint64_t(1) << 16);
  EXPECT_LE(10'000 * steps, sizes.regex_steps) << steps << " steps an entry";

  const std::u16string term(1000, u'b');
  std::u16string name = term;
  name[10] = u'x';
  name[500] = u'y';
  const std::u16string filter = u"<2" + term;
  ASSERT_EQ(MatchFile(filter, u"/d/" + name), 1);
  ASSERT_EQ(MatchFile(filter, u"/d/" + name), 1);  // settles the first call's cells
  const std::uint64_t cells = (sizes.levenshtein_cells - CurrentFilterBudget().levenshtein_cells_left);
  EXPECT_GE(cells, 1'000'000u - kFreeLevenshteinCellsPerCall);
  EXPECT_LE(10'000 * cells, sizes.levenshtein_cells) << cells << " cells an entry";
  EXPECT_EQ(Log(), "");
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

// Over a listing the cells beyond each call's free ones come from the
// filter text's budget: a costly term stops matching after a number of
// entries, the same number every time, and the give-up is told; a cheap one
// never stops.
TEST_F(BudgetTest, LevenshteinCellsBeyondTheFreeOnesAreBudgetedPerFilterText) {
  const SmallBudgets small(kRegexFilterTextSteps, std::uint64_t(1) << 24);
  const std::u16string name(1000, u'a');
  const std::u16string path = u"/d/" + name, costly = u"<" + name;
  ASSERT_GT(name.size() * name.size(), kFreeLevenshteinCellsPerCall);
  auto entries_until_no_match = [&] {
    for (int entries = 1; entries <= 1000; ++entries)
      if (MatchFile(costly, path) == 0) return entries;
    return 0;
  };
  const int first = entries_until_no_match();
  EXPECT_GT(first, 1);
  EXPECT_LT(first, 1000);
  EXPECT_EQ(MatchFile(costly, path), 0);
  const std::string line =
      "Filter given up: \"<" + std::string(119, 'a') + "...\": its 16777216 Levenshtein cells are spent";
  EXPECT_NE(Log().find(line), std::string::npos) << Log();
  EXPECT_EQ(MatchFile(u"<rpeort", u"/d/report.txt"), 1);
  BeginFreshFilterBudgets();
  EXPECT_EQ(entries_until_no_match(), first);

  const std::u16string cheap = u"<rpeort";
  ASSERT_LE(cheap.size() * std::u16string(u"report.txt").size(), kFreeLevenshteinCellsPerCall);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(MatchFile(cheap, u"/d/report.txt"), 1) << i;
}

}  // namespace
}  // namespace siftkit
