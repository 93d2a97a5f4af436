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
  EXPECT_EQ(PluginErrorMessage(u"a.wdx", u"ContentGetValueW"),
            u"Error in Plugin: \"a.wdx\" calling \"ContentGetValueW\"");
  EXPECT_EQ(LoadingLibraryMessage(u"a.wdx"), u"\nLoading library: \"a.wdx\"");
  EXPECT_EQ(FieldAddedMessage("Size"), " +Field added: \"Size\"");
  EXPECT_EQ(FieldValueMessage(u"Size", u"a.wdx", u"12"), u" >\"Size@a.wdx\": \"12\"");
  EXPECT_EQ(kUnloadedMessage, u"Unloaded librarys.\n");
  EXPECT_EQ(PluginCallMessage(u"a.wdx", u"ContentPluginUnloading"),
            u"Plugin: \"a.wdx\" calls Function: \"ContentPluginUnloading\"");
  EXPECT_EQ(TransformedMessage(u"f", u"g"), u"\nTransformed File: \"f\"\nTransformed Filter: \"g\"");
}

// A name or filter holding a line feed would write a line of its own into
// the log (a forged record); an ESC reaches whoever views the log in a
// terminal. Each unit is written as its low byte, so U+011B (low byte ESC)
// and U+010A (low byte LF) count as control characters too; everything else
// keeps its byte.
TEST(DebugLog, ControlCharactersOfTextsAppearAsQuestionMarks) {
  struct Case {
    std::u16string name;
    std::u16string logged;
  } cases[] = {
      {u"a\nEntry: \"forged\"", u"a?Entry: \"forged\""},
      {u"cr\rlf", u"cr?lf"},
      {u"esc\x1b[2J", u"esc?[2J"},
      {u"del\x7f", u"del?"},
      {u"tab\tnul", u"tab?nul"},
      {u"\u011b\u010a", u"??"},
      {u"\u00e9\u0141 ok", u"\u00e9\u0141 ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryMessage(c.name, c.name, c.name),
              u"\nEntry: \"" + c.logged + u"\"\nFilename: \"" + c.logged + u"\"\nFilter: \"" + c.logged + u"\"");
    EXPECT_EQ(TransformedMessage(c.name, c.name),
              u"\nTransformed File: \"" + c.logged + u"\"\nTransformed Filter: \"" + c.logged + u"\"");
    EXPECT_EQ(FieldValueMessage(c.name, c.name, c.name),
              u" >\"" + c.logged + u"@" + c.logged + u"\": \"" + c.logged + u"\"");
    EXPECT_EQ(LoadingLibraryMessage(c.name), u"\nLoading library: \"" + c.logged + u"\"");
  }
  EXPECT_EQ(FieldAddedMessage("a\nb\x1b\x7f\xC3\xA4"), " +Field added: \"a?b??\xC3\xA4\"");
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
