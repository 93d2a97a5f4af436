// Named pipes where the library expects regular files: a content plug-in
// path and siftkit.log. Opening either the ordinary way waits for the other
// end for ever; every call here must come back on its own. The test does not
// hang when it fails: after a grace period it opens the other end itself,
// which releases the waiting call, and reports the failure.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace siftkit
