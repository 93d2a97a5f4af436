// The settings-file functions, run alike against the Windows profile
// functions (under Wine) and the POSIX INI layer: both must give the same
// answers for the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "scratch_dir.h"

namespace siftkit::platform {
namespace {

namespace fs = std::filesystem;

// Writes small INI files byte for byte and checks what the platform layer's profile functions read
// from them, then drives the write function and inspects the result through the read function and,
// in places, as raw bytes. Prepared texts go in through Lay, whose returned path the test passes
// on; tests of file creation name a path that does not exist yet. The fixture owns its scratch
// directory, and dir_ is initialised from scratch_, so scratch_ must stay declared first.
class ProfileTest : public ::testing::Test {
 protected:
  // A file of its own for every text: the Windows functions cache a file
  // they have read.
  std::u16string Lay(const std::string& content) {
    // The counter is raised before use, so names run 1.ini, 2.ini and so on, clear of named files
    // such as new.ini.
    const fs::path p = dir_ / (std::to_string(++count_) + ".ini");
    // Binary mode keeps \r\n as written, where text mode on Windows would expand it to \r\r\n. The
    // temporary stream closes at the end of the statement, so the content is written before the
    // path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p.u16string();
  }

  std::string Bytes(const std::u16string& path) {
    std::string bytes;
    ReadWholeFile(path, bytes, 1 << 20);
    return bytes;
  }

  const testing::TestScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
  int count_ = 0;
};

TEST_F(ProfileTest, IntegerReadTakesTheLeadingNumber) {
  // The loop passes -1 as fallback, so 0 for abc means a value was there but held no number.
  // Reading stops at the first unit that does not fit: 0x1g gives 1, and 0X1f gives the 0 before
  // the X. 4294967297 is 2^32 + 1 and wraps to 1. The \x01 literal is split because the 5 would
  // otherwise join the hex escape.
  struct Case {
    const char* value;
    std::int32_t expected;
  } cases[] = {
      {"12", 12},
      {"  12  ", 12},
      {"+7", 7},
      {"-5", -5},
      {"-1", -1},
      {"abc", 0},
      {"12abc", 12},
      {"\"34\"", 34},
      {"\" 34\"", 34},
      {"- 5", 0},
      {"007", 7},
      {"08", 8},
      {"1 2", 1},
      {"+-3", 0},
      {"\x01"
       "5",
       5},
      // One pair of quotes, double or single, goes before the number is read.
      {"'7'", 7},
      {"\"-1\"", -1},
      {"'-1'", -1},
      {"\"7", 0},
      {"\"\"", -1},
      // The prefixes 0x, 0o and 0b (lower case only) choose the base.
      {"0x10", 16},
      {"-0x10", -16},
      {"0x1g", 1},
      {"0x1G", 1},
      {"0xFf", 255},
      {"0X1f", 0},
      {"0x", 0},
      {"0b101", 5},
      {"0B11", 0},
      {"0b", 0},
      {"0o17", 15},
      {"0O7", 0},
      {"0o19", 1},
      // 32 bits, wrapping.
      {"4294967297", 1},
      {"0xffffffff", -1},
      {"2147483648", -2147483647 - 1},
      // Only the first 29 code units are read.
      {"00000000000000000000000000000012", 0},
      {"0000000000000000000000000012", 12},
  };
  for (const Case& c : cases) {
    const std::u16string path = Lay(std::string("[general]\r\nkey=") + c.value + "\r\n");
    EXPECT_EQ(ProfileReadInt(u"general", u"key", -1, path), c.expected) << "value " << c.value;
  }
}

TEST_F(ProfileTest, IntegerReadOfAMissingOrEmptyValueGivesTheFallback) {
  // A blank value counts as no value, unlike abc, which reads as 0. The last three reads miss the
  // key, the section and the file in turn.
  const std::u16string path = Lay("[general]\r\nempty=\r\nblank=   \r\n");
  EXPECT_EQ(ProfileReadInt(u"general", u"empty", -1, path), -1);
  EXPECT_EQ(ProfileReadInt(u"general", u"blank", -1, path), -1);
  EXPECT_EQ(ProfileReadInt(u"general", u"absent", 42, path), 42);
  EXPECT_EQ(ProfileReadInt(u"other", u"empty", 42, path), 42);
  EXPECT_EQ(ProfileReadInt(u"general", u"key", 42, (dir_ / "none.ini").u16string()), 42);
}

TEST_F(ProfileTest, StringReadTrimsAndRemovesOnePairOfQuotes) {
  // Trimming comes before the quotes go, so a quoted space survives. Just the outer pair is
  // removed, and both ends must carry the same quote.
  struct Case {
    const char* value;
    std::u16string expected;
  } cases[] = {
      {"  a b  ", u"a b"},
      {"\"x\"", u"x"},
      {"\" \"", u" "},
      {"\"x", u"\"x"},
      {"x\"", u"x\""},
      {"\"\"", u""},
      {"\"a\"b\"", u"a\"b"},
      {"\"\"x\"\"", u"\"x\""},
      {"'x'", u"x"},
      {"'x\"", u"'x\""},
      {"\t\tv\t", u"v"},
      {"a=b", u"a=b"},
      {"; not a comment", u"; not a comment"},
  };
  for (const Case& c : cases) {
    const std::u16string path = Lay(std::string("[general]\r\nkey=") + c.value + "\r\n");
    EXPECT_EQ(ProfileReadString(u"general", u"key", u"ERROR", path), c.expected) << "value " << c.value;
  }
}

TEST_F(ProfileTest, NamesMatchWithoutRegardToCase) {
  // key stands only under [gui], so asking [general] for it must give the fallback and not run on
  // into the next section.
  const std::u16string path = Lay("; comment\r\n[GeNeRaL]\r\n  Negate_Char  =  !  \r\n[gui]\r\nkey=g\r\n");
  EXPECT_EQ(ProfileReadString(u"general", u"negate_char", u"ERROR", path), u"!");
  EXPECT_EQ(ProfileReadString(u"GENERAL", u"NEGATE_CHAR", u"ERROR", path), u"!");
  EXPECT_EQ(ProfileReadString(u"general", u"key", u"ERROR", path), u"ERROR");
  EXPECT_EQ(ProfileReadString(u"gui", u"key", u"ERROR", path), u"g");
}

TEST_F(ProfileTest, StringReadDeliversAtMost32767Units) {
  const std::u16string path = Lay("[p]\r\nk=" + std::string(40000, 'x') + "\r\n");
  EXPECT_EQ(ProfileReadString(u"p", u"k", u"", path), std::u16string(32767, u'x'));
}

TEST_F(ProfileTest, WriteCreatesFileSectionAndKeyAndReplacesAValue) {
  const std::u16string path = (dir_ / "new.ini").u16string();
  ASSERT_TRUE(ProfileWriteString(u"general", u"a", u"1", path));
  ASSERT_TRUE(ProfileWriteString(u"general", u"b", u"\" \"", path));
  ASSERT_TRUE(ProfileWriteString(u"presets", u"x", u"ab cd", path));
  ASSERT_TRUE(ProfileWriteString(u"GENERAL", u"A", u"2", path));
  EXPECT_EQ(ProfileReadString(u"general", u"a", u"", path), u"2");
  EXPECT_EQ(ProfileReadString(u"general", u"b", u"", path), u" ");
  EXPECT_EQ(ProfileReadString(u"presets", u"x", u"", path), u"ab cd");
  // b was added to [general], not after [presets].
  const std::string bytes = Bytes(path);
  EXPECT_LT(bytes.find("b="), bytes.find("[presets]")) << bytes;
}

TEST_F(ProfileTest, WriteToTheNineByteFileStartsAKeyLineOfItsOwn) {
  // No line break follows the header, so a key appended directly would end up on the header's own
  // line.
  const std::u16string path = Lay("[general]");
  ASSERT_TRUE(ProfileWriteString(u"general", u"negate_char", u"!", path));
  EXPECT_EQ(ProfileReadString(u"general", u"negate_char", u"", path), u"!");
  // rfind from position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(Bytes(path).rfind("[general]", 0), 0u);
}

TEST_F(ProfileTest, NonAsciiValuesRoundTrip) {
  const std::u16string path = (dir_ / "wide.ini").u16string();
  ASSERT_TRUE(ProfileWriteString(u"presets", u"a", u"\u00e4b", path));
  EXPECT_EQ(ProfileReadString(u"presets", u"a", u"", path), u"\u00e4b");
}

}  // namespace
}  // namespace siftkit::platform
