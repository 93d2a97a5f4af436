// Any allocation of a call may fail. The call as the exports make it answers
// 0 then (or the right answer, where the failure was absorbed on the way), no
// exception leaves it, and the library stays usable: the next calls answer
// right. Each case fails every allocation of a call in turn, on the call that
// makes the plan (the general steps) and on those that prepare and take the
// fast steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include "plugin/match_file.h"
#include "scratch_dir.h"
#include "support/target_system.h"
#include "test_support.h"

namespace {

// The allocation counter of this test program: every operator new of the
// thread is counted, and the one numbered fail_at (0: none) throws.
thread_local std::size_t allocations = 0;
thread_local std::size_t fail_at = 0;
thread_local bool failed = false;

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (fail_at != 0 && allocations == fail_at) {
    failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replacement pair itself: what operator new gave came from malloc. GCC
// sees the free as paired with a new-expression of the caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace siftkit {
namespace {

struct Case {
  const char* label;
  std::u16string filter;
  std::u16string name;  // in the scratch directory
  int answer;
};

class AllocationFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(std::filesystem::path(dir_.File(u"descript.ion")), std::ios::binary)
        << "report.txt a Report on things\r\nother.txt nothing\r\n";
  }

  const testing::TestScratchDir dir_{u"allocation"};
};

// The descriptors the process has open, where the system lists them (not on
// Windows, whose handles are not there; under Wine the list is Wine's own).
int OpenDescriptors() {
  if (testing::kIsWindows) return 0;
  std::error_code ec;
  int n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

TEST_F(AllocationFailureTest, EveryFailedAllocationOfACallAnswersZeroAndLeavesTheLibraryUsable) {
  const Case cases[] = {
      {"simple", u"rep", u"report.txt", 1},
      {"simple, folded by the table", u"\u00E9t\u00E9", u"\u00C9T\u00C9.txt", 1},
      {"whole path", u"*rep", u"report.txt", 1},
      {"negated", u"!zz", u"report.txt", 1},
      {"parts and alternatives", u"zz|rep txt", u"report.txt", 1},
      {"in order", u"**rpt", u"report.txt", 1},
      {"regex", u"?r.p", u"report.txt", 1},
      {"levenshtein", u"<raport", u"report.txt", 1},
      {"description", u":things", u"report.txt", 1},
      {"no match", u"zz", u"report.txt", 0},
  };
  int injected = 0, answered_zero = 0, answered_right = 0;
  const int descriptors = OpenDescriptors();
  for (const Case& c : cases) {
    // Made before any failure is armed: only the call's own allocations count.
    const std::u16string path = dir_.File(c.name);
    const auto Call = [&](const Case& c) { return MatchFileAnswer(c.filter.c_str(), path.c_str()); };
    // Calls 1 (the plan and the general steps), 2 (the fast steps prepared)
    // and 3 (the fast steps as every later entry takes them).
    for (int failing_call = 1; failing_call <= 3; ++failing_call) {
      for (std::size_t k = 1;; ++k) {
        testing::ResetLibrary();
        for (int call = 1; call < failing_call; ++call) ASSERT_EQ(Call(c), c.answer) << c.label;
        failed = false;
        fail_at = allocations + k;
        const int answer = Call(c);
        fail_at = 0;
        if (!failed) {
          // Past the call's last allocation: it answered in full.
          EXPECT_EQ(answer, c.answer) << c.label;
          break;
        }
        ++injected;
        answered_zero += answer == 0;
        answered_right += answer == c.answer;
        EXPECT_TRUE(answer == 0 || answer == c.answer) << c.label << ", call " << failing_call << ", allocation " << k;
        for (int after = 0; after < 3; ++after)
          ASSERT_EQ(Call(c), c.answer) << c.label << ": after allocation " << k << " of call " << failing_call
                                       << " failed";
        EXPECT_EQ(MatchOptionsAnswer(), 15);
      }
    }
  }
  std::printf("%d allocations failed: %d calls answered 0, %d the right answer\n", injected, answered_zero,
              answered_right);
  EXPECT_GT(injected, int(std::size(cases)));
  // Nothing the failed calls opened stays open.
  EXPECT_EQ(OpenDescriptors(), descriptors);
  testing::ResetLibrary();
}

// The options answer 7 when they cannot be worked out: the first load is what
// allocates there.
TEST_F(AllocationFailureTest, OptionsThatCannotBeWorkedOutAreTheOnesThatAlwaysHold) {
  testing::ResetLibrary();
  Library().loaded = false;
  SettingsFile().location = {};
  failed = false;
  fail_at = allocations + 1;
  const int options = MatchOptionsAnswer();
  fail_at = 0;
  ASSERT_TRUE(failed);
  EXPECT_EQ(options, 7);
  testing::ResetLibrary();
  EXPECT_EQ(MatchOptionsAnswer(), 15);
}

}  // namespace
}  // namespace siftkit
