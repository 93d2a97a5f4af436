/*
 * Parses detect strings into expressions and evaluates them against entries described by name,
 * size, directory flag and the start of their content. The content is handed over through a
 * callback, which lets the tests count how often it is fetched. A string that cannot be parsed
 * leaves a null root, and such an expression holds for the entry it is asked about.
 */
#include "content/detect_string.h"

#include <gtest/gtest.h>

#include <string>

namespace siftkit {
namespace {

struct Subject {
  std::u16string name;
  std::uint64_t size;
  std::string start;
  bool directory;
};

Subject Entry(std::u16string name, std::uint64_t size = 0, std::string start = {}, bool directory = false) {
  return {std::move(name), size, std::move(start), directory};
}

// The strings the real plug-ins offer, and the rest of the language.
TEST(DetectString, DecidesWhichEntriesThePlugInIsAskedAbout) {
  // & binds tighter than |: for a.deb of size 1, the unbracketed DEB, UDEB and SIZE>100 case is
  // true | (false & false), so it holds. With the brackets it is (true | false) & false, so it
  // does not.
  struct Case {
    const char* expression;
    Subject subject;
    bool holds;
  };
  // The explicit length of 12 is needed because the text would otherwise end at the first zero
  // byte.
  const std::string riff = std::string("RIFF\x10\0\0\0WAVE", 12);
  const Case cases[] = {
      {R"(EXT="DEB")", Entry(u"a.deb"), true},
      {R"(EXT="DEB")", Entry(u"A.DEB"), true},
      {R"(EXT="DEB")", Entry(u"a.deb.txt"), false},
      {R"(EXT="DEB")", Entry(u"deb"), false},
      {R"(EXT="DEB")", Entry(u"folder.deb", 0, "", true), true},
      {R"((EXT="MP3") | (EXT="WAV") | (EXT="OPUS"))", Entry(u"x.wav"), true},
      {R"((EXT="MP3") | (EXT="WAV") | (EXT="OPUS"))", Entry(u"x.deb"), false},
      {R"(EXT="TXT" & SIZE<10)", Entry(u"a.txt", 9), true},
      {R"(EXT="TXT" & SIZE<10)", Entry(u"a.txt", 10), false},
      {R"(SIZE>=10 & SIZE<=10)", Entry(u"a", 10), true},
      {R"(!(EXT="TXT"))", Entry(u"a.txt"), false},
      {R"(!EXT="TXT")", Entry(u"a.bin"), true},
      {R"(EXT!="TXT")", Entry(u"a.bin"), true},
      {R"(FIND("WAVE"))", Entry(u"x", 12, riff), true},
      {R"(FIND("wave"))", Entry(u"x", 12, riff), false},
      {R"(FINDI("wave"))", Entry(u"x", 12, riff), true},
      {R"([0]=82 & [3]=70)", Entry(u"x", 12, riff), true},
      {R"([0]=82)", Entry(u"x", 0, ""), false},
      // A folder has no content to look into.
      {R"(FIND("RIFF"))", Entry(u"x", 12, riff, true), false},
      {R"(FORCE | EXT="X")", Entry(u"a"), true},
      {R"(MULTIMEDIA & EXT="MP3")", Entry(u"a.mp3"), true},
      {R"(EXT="DEB" | EXT="UDEB" & SIZE>100)", Entry(u"a.deb", 1), true},
      {R"((EXT="DEB" | EXT="UDEB") & SIZE>100)", Entry(u"a.deb", 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const DetectExpression expression = ParseDetectString(c.expression);
    // A null root would hold for any entry and let the true cases pass without testing anything,
    // so stop here.
    ASSERT_NE(expression.root, nullptr);
    int reads = 0;
    const DetectSubject subject{c.subject.name, c.subject.size, c.subject.directory, [&] {
                                  ++reads;
                                  return c.subject.start;
                                }};
    EXPECT_EQ(DetectHolds(expression, subject), c.holds);
    // Content is fetched at most once per evaluation, even when two positions are compared, as in
    // [0]=82 & [3]=70.
    EXPECT_LE(reads, 1);
    // A cleared reads_content promises that evaluation never asks for the content.
    if (!expression.reads_content) {
      EXPECT_EQ(reads, 0);
    }
  }
}

// What cannot be read means "ask": the plug-in is never kept from an entry
// by a string we misunderstood.
TEST(DetectString, AnExpressionThatCannotBeReadAsksAlways) {
  for (const char* text : {"", "EXT", R"(EXT=="DEB")", R"(EXT="DEB)", R"((EXT="DEB")", R"(EXT="DEB" |)",
                           R"(LATER("x"))", R"(FIND(x))", "[x]=1", R"(EXT="DEB" EXT="X")",
                           "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((FORCE"
                           "))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))"}) {
    SCOPED_TRACE(text);
    const DetectExpression expression = ParseDetectString(text);
    EXPECT_EQ(expression.root, nullptr);
    // The subject has no reader, so the answer has to come without any content.
    EXPECT_TRUE(DetectHolds(expression, DetectSubject{u"a.bin", 0, false, {}}));
  }
}

}  // namespace
}  // namespace siftkit
