/*
 * Checks how the bytes of a description file become UTF-16 text, how names are picked from lines
 * that contain a filter, and how the lookup by directory remembers what it read. The first tests
 * pass bytes or text straight in; the fixture writes real descript.ion files and queries them.
 * Settings and the replacement table are shared state, so tests that depend on them reset the
 * library first.
 */
#include "match/description_search.h"
#include "config/config_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/replacement_tables.h"
#include "config/settings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace siftkit {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(DecodeDescriptionFile, ByTheFirstBytes) {
  struct Case {
    // The s suffix keeps zero bytes inside a literal. The literals are split after the mark
    // because a hex escape takes in every hex digit that follows, so \xBF and a letter a would run
    // together.
    std::string bytes;
    // Empty for malformed bytes as well as for no bytes. After FF FE, the bytes 3D D8 00 DE form
    // the units D83D and DE00, which make U+1F600.
    std::u16string text;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "a\xC3\xA4"s,
       u"a\u00E4"},
      {"\xEF\xBB\xBF"
       "a\xC3"s,
       u""},  // cut off: nothing
      {"\xEF\xBB\xBF"
       "\xF0\x9F\x98\x80"s,
       u"\U0001F600"},  // a surrogate pair
      {"\xFF\xFE"
       "a\0b\0"s,
       u"ab"},
      {"\xFF\xFE"
       "a\0b"s,
       u""},  // odd length
      {"\xFE\xFF"
       "\0a\0b"s,
       u"ab"},
      {"\xFF\xFE"
       "\x00\xDC"s,
       u""},  // lone low surrogate
      {"\xFF\xFE"
       "\x00\xD8"s,
       u""},  // high surrogate at the end
      {"\xFF\xFE"
       "\x00\xD8"
       "a\0"s,
       u""},  // high surrogate not followed by a low one
      {"\xFF\xFE"
       "\x3D\xD8\x00\xDE"s,
       u"\U0001F600"},
      {"plain"s, u"plain"},
      {""s, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeDescriptionFile(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
}

std::unordered_set<std::u16string> Collect(std::u16string_view text, std::u16string filter) {
  DescriptionCacheEntry entry{std::move(filter), {}, true};
  CollectDescribedNames(text, entry, testing::Context());
  return entry.names;
}

TEST(CollectDescribedNames, LinesAndNames) {
  testing::ResetLibrary();
  using Set = std::unordered_set<std::u16string>;
  EXPECT_EQ(Collect(u"\"My File.txt\" Holiday photos\nreadme.txt Read this first\n", u"holiday"), Set{u"my file.txt"});
  // The filter is looked for in the whole line, so finding it in the name alone is enough.
  EXPECT_EQ(Collect(u"readme.txt Read this first\n", u"readme"), Set{u"readme.txt"});
  // A line that starts with a space or tab yields no name, though it contains the filter.
  EXPECT_EQ(Collect(u" x.txt holiday\n\tY.txt holiday\n", u"holiday"), Set{});
  EXPECT_EQ(Collect(u"\"open quote holiday", u"holiday"), Set{u"open quote holiday"});
  // Carriage returns stay part of a line, so a name alone on its line keeps it.
  EXPECT_EQ(Collect(u"a.txt\r\nb.txt holiday\r\n", u"a.txt"), Set{u"a.txt\r"});
  // The second a.txt line lacks the filter but does not take the name back. A tab ends a name just
  // as a space does.
  EXPECT_EQ(Collect(u"a.txt holiday\na.txt other\nb.txt\tholiday", u"holiday"), (Set{u"a.txt", u"b.txt"}));
  EXPECT_EQ(Collect(u"last holiday", u"holiday"), Set{u"last"});
}

TEST(CollectDescribedNames, CaseAndCharacterTable) {
  testing::ResetLibrary();
  ActiveSettings().case_sensitive = 1;
  EXPECT_TRUE(Collect(u"A.txt Holiday\n", u"holiday").empty());
  ActiveSettings().case_sensitive = 0;
  ActiveCharReplaceTable() =
      BuildCharReplaceTable([](int n) { return n == 1 ? std::u16string(u"\u00E4|ae") : std::u16string(); });
  EXPECT_EQ(Collect(u"B\u00E4r.txt sch\u00E4r\n", u"schaer"), std::unordered_set<std::u16string>{u"baer.txt"});
  testing::ResetLibrary();
}

class MatchDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetLibrary(); }
  void Write(const fs::path& p, const std::string& bytes) {
    // Binary mode keeps line ends as given, and the temporary stream closes with its statement, so
    // the file is complete before the next lookup.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::u16string Dir(const char* sub) const { return (dir_ / sub).u16string(); }
  const testing::TestScratchDir scratch_;
  // Initialised from scratch_, which therefore has to be declared first.
  const fs::path dir_ = scratch_.path();
};

TEST_F(MatchDescriptionTest, ReadsOncePerDirectoryAndFilter) {
  Write(dir_ / "a" / "descript.ion", "x.txt holiday\ny.txt work\n");
  Write(dir_ / "b" / "descript.ion", "y.txt holiday\n");
  EXPECT_TRUE(MatchDescription(u"holiday", u"x.txt", Dir("a"), testing::Context()));
  EXPECT_FALSE(MatchDescription(u"holiday", u"y.txt", Dir("a"), testing::Context()));
  EXPECT_TRUE(MatchDescription(u"holiday", u"y.txt", Dir("b"), testing::Context()));
  // Changes go unnoticed while the filter stays; both directories keep their entries.
  Write(dir_ / "a" / "descript.ion", "y.txt holiday\n");
  Write(dir_ / "b" / "descript.ion", "x.txt holiday\n");
  EXPECT_TRUE(MatchDescription(u"holiday", u"x.txt", Dir("a"), testing::Context()));
  EXPECT_TRUE(MatchDescription(u"holiday", u"y.txt", Dir("b"), testing::Context()));
  // A new filter reads the file again.
  EXPECT_TRUE(MatchDescription(u"holi", u"y.txt", Dir("a"), testing::Context()));
  EXPECT_FALSE(MatchDescription(u"HOLI", u"x.txt", Dir("a"), testing::Context()));
}

TEST_F(MatchDescriptionTest, MissingFileIsRememberedForTheFilter) {
  EXPECT_FALSE(MatchDescription(u"holiday", u"x.txt", Dir("c"), testing::Context()));
  Write(dir_ / "c" / "descript.ion", "x.txt holiday\n");
  // The file exists by now, but the earlier miss still answers for this filter; only the changed
  // filter below looks again.
  EXPECT_FALSE(MatchDescription(u"holiday", u"x.txt", Dir("c"), testing::Context()));
  EXPECT_TRUE(MatchDescription(u"holida", u"x.txt", Dir("c"), testing::Context()));
}

TEST_F(MatchDescriptionTest, ADirectoryNamedLikeTheFileMatchesNothing) {
  fs::create_directories(dir_ / "d" / "descript.ion");
  EXPECT_FALSE(MatchDescription(u"x", u"x", Dir("d"), testing::Context()));
}

}  // namespace
}  // namespace siftkit
