// Where the settings go on POSIX when neither the library's directory nor the
// host's holds them, and which companion program may be started: never one
// found relative to the host's working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "config/config_state.h"
#include "config/settings_file.h"
#include "platform/platform.h"
#include "plugin/settings_load.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace siftkit {
namespace {

namespace fs = std::filesystem;

class SettingsLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetLibrary();
    for (const char* name : {"XDG_CONFIG_HOME", "HOME", "PANELDESK_INI"}) {
      const char* v = ::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    root_ = fs::path(dir_.File(u"")).parent_path();
    fs::create_directories(root_ / "cwd");
    old_cwd_ = fs::current_path();
    fs::current_path(root_ / "cwd");
    // A regular file where the library's directory would be: nothing can be
    // created beside the library, for root too.
    std::ofstream(root_ / "blocked") << "a file, not a directory";
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    for (const auto& [name, value] : saved_)
      platform::SetEnvironment(platform::Utf8ToUtf16(name), platform::Utf8ToUtf16(value.value_or("")), !value);
    testing::ResetLibrary();
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    platform::SetEnvironment(platform::Utf8ToUtf16(name), platform::Utf8ToUtf16(value.value_or("")), !value);
  }
  std::string Root() const { return root_.string(); }

  testing::TestScratchDir dir_{u"x"};
  fs::path root_, old_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SettingsLocationTest, WithoutAFixedPlaceTheSettingsGoToTheUsersConfigurationDirectory) {
  struct Case {
    std::optional<std::string> xdg, home, host;
    std::string dir;  // relative to the scratch root
  } cases[] = {
      {"/xdg", "/home", std::nullopt, "xdg/siftkit"},
      {std::nullopt, "/home", std::nullopt, "home/.config/siftkit"},
      // A relative XDG_CONFIG_HOME is to be ignored.
      {"rel", "/home", std::nullopt, "home/.config/siftkit"},
      // A host directory without a separator would name a file in the
      // working directory.
      {"/xdg", "/home", "hostx", "xdg/siftkit"},
      // An absolute host directory serves, as it does everywhere.
      {"/xdg", "/home", "/host/paneldesk.ini", "host"},
  };
  fs::create_directories(root_ / "host");
  for (const Case& c : cases) {
    SettingsFile() = SettingsFileState{};
    Set("XDG_CONFIG_HOME", c.xdg && c.xdg->front() == '/' ? Root() + *c.xdg : c.xdg);
    Set("HOME", c.home ? std::optional<std::string>(Root() + *c.home) : std::nullopt);
    Set("PANELDESK_INI", c.host && c.host->front() == '/' ? Root() + *c.host : c.host);
    LocateSettings(platform::Utf8ToUtf16(Root() + "/blocked/siftkit.so"));
    const fs::path dir = root_ / c.dir;
    EXPECT_EQ(fs::path(SettingsFile().location.settings_path), dir / "siftkit.ini") << c.dir;
    EXPECT_EQ(fs::path(SettingsFile().location.log_path), dir / "siftkit.log") << c.dir;
    EXPECT_TRUE(fs::is_directory(dir)) << c.dir;
    if (c.dir != "host") {
      struct stat st {};
      ::stat(dir.c_str(), &st);
      EXPECT_EQ(st.st_mode & 0777, 0700u) << c.dir;
    }
    EXPECT_TRUE(fs::is_empty(root_ / "cwd")) << c.dir;
  }
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "home" / ".config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SettingsLocationTest, TheFirstLoadCreatesTheFileThereAndNothingInTheWorkingDirectory) {
  Set("XDG_CONFIG_HOME", Root() + "/xdg");
  Set("PANELDESK_INI", std::nullopt);
  LocateSettings(platform::Utf8ToUtf16(Root() + "/blocked/siftkit.so"));
  LoadSettings(SettingsLoad::first);
  const std::u16string file = platform::Utf8ToUtf16(Root() + "/xdg/siftkit/siftkit.ini");
  EXPECT_EQ(platform::ProfileReadString(u"gui", u"override_search", u"", file), u"1");
  EXPECT_TRUE(fs::is_empty(root_ / "cwd"));
}

// Nowhere at all (no home): no file rather than one in the working directory.
TEST_F(SettingsLocationTest, WithNoHomeTheSettingsHoldInMemoryOnly) {
  Set("XDG_CONFIG_HOME", std::nullopt);
  Set("HOME", Root() + "/blocked");
  Set("PANELDESK_INI", std::nullopt);
  LocateSettings(platform::Utf8ToUtf16(Root() + "/blocked/siftkit.so"));
  LoadSettings(SettingsLoad::first);
  EXPECT_TRUE(SettingsFile().location.settings_path.empty());
  EXPECT_TRUE(fs::is_empty(root_ / "cwd"));
}

// Root once ran a host over the packaged library and left a siftkit.ini in
// its directory: that file is nobody's settings, root's included, and the
// dictionary is the one in the caller's own directory.
TEST_F(SettingsLocationTest, WhereTheLibraryIsInstalledHoldsNoSettingsAndTheDictionaryIsTheUsers) {
  const fs::path installed = root_ / "usr" / "lib" / "siftkit";
  fs::create_directories(installed);
  std::ofstream(installed / "siftkit.ini") << "[presets]\na=left by root\n";
  const fs::path own = root_ / "xdg" / "siftkit";
  fs::create_directories(own);
  // UTF-16 with its byte order mark: "rpt" stands for "report".
  const std::u16string entry = u"rpt\treport\r\n";
  std::string dic = "\xFF\xFE";
  for (char16_t unit : entry) dic += {char(unit & 0xFF), char(unit >> 8)};
  std::ofstream(own / "siftkit.dic", std::ios::binary) << dic;
  Set("XDG_CONFIG_HOME", Root() + "/xdg");
  Set("PANELDESK_INI", std::nullopt);
  LocateSettings((installed / "siftkit.so").u16string());
  LoadSettings(SettingsLoad::first);
  EXPECT_EQ(fs::path(SettingsFile().location.settings_path), own / "siftkit.ini");
  EXPECT_EQ(platform::ProfileReadString(u"presets", u"a", u"", SettingsFile().location.settings_path), u"");
  EXPECT_EQ(ActiveDictionary().entries.count(u"rpt"), 1u);
  std::ostringstream log;
  log << std::ifstream(own / "siftkit.log").rdbuf();
  EXPECT_NE(log.str().find("Settings not used: not using " + (installed / "siftkit.ini").string()), std::string::npos);
}

bool AppearsWithin(const fs::path& p, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(p) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(p);
}

// A program of that name in the working directory (anyone may have put it
// into a shared folder) is never run; nor is a directory of that name.
TEST_F(SettingsLocationTest, OnlyARegularFileAtAnAbsolutePathIsStarted) {
  auto script = [](const fs::path& at, const fs::path& marker) {
    std::ofstream(at) << "#!/bin/sh\necho \"$1\" > '" << marker.string() << "'\n";
    fs::permissions(at, fs::perms::owner_all);
  };
  script(root_ / "cwd" / "siftkit.exe", root_ / "relative-ran");
  fs::create_directories(root_ / "dir.exe");
  script(root_ / "absolute.exe", root_ / "absolute-ran");
  platform::StartProgram(u"siftkit.exe", u"gui");
  platform::StartProgram(platform::Utf8ToUtf16((root_ / "dir.exe").string()), u"gui");
  platform::StartProgram(platform::Utf8ToUtf16((root_ / "absolute.exe").string()), u"gui");
  ASSERT_TRUE(AppearsWithin(root_ / "absolute-ran", std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(root_ / "relative-ran"));
}

}  // namespace
}  // namespace siftkit
