// Locating the settings file: the host's directory from PANELDESK_INI and the
// file created beside the library.
#include "config/settings_file.h"
#include "config/config_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/debug_log.h"
#include "platform/platform.h"
#include "plugin/match_file.h"
#include "plugin/settings_load.h"
#include "scratch_dir.h"
#include "support/target_system.h"
#include "test_support.h"

namespace siftkit {
namespace {

namespace fs = std::filesystem;

class LocateSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetLibrary();
    fs::create_directories(dir_ / "lib");
    module_ = (dir_ / "lib" / "siftkit.so").u16string();
    // Where POSIX keeps a user's settings when no other place serves: here,
    // never the real home of whoever runs the tests.
    had_config_home_ = platform::GetEnvironment(u"XDG_CONFIG_HOME", config_home_);
    platform::SetEnvironment(u"XDG_CONFIG_HOME", (dir_ / "config").u16string());
  }
  void TearDown() override {
    platform::SetEnvironment(u"PANELDESK_INI", u"", true);
    platform::SetEnvironment(u"XDG_CONFIG_HOME", config_home_, !had_config_home_);
    testing::ResetLibrary();
  }
  bool had_config_home_ = false;
  std::u16string config_home_;
  const testing::TestScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
  std::u16string module_;
};

TEST_F(LocateSettingsTest, HostDirectoryIsTheVariableUpToItsLastSeparator) {
  struct Case {
    std::optional<std::u16string> value;
    std::u16string host_dir;
  } cases[] = {
      {std::nullopt, u""},
      // A backslash is a separator only on Windows.
      {u"C:\\host\\paneldesk.ini", testing::kIsWindows ? u"C:\\host\\" : u"C:\\host\\paneldesk.ini"},
      {u"/home/u/.host/paneldesk.ini", u"/home/u/.host/"},
      // Without a separator the whole value is the prefix.
      {u"hostx", u"hostx"},
  };
  for (const Case& c : cases) {
    SettingsFile() = SettingsFileState{};
    platform::SetEnvironment(u"PANELDESK_INI", c.value.value_or(u""), !c.value);
    LocateSettings(module_);
    EXPECT_EQ(SettingsFile().location.host_settings_dir, c.host_dir);
  }
}

TEST_F(LocateSettingsTest, CreatesTheNineByteFileBesideTheLibrary) {
  LocateSettings(module_);
  const fs::path created = dir_ / "lib" / "siftkit.ini";
  EXPECT_EQ(fs::path(SettingsFile().location.settings_path), created);
  EXPECT_EQ(fs::path(SettingsFile().location.log_path), dir_ / "lib" / "siftkit.log");
  std::ostringstream held;
  held << std::ifstream(created, std::ios::binary).rdbuf();
  EXPECT_EQ(held.str(), "[general]");
}

TEST_F(LocateSettingsTest, TheHostsFileServesWhenNoneIsBesideTheLibrary) {
  fs::create_directories(dir_ / "host");
  std::ofstream(dir_ / "host" / "siftkit.ini") << "[general]\n";
  const std::u16string host = (dir_ / "host").u16string() + platform::PathSeparator();
  platform::SetEnvironment(u"PANELDESK_INI", host + u"paneldesk.ini");
  LocateSettings(module_);
  EXPECT_EQ(SettingsFile().location.settings_path, host + u"siftkit.ini");
  EXPECT_EQ(SettingsFile().location.log_path, host + u"siftkit.log");
  EXPECT_FALSE(fs::exists(dir_ / "lib" / "siftkit.ini"));
}

// Tests run as root here, whom permission bits do not stop; a regular file
// standing where a directory would be stops everyone: nothing can be created
// "inside" it, on any system.
TEST_F(LocateSettingsTest, ADirectoryThatCannotHoldFilesSendsTheSettingsToTheHost) {
  std::ofstream(dir_ / "blocked") << "a file, not a directory";
  fs::create_directories(dir_ / "host");
  const std::u16string host = (dir_ / "host").u16string() + platform::PathSeparator();
  platform::SetEnvironment(u"PANELDESK_INI", host + u"paneldesk.ini");
  LocateSettings((dir_ / "blocked" / "siftkit.so").u16string());
  EXPECT_EQ(SettingsFile().location.settings_path, host + u"siftkit.ini");
  EXPECT_EQ(SettingsFile().location.log_path, host + u"siftkit.log");
  // Not created there by the search; the first load's write-back makes it.
  EXPECT_FALSE(fs::exists(dir_ / "host" / "siftkit.ini"));
  LoadSettings(SettingsLoad::first);
  EXPECT_EQ(platform::ProfileReadString(u"gui", u"override_search", u"", host + u"siftkit.ini"), u"1");
  EXPECT_EQ(MatchFile(u"rep", u"/a/report.txt"), 1);
}

TEST_F(LocateSettingsTest, NowhereToWriteLeavesTheInitialValuesAndAnswers) {
  std::ofstream(dir_ / "blocked") << "a file, not a directory";
  const std::u16string blocked = (dir_ / "blocked").u16string() + platform::PathSeparator();
  platform::SetEnvironment(u"PANELDESK_INI", blocked + u"paneldesk.ini");
  platform::SetEnvironment(u"XDG_CONFIG_HOME", blocked);
  LocateSettings(blocked + u"siftkit.so");
  LoadSettings(SettingsLoad::first);
  ActiveSettings().debug_output = 3;
  SetLogLevel(3);
  EXPECT_EQ(MatchFile(u"rep", u"/a/report.txt"), 1);
  EXPECT_EQ(MatchFile(u"!rep", u"/a/report.txt"), 0);
  EXPECT_EQ(MatchFile(u"rep>b", u"/a/report.txt"), 1);
  // The save went nowhere, so the name recalls nothing.
  EXPECT_EQ(MatchFile(u">b", u"/a/report.txt"), 0);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "blocked"));
}

TEST_F(LocateSettingsTest, ALogDirectoryThatCannotHoldFilesDropsTheMessages) {
  std::ofstream(dir_ / "blocked") << "a file, not a directory";
  LocateSettings(module_);
  SetLogPath((dir_ / "blocked" / "siftkit.log").u16string());
  SetLogLevel(3);
  EXPECT_EQ(MatchFile(u"rep", u"/a/report.txt"), 1);
  EXPECT_EQ(MatchFile(u"zz", u"/a/report.txt"), 0);
  std::ostringstream held;
  held << std::ifstream(dir_ / "blocked", std::ios::binary).rdbuf();
  EXPECT_EQ(held.str(), "a file, not a directory");
}

}  // namespace
}  // namespace siftkit
