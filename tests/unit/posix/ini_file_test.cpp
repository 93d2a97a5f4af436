// The POSIX INI layer: a write changes one key's value and nothing else, and
// replaces the file as a whole.
#include "platform/posix/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "scratch_dir.h"

namespace siftkit::platform {
namespace {

namespace fs = std::filesystem;

TEST(IniFile, UnrelatedLinesSurviveAWriteByteForByte) {
  const std::string before =
      "\xEF\xBB\xBF; my settings\r\n"
      "\r\n"
      "[General]\r\n"
      "  Negate_Char =  !   ; trailing words\r\n"
      "unknown_key=kept\r\n"
      "no equals sign here\r\n"
      "\r\n"
      "[presets]\r\n"
      "a=ab\r\n";
  struct Case {
    std::u16string section, key, value;
    std::string after;
  } cases[] = {
      // The value after "=" is replaced; the key keeps its spelling.
      {u"general", u"negate_char", u"#",
       "\xEF\xBB\xBF; my settings\r\n\r\n[General]\r\n  Negate_Char =#\r\nunknown_key=kept\r\nno equals sign "
       "here\r\n\r\n[presets]\r\na=ab\r\n"},
      // A new key goes after the section's last line, before the blank line.
      {u"GENERAL", u"or_separator_char", u"|",
       "\xEF\xBB\xBF; my settings\r\n\r\n[General]\r\n  Negate_Char =  !   ; trailing words\r\nunknown_key=kept\r\nno "
       "equals sign here\r\nor_separator_char=|\r\n\r\n[presets]\r\na=ab\r\n"},
      // A new section goes at the end, with the file's line ends.
      {u"gui", u"override_search", u"1", before + "[gui]\r\noverride_search=1\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ini::SetValue(before, c.section, c.key, c.value), c.after);
}

// Found by fuzzing: after a last line ending in a lone CR the new key joined
// the section header's line and was never found again.
TEST(IniFile, AKeyAddedAtTheEndStartsALineOfItsOwn) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {"[p]", "[p]\na=1\n"},
      {"[p]\r", "[p]\r\na=1\n"},
      {"[p]\rb]\r", "[p]\rb]\r\na=1\n"},
      {"[p]\r\nb=2", "[p]\r\nb=2\r\na=1\r\n"},
  };
  for (const Case& c : cases) {
    const std::string after = ini::SetValue(c.before, u"p", u"a", u"1");
    EXPECT_EQ(after, c.after);
    std::u16string value;
    EXPECT_TRUE(ini::FindValue(after, u"p", u"a", value) && value == u"1") << c.before;
  }
}

TEST(IniFile, ReadsUtf8WithOrWithoutByteOrderMark) {
  std::u16string value;
  ASSERT_TRUE(ini::FindValue("\xEF\xBB\xBF[p]\na=\xC3\xA4\xE4\xB8\xAD\n", u"p", u"a", value));
  EXPECT_EQ(value, u"\u00e4\u4e2d");
  ASSERT_TRUE(ini::FindValue("[p]\na=x", u"p", u"a", value));
  EXPECT_EQ(value, u"x");
  // A comment line is no key, even one that looks like a key.
  EXPECT_FALSE(ini::FindValue("[p]\n;a=x\n", u"p", u"a", value));
  // Keys of a second section of the same name are still found.
  ASSERT_TRUE(ini::FindValue("[p]\nb=1\n[q]\na=2\n[P]\na=3\n", u"p", u"a", value));
  EXPECT_EQ(value, u"3");
}

TEST(IniFile, AWriteReplacesTheFileInsteadOfRewritingIt) {
  const testing::TestScratchDir scratch;
  const fs::path& dir = scratch.path();
  const fs::path file = dir / "siftkit.ini", link = dir / "old.ini";
  std::ofstream(file, std::ios::binary) << "[general]\nnegate_char=!\n";
  fs::create_hard_link(file, link);

  ASSERT_TRUE(ProfileWriteString(u"general", u"negate_char", u"#", file.u16string()));

  // The name now holds the new text while the old file (still reachable
  // through the second link) was never touched: a crash in the middle of the
  // write leaves the old text in place.
  auto read = [](const fs::path& p) {
    std::ostringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    return s.str();
  };
  EXPECT_EQ(read(file), "[general]\nnegate_char=#\n");
  EXPECT_EQ(read(link), "[general]\nnegate_char=!\n");
  // No temporary file is left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST(IniFile, AFailedWriteLeavesNothingBehind) {
  const testing::TestScratchDir scratch;
  const fs::path dir = scratch.path() / "missing";
  EXPECT_FALSE(ProfileWriteString(u"general", u"a", u"1", (dir / "siftkit.ini").u16string()));
  EXPECT_FALSE(fs::exists(dir));
}

// Opening a named pipe for reading waits until some process opens it for
// writing: a pipe in place of siftkit.ini once hung the host's file manager.
// Read as no file; not replaced by a write either.
TEST(IniFile, ANamedPipeReadsAsEmptyAndIsLeftInPlace) {
  const testing::TestScratchDir scratch;
  const fs::path& dir = scratch.path();
  const fs::path pipe = dir / "siftkit.ini";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile(pipe.u16string(), bytes, 1 << 20));
  EXPECT_EQ(ProfileReadString(u"general", u"negate_char", u"ERROR", pipe.u16string()), u"ERROR");
  EXPECT_EQ(ProfileReadInt(u"gui", u"override_search", -1, pipe.u16string()), -1);
  EXPECT_FALSE(ProfileWriteString(u"general", u"negate_char", u"!", pipe.u16string()));
  EXPECT_TRUE(fs::is_fifo(pipe));
}

// A file larger than the layer reads counts as empty for reading; a write
// that took it for empty would replace everything it holds with one key.
TEST(IniFile, AFileTooLargeToReadIsNotReplacedByAWrite) {
  const testing::TestScratchDir scratch;
  const fs::path& dir = scratch.path();
  const fs::path file = dir / "siftkit.ini";
  std::ofstream(file, std::ios::binary) << "[general]\nnegate_char=#\n";
  const std::uintmax_t huge = (64u << 20) + 1;
  fs::resize_file(file, huge);
  EXPECT_EQ(ProfileReadString(u"general", u"negate_char", u"ERROR", file.u16string()), u"ERROR");
  EXPECT_FALSE(ProfileWriteString(u"general", u"negate_char", u"!", file.u16string()));
  EXPECT_EQ(fs::file_size(file), huge);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace siftkit::platform
