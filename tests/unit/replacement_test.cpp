/*
 * Checks the two replacement mechanisms: a table that maps single characters, built from numbered
 * values, and a dictionary that maps whole strings, parsed from UTF-16 file bytes. Each is tested
 * first for what building it yields, then for what applying it does to a text. The apply tests go
 * through the library's active table and dictionary, which is why the fixture resets the library
 * on both sides of a test.
 */
#include <gtest/gtest.h>

#include <map>

#include "config/config_state.h"
#include "config/replacement_tables.h"
#include "match/replacements.h"
#include "test_support.h"

namespace siftkit {
namespace {

// Numbers missing from the map come back as an empty string, which is what ends the list. The
// count test keeps values[n] from inserting them.
CharReplaceTable FromValues(std::map<int, std::u16string> values) {
  return BuildCharReplaceTable([&](int n) { return values.count(n) ? values[n] : std::u16string(); });
}

// Low byte first: U+00E4 becomes E4 00.
std::string Utf16Le(std::u16string_view text, bool bom = true) {
  std::string bytes = bom ? std::string("\xFF\xFE") : std::string();
  for (char16_t c : text) {
    bytes.push_back(char(c & 0xFF));
    bytes.push_back(char(c >> 8));
  }
  return bytes;
}

class ReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetLibrary(); }
  void TearDown() override { testing::ResetLibrary(); }
};

TEST_F(ReplacementTest, CharTableFromReplaceValues) {
  // Five entries result: two from value 1 and one each from 2, 4 and 7. Value 3 names no character
  // before its bar, and value 5 comes too late for its character.
  const CharReplaceTable t = FromValues(
      {{1, u"\u00E4\u00F6|ae"}, {2, u"-|"}, {3, u"|x"}, {4, u"x|a|b"}, {5, u"\u00E4|zz"}, {6, u"nobar"}, {7, u"y|1"}});
  EXPECT_EQ(*t.Find(u'\u00E4'), u"ae");  // the first definition wins
  EXPECT_EQ(*t.Find(u'\u00F6'), u"ae");
  EXPECT_EQ(*t.Find(u'-'), u"");
  EXPECT_EQ(*t.Find(u'x'), u"a|b");
  EXPECT_EQ(*t.Find(u'y'), u"1");  // a value without a bar does not end the list
  EXPECT_EQ(t.Find(u'|'), nullptr);
  EXPECT_EQ(t.entries.size(), 5u);
}

TEST_F(ReplacementTest, CharTableStopsAtTheFirstEmptyValue) {
  EXPECT_TRUE(FromValues({{2, u"a|b"}}).empty());
  EXPECT_EQ(FromValues({{1, u"a|b"}, {3, u"c|d"}}).entries.size(), 1u);
}

TEST_F(ReplacementTest, ApplyCharTable) {
  // Replacements are not scanned again: the ae put in for U+00E4 stays ae, although a and e have
  // entries of their own.
  ActiveCharReplaceTable() = FromValues({{1, u"\u00E4|ae"}, {2, u"a|X"}, {3, u"e|Y"}, {4, u"-|"}});
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"b\u00E4r", u"baer"}, {u"a--b", u"Xb"}, {u"--", u""}, {u"plain", u"plXin"}, {u"", u""}};
  for (Case& c : cases) {
    ApplyCharReplaceTable(c.in, ActiveCharReplaceTable());
    EXPECT_EQ(c.in, c.out);
  }
}

TEST_F(ReplacementTest, DictionaryFile) {
  // Lines without a tab, key or value are dropped, and a lone \r ends a line too.
  const Dictionary d = ParseDictionary(Utf16Le(u"ab\tX\r\n\r\nabc\tY\na\tb\tc\n\tlead\ntrail\t\nnotab\nab\tZ\rk\t v "));
  EXPECT_EQ(d.entries.at(u"ab"), u"Z");  // a later line wins
  EXPECT_EQ(d.entries.at(u"abc"), u"Y");
  EXPECT_EQ(d.entries.at(u"a"), u"b\tc");
  EXPECT_EQ(d.entries.at(u"k"), u" v ");  // nothing is trimmed
  EXPECT_EQ(d.entries.size(), 4u);
  EXPECT_EQ(d.max_key_length, 3u);
}

TEST_F(ReplacementTest, DictionaryFileEdges) {
  EXPECT_EQ(ParseDictionary("").max_key_length, 0u);
  EXPECT_EQ(ParseDictionary("\xFF").max_key_length, 0u);
  // Text ends at the first code unit 0; a last odd byte is ignored.
  std::string bytes = Utf16Le(u"abcdefg\tx");
  // Two bytes of mark plus three units of two bytes lead to the d.
  bytes[2 + 2 * 3] = 0;  // "abc" then a 0 unit
  bytes[2 + 2 * 3 + 1] = 0;
  EXPECT_TRUE(ParseDictionary(bytes).entries.empty());
  const Dictionary odd = ParseDictionary(Utf16Le(u"ab\tcd") + "Q");
  EXPECT_EQ(odd.entries.at(u"ab"), u"cd");
  // Without the byte order mark the first character is lost.
  const Dictionary no_bom = ParseDictionary(Utf16Le(u"xab\tc", false));
  EXPECT_EQ(no_bom.entries.count(u"ab"), 1u);
  EXPECT_EQ(no_bom.entries.count(u"xab"), 0u);
  EXPECT_EQ(ParseDictionary(Utf16Le(u"k3x\tv\nlongest\tv")).max_key_length, 7u);
}

TEST_F(ReplacementTest, ApplyDictionary) {
  Dictionary& d = ActiveDictionary();
  // The longest key wins, so abcd becomes Yd and not Xcd. Output is not looked up again, or a
  // would grow without end.
  d = ParseDictionary(Utf16Le(u"ab\tX\nabc\tY\nAB\tQ\na\taa"));
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"abcd", u"Yd"}, {u"abd", u"Xd"}, {u"a", u"aa"}, {u"ba", u"baa"},
               {u"", u""},       {u"AB", u"Q"},   {u"Ab", u"Ab"}};
  for (const Case& c : cases)
    EXPECT_EQ(ApplyDictionary(c.in, ActiveDictionary()), c.out) << ::testing::PrintToString(c.in);
}

}  // namespace
}  // namespace siftkit
