// The scratch directory of the running GoogleTest test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"

namespace siftkit::testing {

// Named for the running test, as the tests of one binary may run side by
// side in separate processes.
class TestScratchDir : public ScratchDir {
 public:
  explicit TestScratchDir(const std::u16string& leaf = {}) : ScratchDir(RunningTestName(), leaf) {}

 private:
  static std::string RunningTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    return name;
  }
};

}  // namespace siftkit::testing
