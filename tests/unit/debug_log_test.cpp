// The log's messages, letter for letter, and what the writers put in the file.
#include "config/debug_log.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scratch_dir.h"

namespace siftkit {
namespace {

namespace fs = std::filesystem;

TEST(DebugLog, MessagesOfThePluginHost) {
  EXPECT_EQ(PluginErrorMessage(u"a.wdx", u"ContentGetValueW"), u"Error in Plugin: \"a.wdx\" calling \"ContentGetValueW\"");
  EXPECT_EQ(LoadingLibraryMessage(u"a.wdx"), u"\nLoading library: \"a.wdx\"");
  EXPECT_EQ(FieldAddedMessage("Size"), " +Field added: \"Size\"");
  EXPECT_EQ(FieldValueMessage(u"Size", u"a.wdx", u"12"), u" >\"Size@a.wdx\": \"12\"");
  EXPECT_EQ(kUnloadedMessage, u"Unloaded librarys.\n");
  EXPECT_EQ(PluginCallMessage(u"a.wdx", u"ContentPluginUnloading"),
            u"Plugin: \"a.wdx\" calls Function: \"ContentPluginUnloading\"");
  EXPECT_EQ(TransformedMessage(u"f", u"g"), u"\nTransformed File: \"f\"\nTransformed Filter: \"g\"");
}

TEST(DebugLog, WritersAppendTheLowByteOrTheBytesAndALineEnd) {
  testing::ResetLibrary();
  const testing::TestScratchDir scratch;
  const fs::path& dir = scratch.path();
  SetLogPath((dir / "siftkit.log").u16string());
  SetLogLevel(2);
  EXPECT_TRUE(LogEnabled(2));
  EXPECT_FALSE(LogEnabled(3));
  LogWide(u"A\u0141\u00e4");
  LogBytes("\xC3\xA4");
  LogWide(kUnloadedMessage);
  std::ostringstream held;
  held << std::ifstream(dir / "siftkit.log", std::ios::binary).rdbuf();
  std::string text = held.str();
  // Text mode may add a CR before each LF.
  std::erase(text, '\r');
  EXPECT_EQ(text, "AA\xE4\n\xC3\xA4\nUnloaded librarys.\n\n");
  // A log that cannot be opened is dropped without a word.
  SetLogPath((dir / "missing" / "siftkit.log").u16string());
  LogWide(u"lost");
  EXPECT_FALSE(fs::exists(dir / "missing"));
  SetLogLevel(0);
}

}  // namespace
}  // namespace siftkit
