// Named pipes where the library expects regular files: a content plug-in
// path and siftkit.log. Opening either the ordinary way waits for the other
// end for ever; every call here must come back on its own. The test does not
// hang when it fails: after a grace period it opens the other end itself,
// which releases the waiting call, and reports the failure.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "config/debug_log.h"
#include "content/content_host.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace siftkit {
namespace {

using testing::TestScratchDir;

// Runs call on a thread of its own; false when it had not returned after the
// grace period (release is then called to let it finish).
bool ReturnsOnItsOwn(const std::function<void()>& call, const std::function<void()>& release) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread worker([&] {
    call();
    done.set_value();
  });
  const bool returned = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  while (!returned && finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) release();
  worker.join();
  return returned;
}

// Opens the far end of the pipe for a moment, without waiting itself.
void OpenFarEnd(const std::u16string& pipe, int flags) {
  const int fd = ::open(platform::Utf16ToUtf8(pipe).c_str(), flags | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

std::u16string Fixture(std::u16string_view kind) {
  const std::u16string module = platform::ModulePath();
  return module.substr(0, module.find_last_of(u'/') + 1) + u"fixture_" + std::u16string(kind) + u".so";
}

TEST(SpecialFiles, APluginPathThatIsANamedPipeLeavesItsSlotInert) {
  testing::ResetLibrary();
  TestScratchDir dir(u"pipe");
  const std::u16string pipe = dir.File(u"props.so");
  ASSERT_EQ(::mkfifo(platform::Utf16ToUtf8(pipe).c_str(), 0600), 0);

  ContentHost host;
  ContentConfig config;
  config.plugin_entry = [&](int number) -> std::u16string {
    if (number == 1) return u"Title@" + pipe;
    if (number == 2) return u"Title@" + Fixture(u"typed");
    return u"";
  };
  EXPECT_TRUE(ReturnsOnItsOwn([&] { host.LoadContentPlugins(config); }, [&] { OpenFarEnd(pipe, O_WRONLY); }));
  ASSERT_EQ(host.plugins.size(), 2u);
  EXPECT_EQ(host.plugins[0].module, nullptr);
  // The plug-in after it still loads and registers its field.
  EXPECT_NE(host.plugins[1].module, nullptr);
  EXPECT_EQ(host.field_count, 1);
  host.UnloadContentPlugins();
}

// Without a reader the pipe cannot be opened for writing at all; with one it
// can, and must still get nothing: only a regular file is appended to.
TEST(SpecialFiles, ALogThatIsANamedPipeGetsNothingAndNeverBlocks) {
  testing::ResetLibrary();
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader holds the pipe open" : "no reader");
    TestScratchDir dir(u"log");
    const std::u16string pipe = dir.File(u"siftkit.log");
    ASSERT_EQ(::mkfifo(platform::Utf16ToUtf8(pipe).c_str(), 0600), 0);
    const int read_end = reader ? ::open(platform::Utf16ToUtf8(pipe).c_str(), O_RDONLY | O_NONBLOCK) : -1;
    if (reader) {
      ASSERT_GE(read_end, 0);
    }

    SetLogPath(pipe);
    EXPECT_TRUE(ReturnsOnItsOwn([] { LogWide(u"Error in Plugin"); }, [&] { OpenFarEnd(pipe, O_RDONLY); }));
    if (reader) {
      char byte = 0;
      EXPECT_LE(::read(read_end, &byte, 1), 0) << "the log wrote into the pipe";
      ::close(read_end);
    }
    SetLogPath(u"");
  }
}

// The same messages reach a regular file.
TEST(SpecialFiles, ARegularLogIsStillAppendedTo) {
  testing::ResetLibrary();
  TestScratchDir dir(u"log");
  const std::u16string log = dir.File(u"siftkit.log");
  SetLogPath(log);
  LogWide(u"one");
  LogWide(u"two");
  SetLogPath(u"");
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(log, bytes, 1024));
  EXPECT_EQ(bytes, "one\ntwo\n");
}

std::string FixtureCalls(const std::u16string& log) {
  std::string bytes;
  platform::ReadWholeFile(log, bytes, 1 << 20);
  return bytes;
}

// A named pipe, a socket or a device in a listing is never handed to a
// plug-in: the plug-in would block opening the pipe, or read a device for
// ever. It has no value, as a file the plug-in has nothing for. A regular
// file and a folder beside them are asked as ever.
TEST(SpecialFiles, AnEntryThatIsNoRegularFileOrFolderIsNeverHandedToAPlugIn) {
  testing::ResetLibrary();
  TestScratchDir dir(u"entries");
  const std::u16string log = dir.File(u"calls.log");
  ::setenv("SIFTKIT_FIXTURE_LOG", platform::Utf16ToUtf8(log).c_str(), 1);
  // A socket's path must be short: it lies in a directory of its own under /tmp.
  char socket_dir[] = "/tmp/siftkit-sock-XXXXXX";
  ASSERT_NE(::mkdtemp(socket_dir), nullptr);
  const std::u16string pipe = dir.File(u"pipe.deb");
  const std::u16string socket_path = platform::Utf8ToUtf16(std::string(socket_dir) + "/socket.deb");
  const std::u16string regular = dir.File(u"plain.deb"), folder = dir.File(u"folder.deb");
  ASSERT_EQ(::mkfifo(platform::Utf16ToUtf8(pipe).c_str(), 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_bytes = platform::Utf16ToUtf8(socket_path);
  ASSERT_LT(socket_bytes.size(), sizeof address.sun_path);
  std::copy(socket_bytes.begin(), socket_bytes.end(), address.sun_path);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(platform::WriteNewFile(regular, "bytes"));
  ASSERT_EQ(::mkdir(platform::Utf16ToUtf8(folder).c_str(), 0700), 0);

  ContentHost host;
  ContentConfig config;
  config.plugin_entry = [&](int number) -> std::u16string { return number == 1 ? u"Title@" + Fixture(u"typed") : u""; };
  host.LoadContentPlugins(config);
  ASSERT_EQ(host.field_count, 1);
  for (const std::u16string& entry : {pipe, socket_path, std::u16string(u"/dev/zero")}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(entry));
    const platform::PathInfo attributes = platform::QueryPath(entry);
    ASSERT_TRUE(attributes.exists);
    EXPECT_TRUE(attributes.special);
    std::u16string text = u"unset";
    EXPECT_TRUE(ReturnsOnItsOwn(
        [&] {
          host.BeginFile(entry, false, attributes);
          text = host.GetFieldValueText(0);
        },
        [&] { OpenFarEnd(pipe, O_WRONLY); }));
    EXPECT_EQ(text, u"");
  }
  for (const std::u16string& entry : {regular, folder}) {
    const platform::PathInfo attributes = platform::QueryPath(entry);
    EXPECT_FALSE(attributes.special);
    host.BeginFile(entry, false, attributes);
    EXPECT_NE(host.GetFieldValueText(0), u"");
  }
  host.UnloadContentPlugins();
  ::close(listening);
  ::unlink(socket_bytes.c_str());
  ::rmdir(socket_dir);
  ::unsetenv("SIFTKIT_FIXTURE_LOG");
  const std::string calls = FixtureCalls(log);
  EXPECT_EQ(calls.find("pipe.deb"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("socket.deb"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("/dev/zero"), std::string::npos) << calls;
  EXPECT_NE(calls.find("GetValueW " + platform::Utf16ToUtf8(regular) + " 1 0"), std::string::npos) << calls;
  EXPECT_NE(calls.find("GetValueW " + platform::Utf16ToUtf8(folder) + " 1 0"), std::string::npos) << calls;
}

// A name that is not UTF-8 reaches an 8-bit plug-in as the bytes the system
// gave, so the plug-in opens the very file; the directory it is told of too.
TEST(SpecialFiles, AnEightBitPlugInIsHandedTheNamesOwnBytes) {
  testing::ResetLibrary();
  TestScratchDir dir(u"names");
  const std::u16string log = dir.File(u"calls.log");
  ::setenv("SIFTKIT_FIXTURE_LOG", platform::Utf16ToUtf8(log).c_str(), 1);
  const std::string sub = platform::NameToBytes(dir.File(u"")) + "d\xe9j\xe0";
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  const std::string file = sub + "/caf\xe9.txt";
  ASSERT_TRUE(platform::WriteNewFile(platform::BytesToName(file), "x"));
  const std::u16string entry = platform::BytesToName(file);
  ASSERT_NE(entry.find(u'\xDCE9'), std::u16string::npos);

  ContentHost host;
  ContentConfig config;
  config.plugin_entry = [&](int number) -> std::u16string { return number == 1 ? u"Name@" + Fixture(u"ansi") : u""; };
  host.LoadContentPlugins(config);
  ASSERT_EQ(host.field_count, 1);
  host.BeginFile(entry, false, platform::QueryPath(entry));
  EXPECT_NE(host.GetFieldValueText(0), u"");
  host.UnloadContentPlugins();
  ::unsetenv("SIFTKIT_FIXTURE_LOG");
  const std::string calls = FixtureCalls(log);
  EXPECT_NE(calls.find("ansi State 1 " + sub + "\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("ansi GetValue " + file + " 0 0\n"), std::string::npos) << calls;
}

}  // namespace
}  // namespace siftkit
