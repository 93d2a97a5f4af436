// The settings file beside other processes and odd files: links, read-only
// files, another owner, a directory that holds no temporary file, two savers,
// a program appending, an editor saving in place, a saver killed mid-write.
// Each fixture is a real second process or a real file of that kind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_state.h"
#include "config/settings_file.h"
#include "platform/platform.h"
#include "platform/posix/locked_file.h"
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

// Names in the directory that are temporary files of ours for siftkit.ini.
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".siftkit.ini.", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

class SettingsSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetLibrary(); }
  void TearDown() override { testing::ResetLibrary(); }
  fs::path Dir() const { return fs::path(dir_.File(u"")).parent_path(); }
  testing::TestScratchDir dir_{u"d"};
  fs::path file_ = fs::path(dir_.File(u"siftkit.ini"));
  std::u16string path_ = file_.u16string();
};

TEST_F(SettingsSafetyTest, ASymbolicLinkIsFollowedAndStays) {
  fs::create_directories(Dir() / "dotfiles");
  Lay(Dir() / "dotfiles" / "siftkit.ini", "[presets]\na=ab\n");
  fs::create_symlink("dotfiles/siftkit.ini", file_);
  ASSERT_TRUE(ProfileWriteString(u"presets", u"b", u"cd", path_));
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(Slurp(Dir() / "dotfiles" / "siftkit.ini"), "[presets]\na=ab\nb=cd\n");
  EXPECT_TRUE(Temporaries(Dir()).empty());
  EXPECT_TRUE(Temporaries(Dir() / "dotfiles").empty());
}

TEST_F(SettingsSafetyTest, ALinkToAMissingFileCreatesItsTarget) {
  fs::create_directories(Dir() / "dotfiles");
  fs::create_symlink("dotfiles/siftkit.ini", file_);
  ASSERT_TRUE(ProfileWriteString(u"presets", u"b", u"cd", path_));
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(Slurp(Dir() / "dotfiles" / "siftkit.ini"), "[presets]\nb=cd\n");
}

// Root passes access() for every file; the user's chmod a-w must still hold.
TEST_F(SettingsSafetyTest, AReadOnlyFileIsLeftAloneAndTheValueHoldsInMemory) {
  Lay(file_, "[presets]\na=ab\n");
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct stat before {};
  ::stat(file_.c_str(), &before);
  EXPECT_FALSE(ProfileWriteString(u"presets", u"b", u"cd", path_));
  struct stat after {};
  ::stat(file_.c_str(), &after);
  EXPECT_EQ(Slurp(file_), "[presets]\na=ab\n");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode & 07777, 0444u);
  // This process sees what it saved, and the file's own values beside it.
  EXPECT_EQ(ProfileReadString(u"presets", u"b", u"", path_), u"cd");
  EXPECT_EQ(ProfileReadString(u"presets", u"a", u"", path_), u"ab");
  // Once the file changes, its own text counts again.
  fs::permissions(file_, fs::perms::owner_write, fs::perm_options::add);
  Lay(file_, "[presets]\na=xy\n");
  EXPECT_EQ(ProfileReadString(u"presets", u"b", u"none", path_), u"none");
  EXPECT_EQ(ProfileReadString(u"presets", u"a", u"", path_), u"xy");
}

TEST_F(SettingsSafetyTest, AWriteKeepsTheModeAndGivesRootsSaveBackToTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  Lay(file_, "[presets]\na=ab\n");
  ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  ASSERT_TRUE(ProfileWriteString(u"presets", u"b", u"cd", path_));
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Slurp(file_), "[presets]\na=ab\nb=cd\n");
}

// A user's file in a directory only root may write to: the user's process
// can make no temporary file there and rewrites the file in place. (Root
// itself is never refused by a directory's mode, so the save runs in a child
// process that has dropped to another user.)
TEST_F(SettingsSafetyTest, AWritableFileInADirectoryWithoutRoomForATemporaryIsRewrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  Lay(file_, "; mine\n[presets]\na=ab\n");
  ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(Dir().c_str(), 0755), 0);
  struct stat before {};
  ::stat(file_.c_str(), &before);
  const pid_t child = Spawn([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    // Truly no room: a temporary file cannot be made here.
    const int probe = ::open(Dir().c_str(), O_TMPFILE | O_RDWR, 0600);
    if (probe >= 0 || ::access(Dir().c_str(), W_OK) == 0) return 3;
    return ProfileWriteString(u"presets", u"b", u"cd", path_) ? 0 : 1;
  });
  const int status = Wait(child);
  if (status == 2 || status == 3) GTEST_SKIP() << "cannot act as another user here";
  ASSERT_EQ(status, 0);
  struct stat after {};
  ::stat(file_.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Slurp(file_), "; mine\n[presets]\na=ab\nb=cd\n");
  EXPECT_TRUE(Temporaries(Dir()).empty());
}

// Each process saves keys of its own as fast as it can; none may be lost,
// nor a line a third program appends meanwhile without any lock.
TEST_F(SettingsSafetyTest, TwoSaversAndAnAppenderLoseNothing) {
  const int saves = Rounds(100), appends = saves;
  Lay(file_, "; user's notes\n[presets]\n");
  // The savers go on running after their saves, as a file manager does, and
  // check the file once more when the appender is done (its end of the pipe
  // closes): a line that went into a file a save had just replaced is carried
  // over at such a check.
  int appender_done[2];
  ASSERT_EQ(::pipe(appender_done), 0);
  std::vector<pid_t> children;
  for (int who = 0; who < 2; ++who) {
    children.push_back(Spawn([&, who] {
      ::close(appender_done[1]);
      // A save that finds the other's lock held a moment too long stays
      // pending and goes with the next one; only one that never lands, by
      // the unload's last try, is lost.
      for (int n = 0; n < saves; ++n) {
        const std::u16string key = platform::Utf8ToUtf16("k" + std::to_string(who) + "_" + std::to_string(n));
        ProfileWriteString(u"presets", key, platform::Utf8ToUtf16(std::to_string(n)), path_);
      }
      char byte;
      while (::read(appender_done[0], &byte, 1) > 0) {
      }
      platform::SettingsFileTime(path_);
      for (int tries = 0; tries < 100 && ::usleep(20000) == 0; ++tries) platform::RetrySettingsWrites();
      return platform::FinishSettingsWrites().empty() ? 0 : 1;
    }));
  }
  children.push_back(Spawn([&] {
    ::close(appender_done[0]);
    for (int n = 0; n < appends; ++n) {
      const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0) return 1;
      const std::string line = "; appended " + std::to_string(n) + "\n";
      if (::write(fd, line.data(), line.size()) != ssize_t(line.size())) return 1;
      ::close(fd);
      ::usleep(300);
    }
    return 0;
  }));
  ::close(appender_done[0]);
  ::close(appender_done[1]);
  for (pid_t c : children) EXPECT_EQ(Wait(c), 0);
  const std::string text = Slurp(file_);
  int lost_saves = 0, lost_lines = 0;
  for (int who = 0; who < 2; ++who)
    for (int n = 0; n < saves; ++n)
      if (text.find("k" + std::to_string(who) + "_" + std::to_string(n) + "=" + std::to_string(n) + "\n") ==
          std::string::npos)
        ++lost_saves;
  for (int n = 0; n < appends; ++n)
    if (text.find("; appended " + std::to_string(n) + "\n") == std::string::npos) ++lost_lines;
  std::printf("saves lost: %d of %d; appended lines lost: %d of %d\n", lost_saves, 2 * saves, lost_lines, appends);
  EXPECT_EQ(lost_saves, 0);
  EXPECT_EQ(lost_lines, 0);
  EXPECT_NE(text.find("; user's notes\n"), std::string::npos);
  EXPECT_TRUE(Temporaries(Dir()).empty());
}

// Appends that arrive late, one after another, each into a file a save had
// just taken the name from: the second lands in the file the first one's
// carry-over replaced, and carrying it over must keep the first.
TEST_F(SettingsSafetyTest, LateAppendsIntoSuccessiveReplacedFilesAreAllCarriedOver) {
  Lay(file_, "; user's notes\n[presets]\n");
  const auto append = [](int fd, const std::string& line) {
    return ::write(fd, line.data(), line.size()) == ssize_t(line.size());
  };
  // Opened before the save replaces the file, written after: a delayed
  // "echo x >> siftkit.ini".
  const int first = ::open(file_.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(ProfileWriteString(u"presets", u"a", u"1", path_));
  const int second = ::open(file_.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(append(first, "; late one\n"));
  ASSERT_TRUE(ProfileWriteString(u"presets", u"b", u"2", path_));
  EXPECT_TRUE(append(second, "; late two\n"));
  ::close(first);
  ::close(second);
  platform::SettingsFileTime(path_);
  const std::string text = Slurp(file_);
  for (const char* line : {"; user's notes\n", "; late one\n", "; late two\n", "a=1\n", "b=2\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "missing from:\n" << text;
}

// A late append whose catch-up first finds the name locked by another saver
// (held past the wait, as on a busy machine) is carried over at the next look
// once the lock is let go: a later check, or the unload's last look.
TEST_F(SettingsSafetyTest, ALateAppendMetByAnotherSaversLockIsCarriedOverLater) {
  const struct {
    const char* then;
    bool unload;
  } cases[] = {{"a later check", false}, {"the unload", true}};
  for (const auto& c : cases) {
    testing::ResetLibrary();
    Lay(file_, "; user's notes\n[presets]\n");
    const int late = ::open(file_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(late, 0);
    ASSERT_TRUE(ProfileWriteString(u"presets", u"a", u"1", path_));
    const std::string line = "; late\n";
    ASSERT_EQ(::write(late, line.data(), line.size()), ssize_t(line.size()));
    ::close(late);
    int held[2], release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t saver = Spawn([&] {
      ::close(held[0]);
      ::close(release[1]);
      const int fd = ::open(file_.c_str(), O_RDONLY);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
      if (::write(held[1], "h", 1) != 1) return 1;
      char byte;
      while (::read(release[0], &byte, 1) > 0) {
      }
      return 0;
    });
    ::close(held[1]);
    ::close(release[0]);
    char byte;
    ASSERT_EQ(::read(held[0], &byte, 1), 1);
    ::close(held[0]);
    // The catch-up meets the other saver's lock and cannot land.
    platform::SettingsFileTime(path_);
    ::close(release[1]);
    EXPECT_EQ(Wait(saver), 0);
    if (c.unload)
      EXPECT_TRUE(platform::FinishSettingsWrites().empty());
    else
      platform::SettingsFileTime(path_);
    const std::string text = Slurp(file_);
    for (const char* want : {"; user's notes\n", "a=1\n", "; late\n"})
      EXPECT_NE(text.find(want), std::string::npos) << want << "missing after " << c.then << " from:\n" << text;
  }
}

// An editor that saves in place (truncate, then write in pieces, as
// "cat new > siftkit.ini" does) while the library keeps loading: a load may
// read a part of a save, but nothing it writes may replace the user's text.
TEST_F(SettingsSafetyTest, AnEditorSavingInPlaceWhileLoadsRunLosesNoSave) {
  const int saves = Rounds(100);
  std::string filler;
  for (int i = 0; filler.size() < (256u << 10); ++i) filler += "; filler line " + std::to_string(i) + "\n";
  // Every key but override_search, so each load has a write-back to make.
  auto content = [&](int k) {
    return "; save " + std::to_string(k) + "\n" + filler +
           "[general]\nnegate_char=!\ncase_sensitive=0\n[mine]\nmarker=" + std::to_string(k) + "\n";
  };
  Lay(file_, content(0));
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t editor = Spawn([&] {
    ::close(report[0]);
    int whole_lost = 0, save_lost = 0;
    std::mt19937 random(7);
    for (int k = 1; k <= saves; ++k) {
      const std::string text = content(k);
      const int fd = ::open(file_.c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0) return 1;
      for (std::size_t at = 0; at < text.size(); at += 16384) {
        if (::write(fd, text.data() + at, std::min<std::size_t>(16384, text.size() - at)) < 0) return 1;
        ::usleep(50);
      }
      ::close(fd);
      ::usleep(random() % 2000);
      // What is at the name, read as our own readers do (a save of the
      // library still in progress holds the lock). A load that replaced the
      // file while this save went into the old one carries it over at its
      // next check, so the save counts as lost only when it never shows up.
      std::string held;
      const std::string marker = "marker=" + std::to_string(k) + "\n";
      for (int look = 0; look < 200; ++look) {
        platform::FileIdentity id;
        platform::ReadSettled(file_.string(), held, id, 64u << 20);
        if (held.find(marker) != std::string::npos) break;
        ::usleep(1000);
      }
      if (held.find("[mine]\n") == std::string::npos)
        ++whole_lost;
      else if (held.find(marker) == std::string::npos)
        ++save_lost;
    }
    const int counts[2] = {whole_lost, save_lost};
    if (::write(report[1], counts, sizeof counts) != sizeof counts) return 1;
    return 0;
  });
  ::close(report[1]);
  SettingsFile().location.settings_path = path_;
  int loads = 0;
  for (int status = 0; ::waitpid(editor, &status, WNOHANG) == 0; ++loads) LoadSettings(SettingsLoad::reload);
  int counts[2] = {-1, -1};
  ASSERT_EQ(::read(report[0], counts, sizeof counts), ssize_t(sizeof counts));
  ::close(report[0]);
  LoadSettings(SettingsLoad::reload);
  const std::string last = Slurp(file_);
  std::printf("%d loads; of %d in-place saves, whole file lost: %d, save lost: %d\n", loads, saves, counts[0],
              counts[1]);
  EXPECT_GT(loads, 0);
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[1], 0);
  EXPECT_NE(last.find("marker=" + std::to_string(saves) + "\n"), std::string::npos);
  EXPECT_NE(last.find("override_search=1\n"), std::string::npos);
  EXPECT_EQ(last.rfind("; save " + std::to_string(saves) + "\n", 0), 0u);
}

// A saver killed at any moment leaves the old file or the new one, and no
// temporary file that outlives the next load.
TEST_F(SettingsSafetyTest, ASaverKilledMidWriteLeavesAWholeFileAndNoTemporary) {
  const int kills = Rounds(100);
  std::string filler;
  for (int i = 0; filler.size() < (64u << 10); ++i) filler += "; line " + std::to_string(i) + "\n";
  Lay(file_, filler + "[mine]\nx=1\n");
  std::mt19937 random(11);
  int broken = 0;
  for (int r = 0; r < kills; ++r) {
    const pid_t saver = Spawn([&] {
      for (int n = 0;; ++n) ProfileWriteString(u"general", u"counter", platform::Utf8ToUtf16(std::to_string(n)), path_);
      return 0;
    });
    ::usleep(200 + random() % 3000);
    ::kill(saver, SIGKILL);
    Wait(saver);
    const std::string text = Slurp(file_);
    if (text.rfind(filler, 0) != 0 || text.find("[mine]\nx=1\n") == std::string::npos) ++broken;
  }
  // Unnamed while written, a temporary file has a name only between its
  // linking and the rename; a kill just then leaves it, until a load finds
  // it a minute old.
  const std::vector<std::string> left = Temporaries(Dir());
  std::printf("%d kills: %d broken files, %zu temporary files left\n", kills, broken, left.size());
  EXPECT_EQ(broken, 0);
  for (const std::string& name : left)
    fs::last_write_time(Dir() / name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  SettingsFile().location.settings_path = path_;
  LoadSettings(SettingsLoad::reload);
  EXPECT_TRUE(Temporaries(Dir()).empty());
}

// Where the file system has no unnamed temporary files, a killed saver's
// named one stays; the next load removes those older than a minute and
// leaves a younger one, which may be a save in progress.
TEST_F(SettingsSafetyTest, ALoadRemovesOurOldTemporariesOnly) {
  Lay(file_, "[general]\n");
  const fs::path old_one = Dir() / ".siftkit.ini.AbC123", young = Dir() / ".siftkit.ini.xYz789",
                 not_ours = Dir() / ".siftkit.ini.toolong1", other = Dir() / ".other.ini.AbC123";
  const fs::path held = Dir() / ".siftkit.ini.Held00";
  for (const fs::path& p : {old_one, young, not_ours, other, held}) Lay(p, "partial");
  // A saver that is still at work holds its file locked, however old.
  const int held_fd = ::open(held.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const fs::path& p : {old_one, not_ours, other, held}) fs::last_write_time(p, long_ago);
  SettingsFile().location.settings_path = path_;
  LoadSettings(SettingsLoad::reload);
  EXPECT_FALSE(fs::exists(old_one));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(not_ours));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(held));
  ::close(held_fd);
}

// In a directory several users share, another user's leftover is theirs to
// remove: root's load leaves it, however old and unlocked.
TEST_F(SettingsSafetyTest, ALoadLeavesAnotherUsersTemporaries) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
  Lay(file_, "[general]\n");
  const fs::path theirs = Dir() / ".siftkit.ini.Th3irs", ours = Dir() / ".siftkit.ini.0urs00";
  Lay(theirs, "partial");
  Lay(ours, "partial");
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const fs::path& p : {theirs, ours}) fs::last_write_time(p, long_ago);
  SettingsFile().location.settings_path = path_;
  LoadSettings(SettingsLoad::reload);
  EXPECT_TRUE(fs::exists(theirs));
  EXPECT_FALSE(fs::exists(ours));
}

// Counts inotify events on one path while body runs.
template <typename Body>
int CountEvents(const fs::path& watched, std::uint32_t mask, const std::string& name, Body body) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ::inotify_add_watch(fd, watched.c_str(), mask);
  body();
  int count = 0;
  alignas(inotify_event) char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(at);
      if (name.empty() || (e->len > 0 && name == e->name)) ++count;
      at += sizeof(inotify_event) + e->len;
    }
  }
  ::close(fd);
  return count;
}

TEST_F(SettingsSafetyTest, OneLoadReadsTheFileOnceAndReplacesItOnce) {
  Lay(file_, "[general]\n; mine\n");
  SettingsFile().location.settings_path = path_;
  // Nearly every key is missing: one replace with all of them.
  const int renames =
      CountEvents(Dir(), IN_MOVED_TO | IN_CREATE, "siftkit.ini", [] { LoadSettings(SettingsLoad::first); });
  EXPECT_EQ(renames, 1);
  const int opens = CountEvents(file_, IN_OPEN, "", [] { LoadSettings(SettingsLoad::reload); });
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(ProfileReadString(u"gui", u"invert_result", u"", path_), u"0");
}

// The writes of a batch make the bytes that writing them one by one makes.
TEST_F(SettingsSafetyTest, ABatchWritesWhatSingleWritesWould) {
  struct Write {
    std::u16string section, key, value;
  };
  struct Case {
    std::string before;
    std::vector<Write> writes;
  } cases[] = {
      {"", {{u"general", u"a", u"1"}, {u"general", u"b", u"2"}, {u"gui", u"c", u"3"}}},
      {"[general]", {{u"general", u"a", u"1"}, {u"wdx", u"d", u"4"}}},
      {"; mine\r\n[General]\r\nA=old\r\n\r\n[x]\r\ny=1\r\n", {{u"general", u"a", u"new"}, {u"general", u"b", u"2"}}},
      // The same key twice: the last value stays.
      {"[p]\nk=0\n", {{u"p", u"k", u"1"}, {u"p", u"k", u"2"}, {u"q", u"k", u"3"}}},
  };
  for (const Case& c : cases) {
    const fs::path one_by_one = Dir() / "single.ini";
    Lay(one_by_one, c.before);
    for (const Write& w : c.writes) ProfileWriteString(w.section, w.key, w.value, one_by_one.u16string());
    Lay(file_, c.before);
    platform::BeginProfileBatch(path_);
    for (const Write& w : c.writes) {
      ProfileWriteString(w.section, w.key, w.value, path_);
      // Reads in the batch see its writes.
      EXPECT_EQ(ProfileReadString(w.section, w.key, u"", path_), w.value);
    }
    // Nothing is written before the batch ends.
    EXPECT_EQ(Slurp(file_), c.before);
    const std::int64_t time = platform::EndProfileBatch();
    EXPECT_EQ(Slurp(file_), Slurp(one_by_one)) << c.before;
    EXPECT_EQ(time, platform::ModificationTime(path_));
  }
}

// A load's write-back meets a file another program changed after the load
// read it: the other program's text stays, with the write-backs for keys it
// did not touch; the answered time makes the next check load the file again.
TEST_F(SettingsSafetyTest, WriteBacksGoIntoAFileChangedSinceTheRead) {
  Lay(file_, "[general]\n");
  platform::BeginProfileBatch(path_);
  EXPECT_EQ(ProfileReadString(u"general", u"a", u"ERROR", path_), u"ERROR");
  ProfileWriteString(u"general", u"a", u"1", path_);
  ProfileWriteString(u"general", u"b", u"2", path_);
  Lay(file_, "[general]\na=mine\n[presets]\nx=y\n");
  const std::int64_t time = platform::EndProfileBatch();
  EXPECT_EQ(Slurp(file_), "[general]\na=mine\nb=2\n[presets]\nx=y\n");
  EXPECT_NE(time, platform::ModificationTime(path_));
}

// A preset saved into a file someone else changed since our load keeps
// their change, and the next check still loads it.
TEST_F(SettingsSafetyTest, APresetSavedAfterAnotherProgramsEditLeavesThatEditToBeLoaded) {
  // The kernel stamps files by its clock's tick (milliseconds), so writes
  // this quick in a row could share a time: each file is given its own.
  const auto set_time = [&](long seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
  };
  Lay(file_, "[general]\nnegate_char=!\n");
  set_time(1700000000);
  SettingsFile().location.settings_path = path_;
  LoadSettings(SettingsLoad::reload);
  // The load's own write-backs and this save may share a tick: what tells
  // that the stored time follows our write is that it equals the file's.
  ASSERT_TRUE(WriteSettingsValue(u"presets", u"a", u"ab"));
  EXPECT_EQ(SettingsFile().settings_mtime, platform::ModificationTime(path_));  // our own write: no reload
  Lay(file_, "[general]\nnegate_char=#\n[presets]\na=ab\n");
  set_time(1700000100);
  ASSERT_TRUE(WriteSettingsValue(u"presets", u"b", u"cd"));
  EXPECT_NE(SettingsFile().settings_mtime, platform::ModificationTime(path_));  // theirs: reload
  EXPECT_EQ(Slurp(file_), "[general]\nnegate_char=#\n[presets]\na=ab\nb=cd\n");
}

// An edit within the same second as the load, told apart by the
// nanoseconds of its modification time.
TEST_F(SettingsSafetyTest, AnEditWithinTheSameSecondIsNoticed) {
  Lay(file_, "[general]\nnegate_char=!\n");
  timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 100}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
  SettingsFile().location.settings_path = path_;
  LoadSettings(SettingsLoad::reload);
  EXPECT_EQ(ActiveSettings().negate_char, u"!");
  Lay(file_, "[general]\nnegate_char=#\n");
  times[1] = {1700000000, 200};
  ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
  ReloadIfChanged();
  EXPECT_EQ(ActiveSettings().negate_char, u"#");
}

}  // namespace
}  // namespace siftkit
