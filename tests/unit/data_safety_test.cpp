// What the library writes into siftkit.ini (the write-back of missing keys, a
// saved preset) leaves every other section, key and comment in place: on
// POSIX byte for byte, the new lines only added; with the Windows profile
// functions, which lay the file out anew, every other key with its value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "config/config_state.h"
#include "config/settings_file.h"
#include "platform/platform.h"
#include "plugin/match_file.h"
#include "plugin/settings_load.h"
#include "scratch_dir.h"
#include "support/target_system.h"
#include "test_support.h"

namespace siftkit {
namespace {

namespace fs = std::filesystem;

// Every key the library reads, present, so a load writes back nothing but what
// a case leaves out; and keys of the user's own around them.
const char kBefore[] =
    "; my own notes\n"
    "[general]\n"
    "simple_search_activate_char=\n"
    "regex_search_activate_char=?\n"
    "leven_search_activate_char=<\n"
    "srch_activate_char=*\n"
    "preset_activate_char=>\n"
    "simple_search_match_beginning_activate_char=^\n"
    "srch_description_activate_char=:\n"
    "and_separator_char=\" \"\n"
    "or_separator_char=|\n"
    "wdx_separator_char=/\n"
    "negate_char=!\n"
    "case_sensitive=0\n"
    "allow_empty_result=1\n"
    "filter_files_and_folders=3\n"
    "match_beginning=0\n"
    "use_pinyin=0\n"
    "use_korean=0\n"
    "unknown_key = kept as it is \n"
    "\n"
    "[mine]\n"
    "; a comment inside a section\n"
    "x=1\n"
    "[presets]\n"
    "a=ab\n"
    "[wdx]\n"
    "debug_output=0\n"
    "wdx_cache=1000\n"
    "wdx_text_plugin1=C:\\plugins\\a.wdx\n"
    "[gui]\n"
    "invert_result=0\n";

struct Key {
  std::u16string section, key;
};
const Key kUserKeys[] = {
    {u"general", u"negate_char"},
    {u"general", u"unknown_key"},
    {u"general", u"case_sensitive"},
    {u"mine", u"x"},
    {u"presets", u"a"},
    {u"wdx", u"wdx_text_plugin1"},
    {u"wdx", u"debug_output"},
    {u"gui", u"invert_result"},
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of after that are not the lines of before, kept in their order;
// nullopt when before's lines are not all there, in order, byte for byte.
std::optional<std::vector<std::string>> AddedLines(const std::string& before, const std::string& after) {
  const std::vector<std::string> old_lines = LinesOf(before), new_lines = LinesOf(after);
  std::vector<std::string> added;
  std::size_t next = 0;
  for (const std::string& line : new_lines) {
    if (next < old_lines.size() && line == old_lines[next])
      ++next;
    else
      added.push_back(line);
  }
  if (next != old_lines.size()) return std::nullopt;
  return added;
}

class DataSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetLibrary();
    SettingsFile().location.settings_path = file_;
    std::ofstream(fs::path(file_), std::ios::binary) << kBefore;
    for (const Key& k : kUserKeys) values_.push_back(Read(k));
  }
  void TearDown() override { testing::ResetLibrary(); }

  std::u16string Read(const Key& k) const { return platform::ProfileReadString(k.section, k.key, u"(none)", file_); }

  // Every key of the user's reads as it did; on POSIX the file is the old
  // one with exactly these lines added.
  void ExpectKeptWith(const std::vector<std::string>& added) {
    for (std::size_t i = 0; i < std::size(kUserKeys); ++i)
      EXPECT_EQ(Read(kUserKeys[i]), values_[i]) << platform::Utf16ToUtf8(kUserKeys[i].key);
    if (testing::kIsWindows) return;
    std::string after;
    platform::ReadWholeFile(file_, after, 1 << 20);
    const auto lines = AddedLines(kBefore, after);
    ASSERT_TRUE(lines.has_value()) << after;
    EXPECT_EQ(*lines, added) << after;
  }

  testing::TestScratchDir dir_{u"safety"};
  std::u16string file_ = dir_.File(u"siftkit.ini");
  std::vector<std::u16string> values_;
};

TEST_F(DataSafetyTest, AWriteBackOfMissingKeysOnlyAddsThem) {
  LoadSettings(SettingsLoad::reload);
  ExpectKeptWith({"override_search=1"});
  EXPECT_EQ(platform::ProfileReadString(u"gui", u"override_search", u"", file_), u"1");
}

TEST_F(DataSafetyTest, ARejectedKeyIsTheOnlyLineThatChanges) {
  platform::ProfileWriteString(u"general", u"or_separator_char", u"||", file_);
  LoadSettings(SettingsLoad::reload);
  EXPECT_EQ(platform::ProfileReadString(u"general", u"or_separator_char", u"", file_), u"|");
  for (std::size_t i = 0; i < std::size(kUserKeys); ++i) EXPECT_EQ(Read(kUserKeys[i]), values_[i]);
}

TEST_F(DataSafetyTest, SavingAPresetOnlyAddsItsKey) {
  LoadSettings(SettingsLoad::reload);
  EXPECT_EQ(MatchFile(u"rep>b", u"/a/report.txt"), 1);
  EXPECT_EQ(platform::ProfileReadString(u"presets", u"b", u"", file_), u"rep");
  ExpectKeptWith({"b=rep", "override_search=1"});
  // Saving it anew under the same name changes that one value.
  EXPECT_EQ(MatchFile(u"txt>b", u"/a/report.txt"), 1);
  EXPECT_EQ(platform::ProfileReadString(u"presets", u"b", u"", file_), u"txt");
  ExpectKeptWith({"b=txt", "override_search=1"});
}

}  // namespace
}  // namespace siftkit
