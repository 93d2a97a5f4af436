// A preset save that could not land is tried again at every call, so while
// it is pending no call may skip the lock, even one whose plan is ready.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "config/config_state.h"
#include "config/settings_file.h"
#include "platform/platform.h"
#include "plugin/shared_plan.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace siftkit {
namespace {

std::string Text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(PendingWriteRoute, EveryCallTakesTheLockUntilThePendingSaveLands) {
  const testing::TestScratchDir dir(u"pending");
  const std::u16string path = dir.File(u"siftkit.ini");
  const std::filesystem::path file(path);
  std::ofstream(file, std::ios::binary) << "[general]\n[presets]\n";
  testing::ResetLibrary();
  SettingsFile().location.settings_path = path;
  SettingsFile().settings_mtime = platform::ModificationTime(path);

  // Another open file description holds the file's lock: the save waits its
  // 50 ms and stays pending.
  const int holder = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  MatchFileFromAnyThread(u"rep>b", u"/a/report.txt");
  ASSERT_TRUE(platform::SettingsWritesPending());
  for (int round = 0; round < 3; ++round) EXPECT_EQ(MatchFileFromAnyThread(u"rep", u"/a/report.txt"), 1);
  EXPECT_EQ(AnswerWithoutLock(u"rep", u"/a/report.txt"), kNotAnswered);
  EXPECT_EQ(Text(file).find("b=rep"), std::string::npos);

  // Let go, and past the 10 ms between tries: the next call lands it.
  ::close(holder);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(MatchFileFromAnyThread(u"rep", u"/a/report.txt"), 1);
  EXPECT_FALSE(platform::SettingsWritesPending());
  EXPECT_NE(Text(file).find("b=rep"), std::string::npos);
  EXPECT_EQ(AnswerWithoutLock(u"rep", u"/a/report.txt"), 1);
  testing::ResetLibrary();
}

}  // namespace
}  // namespace siftkit
