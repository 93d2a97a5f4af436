#include "match/chars_equivalent.h"
#include "config/config_state.h"

#include <gtest/gtest.h>

#include <string>

#include "match/match_state.h"
#include "match/pinyin_table.h"
#include "match/term_matcher.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace siftkit {
namespace {

struct EquivalenceCase {
  char16_t term;
  char16_t text;
  int use_pinyin;
  int use_korean;
  bool expected;
};

void PrintTo(const EquivalenceCase& c, std::ostream* os) {
  *os << std::hex << "U+" << int(c.term) << " for U+" << int(c.text) << " pinyin " << c.use_pinyin << " korean "
      << c.use_korean;
}

// A table with a few known entries, everything else 0.
void UseSyntheticTable() {
  PinyinTable& table = Match().pinyin_table;
  table.entries.fill(0);
  table.load_attempted = true;
  table.entries[0] = 3;                                              // U+4E00: "c" only
  table.entries[kPinyinEntries - 1] = 26 | 1 << 5;                   // U+9FA5: "z", "a"
  table.entries[0x5317 - kFirstIdeograph] = 2 | 10 << 5 | 24 << 10;  // U+5317: "b", "j", "x"
  table.entries[1] = 27;                                             // U+4E01: U+007B
}

class CharsEquivalentTest : public ::testing::TestWithParam<EquivalenceCase> {
 protected:
  void SetUp() override {
    testing::ResetLibrary();
    UseSyntheticTable();
  }
};

TEST_P(CharsEquivalentTest, Answers) {
  const EquivalenceCase& c = GetParam();
  ActiveSettings().use_pinyin = c.use_pinyin;
  ActiveSettings().use_korean = c.use_korean;
  EXPECT_EQ(CharsEquivalent(c.term, c.text, testing::Context()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pinyin, CharsEquivalentTest,
                         ::testing::Values(
                             // Each of the three fields, and only them.
                             EquivalenceCase{u'b', 0x5317, 1, 0, 1}, EquivalenceCase{u'j', 0x5317, 1, 0, 1},
                             EquivalenceCase{u'x', 0x5317, 1, 0, 1}, EquivalenceCase{u'a', 0x5317, 1, 0, 0},
                             // Fields 3, 0, 0: the empty fields match nothing, the backtick included.
                             EquivalenceCase{u'c', 0x4E00, 1, 0, 1}, EquivalenceCase{u'`', 0x4E00, 1, 0, 0},
                             EquivalenceCase{u'C', 0x4E00, 1, 0, 0},
                             // The ends of the range use the first and last entry; just outside matches nothing.
                             EquivalenceCase{u'z', 0x9FA5, 1, 0, 1}, EquivalenceCase{u'a', 0x9FA5, 1, 0, 1},
                             EquivalenceCase{u'z', 0x9FA6, 1, 0, 0}, EquivalenceCase{u'c', 0x4DFF, 1, 0, 0},
                             EquivalenceCase{u'c', 0x3400, 1, 0, 0},
                             // Field values past 26 stand for the code units after "z".
                             EquivalenceCase{u'{', 0x4E01, 1, 0, 1},
                             // The extra letters and the ideographic zero.
                             EquivalenceCase{u'y', 0x7AD3, 1, 0, 1}, EquivalenceCase{u'g', 0x7AD3, 1, 0, 1},
                             EquivalenceCase{u's', 0x7AD3, 1, 0, 1}, EquivalenceCase{u'y', 0x7AD5, 1, 0, 1},
                             EquivalenceCase{u's', 0x7AD5, 1, 0, 0}, EquivalenceCase{u'b', 0x7AE1, 1, 0, 1},
                             EquivalenceCase{u'l', 0x3007, 1, 0, 1}, EquivalenceCase{u'o', 0x3007, 1, 0, 0},
                             // Switched off, or only Korean on: no ideograph matches.
                             EquivalenceCase{u'b', 0x5317, 0, 0, 0}, EquivalenceCase{u'b', 0x5317, 0, 1, 0},
                             EquivalenceCase{u'l', 0x3007, 0, 1, 0},
                             // Not symmetric: the ideograph as the term character stands for nothing.
                             EquivalenceCase{0x5317, u'b', 1, 0, 0}));

INSTANTIATE_TEST_SUITE_P(Korean, CharsEquivalentTest,
                         ::testing::Values(
                             // U+D55C: initial HIEUH, vowel A, final NIEUN.
                             EquivalenceCase{0x314E, 0xD55C, 0, 1, 1}, EquivalenceCase{0x1112, 0xD55C, 0, 1, 1},
                             EquivalenceCase{0xD558, 0xD55C, 0, 1, 1}, EquivalenceCase{0x3134, 0xD55C, 0, 1, 0},
                             EquivalenceCase{0x314F, 0xD55C, 0, 1, 0}, EquivalenceCase{0x3131, 0xD55C, 0, 1, 0},
                             // The first and last syllables.
                             EquivalenceCase{0x3131, 0xAC00, 0, 1, 1}, EquivalenceCase{0x314E, 0xD7A3, 0, 1, 1},
                             EquivalenceCase{0xD7A3 - 27, 0xD7A3, 0, 1, 1},
                             // The syllable rule looks at the text side only.
                             EquivalenceCase{0xD55C, 0x314E, 0, 1, 0},
                             // Initials and finals, both directions.
                             EquivalenceCase{0x3131, 0x1100, 0, 1, 1}, EquivalenceCase{0x3131, 0x11A8, 0, 1, 1},
                             EquivalenceCase{0x1100, 0x3131, 0, 1, 1}, EquivalenceCase{0x11A8, 0x3131, 0, 1, 1},
                             EquivalenceCase{0x314E, 0x1112, 0, 1, 1}, EquivalenceCase{0x314E, 0x11C2, 0, 1, 1},
                             EquivalenceCase{0x3133, 0x11AA, 0, 1, 1}, EquivalenceCase{0x3144, 0x11B9, 0, 1, 1},
                             EquivalenceCase{0x3134, 0x1100, 0, 1, 0}, EquivalenceCase{0x1100, 0x11A8, 0, 1, 0},
                             // Vowels: U+1161 + k and U+314F + k for k from 0 to 20.
                             EquivalenceCase{0x3150, 0x1162, 0, 1, 1}, EquivalenceCase{0x1162, 0x3150, 0, 1, 1},
                             EquivalenceCase{0x3163, 0x1175, 0, 1, 1}, EquivalenceCase{0x3164, 0x1176, 0, 1, 0},
                             EquivalenceCase{0x314F, 0x1162, 0, 1, 0},
                             // Off, the rules answer nothing; with Pinyin on they still apply outside the ideographs.
                             EquivalenceCase{0x314E, 0xD55C, 0, 0, 0}, EquivalenceCase{0x314E, 0xD55C, 1, 1, 1}));

// The table as generated from the Unihan readings lies beside the test program.
TEST(PinyinTableFile, GeneratedTableHoldsRealReadings) {
  testing::ResetLibrary();
  ActiveSettings().use_pinyin = 1;
  const std::u16string module = platform::ModulePath();
  std::string bytes;
  ASSERT_TRUE(
      platform::ReadWholeFile(module.substr(0, module.find_last_of(u"\\/") + 1) + u"siftkit.tbl", bytes, 1 << 20));
  EXPECT_EQ(bytes.size(), kPinyinTableBytes);

  struct Reading {
    char16_t ideograph;
    const char* letters;
    const char* not_letters;
  };
  for (const Reading& r :
       {Reading{u'北', "b", "j"}, Reading{u'京', "j", "b"}, Reading{u'中', "z", "b"}, Reading{u'长', "cz", "x"},
        Reading{u'行', "xh", "z"}, Reading{u'重', "zc", "x"}, Reading{u'一', "y", "a"}, Reading{u'龥', "y", "z"}}) {
    for (const char* l = r.letters; *l; ++l)
      EXPECT_TRUE(CharsEquivalent(char16_t(*l), r.ideograph, testing::Context())) << *l;
    for (const char* l = r.not_letters; *l; ++l)
      EXPECT_FALSE(CharsEquivalent(char16_t(*l), r.ideograph, testing::Context())) << *l;
  }
  // The most common reading comes first.
  EXPECT_EQ(Match().pinyin_table.entries[u'行' - kFirstIdeograph] & 0x1F, u'x' - 0x60);
  EXPECT_EQ(Match().pinyin_table.entries[u'长' - kFirstIdeograph] & 0x1F, u'z' - 0x60);
  EXPECT_TRUE(MatchTerm(u"bj", u"\u5317\u4EAC.txt", SearchMode::simple, true, testing::Context()));
}

std::string TableBytes(std::size_t size) {
  std::string bytes(size, '\0');
  bytes[0] = 3;  // U+4E00: "c"
  return bytes;
}

struct LoadCase {
  const char16_t* folder;
  std::size_t size;
  int expected;
};

class PinyinTableLoad : public ::testing::TestWithParam<LoadCase> {
 protected:
  void SetUp() override { testing::ResetLibrary(); }
};

TEST_P(PinyinTableLoad, TakesOnlyAFileOfTheExactSize) {
  const LoadCase& c = GetParam();
  testing::TestScratchDir dir(c.folder);
  ASSERT_TRUE(platform::WriteNewFile(dir.File(u"siftkit.tbl"), TableBytes(c.size)));
  PinyinTable table;
  table.entries.fill(0xFFFF);
  LoadPinyinTable(table, dir.File(u"siftkit.so"));
  EXPECT_TRUE(table.load_attempted);
  EXPECT_EQ(table.entries[0], c.expected ? 3 : 0);
  EXPECT_EQ(table.entries[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Files, PinyinTableLoad,
                         ::testing::Values(LoadCase{u"plain", kPinyinTableBytes, 1},
                                           LoadCase{u"short", kPinyinTableBytes - 1, 0},
                                           LoadCase{u"long", kPinyinTableBytes + 1, 0}, LoadCase{u"empty", 0, 0},
                                           // A folder outside any 8-bit code page.
                                           LoadCase{u"\u8868\u683C \u00FC \U0001F600", kPinyinTableBytes, 1}));

TEST(PinyinTableLoadOnce, LongFolderPath) {
  std::u16string folder;
  for (int i = 0; i < 6; ++i) folder += std::u16string(60, char16_t(u'a' + i)) + platform::PathSeparator();
  folder += u"\u00E9t\u00E9";
  testing::TestScratchDir dir(folder);
  ASSERT_GT(dir.File(u"siftkit.tbl").size(), 300u);
  ASSERT_TRUE(platform::WriteNewFile(dir.File(u"siftkit.tbl"), TableBytes(kPinyinTableBytes)));
  PinyinTable table;
  LoadPinyinTable(table, dir.File(u"siftkit64.dll"));
  EXPECT_EQ(table.entries[0], 3);
}

TEST(PinyinTableLoadOnce, MissingFileIsNotLookedForAgain) {
  testing::ResetLibrary();
  ActiveSettings().use_pinyin = 1;
  testing::TestScratchDir dir(u"later");
  PinyinTable& table = Match().pinyin_table;
  LoadPinyinTable(table, dir.File(u"siftkit.so"));
  EXPECT_FALSE(CharsEquivalent(u'c', 0x4E00, testing::Context()));
  ASSERT_TRUE(platform::WriteNewFile(dir.File(u"siftkit.tbl"), TableBytes(kPinyinTableBytes)));
  EXPECT_FALSE(CharsEquivalent(u'c', 0x4E00, testing::Context()));
  // A library path without any separator names no folder.
  PinyinTable bare;
  bare.entries.fill(1);
  LoadPinyinTable(bare, u"siftkit.so");
  EXPECT_TRUE(bare.load_attempted);
  EXPECT_EQ(bare.entries[0], 0);
}

}  // namespace
}  // namespace siftkit
