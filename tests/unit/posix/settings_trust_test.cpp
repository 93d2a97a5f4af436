// Settings between users and processes: another user's settings file (in a
// shared sticky directory or elsewhere) is never read, written or run from;
// a link another user planted is not followed; no directory is made in a home
// that is not the caller's; a stopped lock holder holds no call and loses no
// save; a save onto a full disk is not remembered as done; a late append is
// carried over even when the saving process exits at once. The second user is
// a real one (nobody, through runuser), the full disk a real 64 KiB tmpfs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "config/config_state.h"
#include "config/settings_file.h"
#include "platform/platform.h"
#include "platform/user_config.h"
#include "plugin/match_file.h"
#include "plugin/settings_load.h"
#include "posix/child_process.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace siftkit {
namespace {

namespace fs = std::filesystem;
using platform::ProfileReadString;
using platform::ProfileWriteString;
using testing::Lay;
using testing::Rounds;
using testing::Slurp;
using testing::Spawn;
using testing::Wait;

constexpr uid_t kNobody = 65534;

// Runs a shell command as the second user; false when that cannot be done.
bool AsNobody(const std::string& command) {
  const std::string line = "runuser -u nobody -- sh -c '" + command + "' 2>/dev/null";
  return std::system(line.c_str()) == 0;
}

// Why this environment cannot act as a second user, or nothing when it can.
std::optional<std::string> NoSecondUser() {
  if (::geteuid() != 0) return "acting as a second user needs root";
  if (!AsNobody("true")) return "runuser cannot start a process as nobody here";
  return std::nullopt;
}

bool AppearsWithin(const fs::path& p, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(p) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(p);
}

class SettingsTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetLibrary();
    for (const char* name : {"XDG_CONFIG_HOME", "HOME", "PANELDESK_INI", "SIFTKIT_FIXTURE_LOG"}) {
      const char* v = ::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    // The second user must reach what it writes.
    ::chmod(Root().c_str(), 0755);
    ::chmod(Root().parent_path().c_str(), 0755);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) Set(name.c_str(), value);
    testing::ResetLibrary();
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    platform::SetEnvironment(platform::Utf8ToUtf16(name), platform::Utf8ToUtf16(value.value_or("")), !value);
  }
  fs::path Root() const { return fs::path(dir_.File(u"")).parent_path(); }
  // A library installed for every user: never a place for settings.
  std::u16string InstalledModule(const fs::path& under) const {
    fs::create_directories(under / "usr" / "lib" / "siftkit");
    return (under / "usr" / "lib" / "siftkit" / "siftkit.so").u16string();
  }

  testing::TestScratchDir dir_{u"x"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The settings name a content plug-in and, beside them, a companion program;
// each case is a way another user could have written or could rewrite them.
// None is read, written or run: the caller's own configuration directory is
// used instead, and the log there says why.
TEST_F(SettingsTrustTest, AnotherUsersSettingsAreNeitherReadNorWrittenNorRun) {
  if (const auto why = NoSecondUser()) GTEST_SKIP() << *why;
  const fs::path bin = fs::path(platform::ModulePath()).parent_path();
  ASSERT_TRUE(fs::exists(bin / "fixture_typed.so"));
  const std::string ini = "[general]\n[wdx]\nwdx_text_plugin1=Title@" + (bin / "fixture_typed.so").string() +
                          "\nwdx_groups=1\n[gui]\noverride_search=1\n";
  struct Case {
    std::string label;
    mode_t dir_mode;
    bool dir_theirs, file_theirs;
    mode_t file_mode;
    bool used;
  } cases[] = {
      {"one's own file in one's own directory", 0755, false, false, 0644, true},
      {"a shared sticky directory", 01777, false, true, 0644, false},
      {"another user's directory", 0755, true, true, 0644, false},
      {"another user's file in one's own directory", 0755, false, true, 0644, false},
      {"one's own file others may write", 0755, false, false, 0666, false},
      {"one's own file in a directory others may write", 0777, false, false, 0644, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ResetLibrary();
    const fs::path at = Root() / ("case" + std::to_string(n++));
    const fs::path shared = at / "shared", marker = at / "companion-ran", calls = at / "plugin-calls";
    fs::create_directories(shared);
    ::chmod(at.c_str(), 0755);
    ::chmod(shared.c_str(), c.dir_mode);
    if (c.dir_theirs) {
      ASSERT_EQ(::chown(shared.c_str(), kNobody, kNobody), 0);
    }
    const std::string companion = "#!/bin/sh\necho ran > " + marker.string() + "\n";
    if (c.file_theirs && c.dir_mode != 0755) {
      // Written by the other user's own process.
      ASSERT_TRUE(AsNobody("printf \"%s\" \"" + ini + "\" > " + (shared / "siftkit.ini").string() +
                           " && printf \"%s\" \"" + companion + "\" > " + (shared / "siftkit.exe").string() +
                           " && chmod 755 " + (shared / "siftkit.exe").string()));
    } else {
      Lay(shared / "siftkit.ini", ini);
      Lay(shared / "siftkit.exe", companion);
      ::chmod((shared / "siftkit.exe").c_str(), 0755);
      if (c.file_theirs) {
        ASSERT_EQ(::chown((shared / "siftkit.ini").c_str(), kNobody, kNobody), 0);
      }
    }
    ::chmod((shared / "siftkit.ini").c_str(), c.file_mode);
    const std::string before = Slurp(shared / "siftkit.ini");
    Set("PANELDESK_INI", (shared / "paneldesk.ini").string());
    Set("XDG_CONFIG_HOME", (at / "config").string());
    Set("SIFTKIT_FIXTURE_LOG", calls.string());
    LocateSettings(InstalledModule(at));
    LoadSettings(SettingsLoad::first);
    MatchFile(u"x>a", u"/a/x");
    const fs::path own = at / "config" / "siftkit";
    if (c.used) {
      EXPECT_EQ(fs::path(SettingsFile().location.settings_path), shared / "siftkit.ini");
      EXPECT_TRUE(AppearsWithin(marker, std::chrono::seconds(10)));
      EXPECT_TRUE(fs::exists(calls));
      continue;
    }
    EXPECT_EQ(fs::path(SettingsFile().location.settings_path), own / "siftkit.ini");
    EXPECT_EQ(Slurp(shared / "siftkit.ini"), before);
    EXPECT_FALSE(fs::exists(calls));
    EXPECT_NE(Slurp(own / "siftkit.log").find("Settings not used: not using " + (shared / "siftkit.ini").string()),
              std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(marker));
  }
}

// Links another user put into a shared sticky directory: to a file only root
// may read and write, and to a name in a directory only root may write. As
// the kernel's protected-links rule has it, neither is followed: nothing is
// read through them, written through them or created at their targets.
TEST_F(SettingsTrustTest, LinksPlantedByAnotherUserAreNotFollowed) {
  if (const auto why = NoSecondUser()) GTEST_SKIP() << *why;
  const fs::path shared = Root() / "shared", secret_dir = Root() / "secret";
  fs::create_directories(shared);
  fs::create_directories(secret_dir);
  ::chmod(shared.c_str(), 01777);
  ::chmod(secret_dir.c_str(), 0700);
  const fs::path secret = secret_dir / "file";
  Lay(secret, "[presets]\na=root's own text\n");
  ::chmod(secret.c_str(), 0600);
  const std::string secret_text = Slurp(secret);
  ASSERT_TRUE(AsNobody("ln -s " + secret.string() + " " + (shared / "existing.ini").string() + " && ln -s " +
                       (secret_dir / "made.ini").string() + " " + (shared / "dangling.ini").string()));
  for (const char* name : {"existing.ini", "dangling.ini"}) {
    SCOPED_TRACE(name);
    const std::u16string planted = (shared / name).u16string();
    EXPECT_EQ(ProfileReadString(u"presets", u"a", u"", planted), u"");
    EXPECT_FALSE(ProfileWriteString(u"presets", u"b", u"x", planted));
    platform::RetrySettingsWrites();
    EXPECT_TRUE(platform::FinishSettingsWrites().empty());  // refused, not pending
    EXPECT_TRUE(fs::is_symlink(shared / name));
  }
  EXPECT_EQ(Slurp(secret), secret_text);
  EXPECT_FALSE(fs::exists(secret_dir / "made.ini"));
}

// Root run with a user's HOME (sudo -E) must not make root's directories in
// it, and a user's process must not make theirs in root's. Shown with the
// user's process and a HOME that belongs to root, and an XDG_CONFIG_HOME of
// root's that is passed over for the user's own home.
TEST_F(SettingsTrustTest, NoDirectoryIsMadeInAHomeThatIsNotTheCallers) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as a second user needs root";
  const fs::path roots = Root() / "roots-home", theirs = Root() / "their-home";
  fs::create_directories(roots);
  fs::create_directories(theirs);
  ::chmod(roots.c_str(), 0755);
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  struct Case {
    std::optional<fs::path> xdg;
    fs::path home;
    std::string answer;  // the directory made, or empty
  } cases[] = {
      {std::nullopt, roots, ""},
      {roots, theirs, (theirs / ".config" / "siftkit").string() + "/"},
  };
  for (const Case& c : cases) {
    const pid_t child = Spawn([&] {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 2;
      Set("XDG_CONFIG_HOME", c.xdg ? std::optional<std::string>(c.xdg->string()) : std::nullopt);
      Set("HOME", c.home.string());
      std::string error;
      const std::u16string made = platform::UserConfigDirectory(u"siftkit", error);
      return platform::Utf16ToUtf8(made) == c.answer ? 0 : 1;
    });
    const int status = Wait(child);
    if (status == 2) GTEST_SKIP() << "cannot act as another user here";
    EXPECT_EQ(status, 0) << c.home;
    EXPECT_FALSE(fs::exists(roots / ".config")) << c.home;
  }
}

class LockHolder {
 public:
  // A second process that takes the file's lock and stops, as a process
  // stopped in a debugger or by Ctrl-Z would.
  explicit LockHolder(const fs::path& file) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = Spawn([&] {
      const int fd = ::open(file.c_str(), O_RDONLY);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
      ::write(ready[1], "x", 1);
      ::raise(SIGSTOP);
      return 0;
    });
    ::close(ready[1]);
    char byte;
    held_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);
  }
  ~LockHolder() { Release(); }
  bool held() const { return held_; }
  // Wakes it; it lets go of the lock as it exits.
  void Release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    Wait(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// With the lock held by a stopped process, reads go on without it and
// writes stay pending, read back by this process, instead of waiting; at
// unload a save that still cannot land is said in the log; once the holder
// lets go, the next call lands what is pending, in order.
TEST_F(SettingsTrustTest, AStoppedLockHolderHoldsNoCallAndItsSavesLandWhenItLetsGo) {
  const fs::path file = Root() / "siftkit.ini";
  const std::u16string path = file.u16string();
  Lay(file, "[presets]\na=1\n");
  {
    LockHolder holder(file);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(ProfileReadString(u"presets", u"a", u"", path), u"1");
    EXPECT_FALSE(ProfileWriteString(u"presets", u"b", u"2", path));
    EXPECT_EQ(ProfileReadString(u"presets", u"b", u"", path), u"2");
    platform::RetrySettingsWrites();
    EXPECT_EQ(Slurp(file), "[presets]\na=1\n");
    const std::vector<std::u16string> lost = platform::FinishSettingsWrites();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_NE(lost[0].find(u"locked"), std::u16string::npos);
    EXPECT_EQ(Slurp(file), "[presets]\na=1\n");

    EXPECT_FALSE(ProfileWriteString(u"presets", u"c", u"3", path));
    EXPECT_FALSE(ProfileWriteString(u"presets", u"c", u"4", path));
    holder.Release();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  platform::RetrySettingsWrites();
  EXPECT_EQ(Slurp(file), "[presets]\na=1\nc=4\n");
  EXPECT_TRUE(platform::FinishSettingsWrites().empty());
}

// A preset saved while the disk is full does not land; it is not remembered
// as saved: it lands at a later call once there is room, and typing it
// again writes it again. The disk is a real 64 KiB tmpfs.
TEST_F(SettingsTrustTest, ASaveOntoAFullDiskIsNotRememberedAsDone) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path mnt = Root() / "small";
  fs::create_directories(mnt);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};
  Set("PANELDESK_INI", (mnt / "fm.ini").string());
  LocateSettings(InstalledModule(Root()));
  LoadSettings(SettingsLoad::first);
  ASSERT_EQ(fs::path(SettingsFile().location.settings_path), mnt / "siftkit.ini");
  const std::string loaded = Slurp(mnt / "siftkit.ini");
  ASSERT_FALSE(loaded.empty());
  auto fill = [&] {
    std::ofstream filler(mnt / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  };
  fill();
  EXPECT_EQ(MatchFile(u"rep>a", u"/d/report.txt"), 1);
  EXPECT_EQ(MatchFile(u"rep>a", u"/d/other.txt"), 0);
  EXPECT_EQ(Slurp(mnt / "siftkit.ini"), loaded);
  // Room again: the next call lands it.
  fs::remove(mnt / "filler");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  platform::RetrySettingsWrites();
  EXPECT_NE(Slurp(mnt / "siftkit.ini").find("a=rep"), std::string::npos);

  // Full again, a second save; then, with room, the same save typed again.
  fill();
  MatchFile(u"x", u"/d/report.txt");
  MatchFile(u"big>b", u"/d/big");
  EXPECT_EQ(Slurp(mnt / "siftkit.ini").find("b=big"), std::string::npos);
  platform::ResetSettingsFiles();  // nothing pending left to land by itself
  fs::remove(mnt / "filler");
  MatchFile(u"x", u"/d/report.txt");
  MatchFile(u"big>b", u"/d/big");
  EXPECT_NE(Slurp(mnt / "siftkit.ini").find("b=big"), std::string::npos);
}

// A program that opened the file just before our save appends 2 ms after the
// rename, into the file that lost its name; the saving process exits at once,
// as a batch host does. Its unload looks a last time, so nothing is lost.
TEST_F(SettingsTrustTest, ALateAppendIsCarriedOverWhenTheSaverExitsAtOnce) {
  const fs::path file = Root() / "siftkit.ini";
  const std::u16string path = file.u16string();
  const int rounds = Rounds(20);
  Lay(file, "[presets]\n");
  int lost = 0;
  for (int n = 0; n < rounds; ++n) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string line = "; late " + std::to_string(n) + "\n";
    const pid_t appender = Spawn([&] {
      const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
      struct stat opened {};
      if (fd < 0 || ::fstat(fd, &opened) != 0) return 1;
      ::write(ready[1], "x", 1);
      // Until the name holds another file: our save's rename.
      for (struct stat now{}; ::stat(file.c_str(), &now) == 0 && now.st_ino == opened.st_ino;) ::usleep(100);
      ::usleep(2000);
      return ::write(fd, line.data(), line.size()) == ssize_t(line.size()) ? 0 : 1;
    });
    ::close(ready[1]);
    const pid_t saver = Spawn([&] {
      char byte;
      if (::read(ready[0], &byte, 1) != 1) return 1;
      ProfileWriteString(u"presets", platform::Utf8ToUtf16("k" + std::to_string(n)), u"1", path);
      return platform::FinishSettingsWrites().empty() ? 0 : 1;  // what the unload does
    });
    ::close(ready[0]);
    EXPECT_EQ(Wait(saver), 0);
    EXPECT_EQ(Wait(appender), 0);
    if (Slurp(file).find(line) == std::string::npos) ++lost;
  }
  EXPECT_EQ(lost, 0) << "late appends lost: " << lost << " of " << rounds;
  const std::string text = Slurp(file);
  for (int n = 0; n < rounds; ++n) EXPECT_NE(text.find("k" + std::to_string(n) + "=1\n"), std::string::npos) << n;
}

}  // namespace
}  // namespace siftkit
