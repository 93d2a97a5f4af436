// Which calls the published plan answers without the lock, and that those
// answers are the locked route's.
#include "plugin/shared_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config_state.h"
#include "config/debug_log.h"
#include "config/replacement_tables.h"
#include "config/settings.h"
#include "plugin/library_state.h"
#include "plugin/match_file.h"
#include "support/target_system.h"
#include "test_support.h"

namespace siftkit {
namespace {

struct RouteCase {
  const char* label;
  std::u16string filter;
  bool without_lock;  // every ASCII name is answered there
  std::function<void()> setup = [] {};
};

std::vector<RouteCase> RouteCases() {
  const std::u16string parted = std::u16string(u"rep") + testing::kPartSeparator + u"x";
  return {
      {"simple", u"rep", true},
      {"anchored", u"^rep", true},
      {"in order over the whole path", u"**rpt", true},
      {"alternatives and terms", u"rep txt|doc", true},
      {"negated", u"!rep", true},
      {"a later part", parted, true},
      {"a lone negation", u"!", true},
      {"case sensitive", u"Rep", true, [] { ActiveSettings().case_sensitive = 1; }},
      {"regex", u"?r.p", false},
      {"levenshtein", u"<reprot", false},
      {"description", u":rep", false},
      {"preset recall", u">a", false},
      {"the whole path alone", u"*", false},
      {"entries logged", u"rep", false, [] { SetLogLevel(2); }},
      {"attributes read", u"rep", false, [] { ActiveSettings().filter_files_and_folders = 1; }},
      {"character table", u"rep", false,
       [] {
         ActiveCharReplaceTable() =
             BuildCharReplaceTable([](int n) { return n == 1 ? std::u16string(u"_|-") : std::u16string(); });
       }},
      {"fast steps off", u"rep", false, [] { Library().fast_steps_off = true; }},
  };
}

const std::u16string kNames[] = {u"/a/report.txt", u"/a/README.md", u"/a/x",  u"/a/..",
                                 u"/a/Rpt",        u"C:\\d\\rep\\", u"notes", u"/srv/rep/docs.txt"};

TEST(SharedPlan, AReadyPlanOfFastStepsOnlyIsAnsweredWithoutTheLockAsUnderIt) {
  for (const RouteCase& c : RouteCases()) {
    testing::ResetLibrary();
    c.setup();
    SettingsChanged();
    // The plan is made at the first call, its fast steps at the second.
    for (int round = 0; round < 2; ++round)
      for (const std::u16string& name : kNames) MatchFileFromAnyThread(c.filter.c_str(), name.c_str());
    std::size_t answered = 0;
    for (const std::u16string& name : kNames) {
      const int shared = AnswerWithoutLock(c.filter.c_str(), name.c_str());
      if (shared == kNotAnswered) continue;
      ++answered;
      EXPECT_EQ(shared, MatchFileUnits(c.filter.c_str(), name.c_str())) << c.label;
    }
    EXPECT_EQ(answered, c.without_lock ? std::size(kNames) : 0) << c.label;
  }
  testing::ResetLibrary();
}

// The published plan is that of the text in force: another text, or a unit
// the fast steps cannot judge, goes to the lock.
TEST(SharedPlan, OnlyThePlanInForceAnswersAndOnlyWhatItsFastStepsSettle) {
  testing::ResetLibrary();
  for (int round = 0; round < 2; ++round) MatchFileFromAnyThread(u"rep", u"/a/report.txt");
  EXPECT_EQ(AnswerWithoutLock(u"rep", u"/a/report.txt"), 1);
  EXPECT_EQ(AnswerWithoutLock(u"re", u"/a/report.txt"), kNotAnswered);
  EXPECT_EQ(AnswerWithoutLock(u"repo", u"/a/report.txt"), kNotAnswered);
  // Folded by the table, not by the mask.
  EXPECT_EQ(AnswerWithoutLock(u"rep", u"/a/\u00C9t\u00E9"), kNotAnswered);
  EXPECT_EQ(AnswerWithoutLock(u"", u"/a/x"), 1);

  // A call of another text withdraws it.
  MatchFileFromAnyThread(u"doc", u"/a/report.txt");
  EXPECT_EQ(AnswerWithoutLock(u"rep", u"/a/report.txt"), kNotAnswered);
  for (int round = 0; round < 2; ++round) MatchFileFromAnyThread(u"rep", u"/a/report.txt");
  EXPECT_EQ(AnswerWithoutLock(u"rep", u"/a/report.txt"), 1);

  // Escape comes first on either route.
  Library().escape_pressed = [] { return true; };
  EXPECT_EQ(AnswerWithoutLock(u"rep", u"/a/report.txt"), 0);
  Library().escape_pressed = [] { return false; };
  testing::ResetLibrary();
  EXPECT_EQ(AnswerWithoutLock(u"rep", u"/a/report.txt"), kNotAnswered);
}

}  // namespace
}  // namespace siftkit
