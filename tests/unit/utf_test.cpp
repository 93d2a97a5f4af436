#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"

namespace siftkit::platform {
namespace {

TEST(Utf, RoundTripsEveryKindOfCharacter) {
  const std::u16string text = u"a\u00E4\u4E2D\U0001F600\uFFFF";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(u"\u00E4"), "\xC3\xA4");
}

TEST(Utf, IllFormedInputBecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"\xC3", u"\uFFFD"},              // cut off
      {"a\x80z", u"a\uFFFDz"},          // stray continuation
      {"\xC0\xAF", u"\uFFFD"},          // overlong
      {"\xED\xA0\x80", u"\uFFFD"},      // encoded surrogate
      {"\xE4\xB8x", u"\uFFFDx"},        // broken sequence keeps the next byte
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.expected);
  const std::u16string lone{char16_t(0xD800), u'x'};
  EXPECT_EQ(Utf16ToUtf8(lone), "\xEF\xBF\xBDx");
}

TEST(Names, BytesThatAreNotUtf8BecomeOneLoneSurrogateEach) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"report.txt", u"report.txt"},
      {"b\xC3\xA4r \xE4\xB8\xAD", u"b\u00E4r \u4E2D"},
      {"bad\xFF\xFE.txt", u"bad\xDCFF\xDCFE.txt"},
      {"\xC3", u"\xDCC3"},                      // cut off
      {"\xC0\xAF", u"\xDCC0\xDCAF"},            // overlong
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},  // encoded surrogate
      {"\xE4\xB8x", u"\xDCE4\xDCB8x"},          // broken sequence: each byte kept
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BytesToName(c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(NameToBytes(c.expected), c.bytes) << c.bytes;
  }
  // Only the escapes come back as bytes: other lone surrogates still cannot.
  EXPECT_EQ(NameToBytes(std::u16string{char16_t(0xDC7F), char16_t(0xD800)}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Names, EveryOneAndTwoByteNameRoundTrips) {
  std::string bytes;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      bytes.assign({char(a), char(b)});
      ASSERT_EQ(NameToBytes(BytesToName(bytes)), bytes) << a << " " << b;
    }
  }
}

TEST(Names, LongAsciiRunsAroundOtherBytes) {
  // The runs are widened many bytes a step: a byte beyond ASCII at every
  // position of the step must still be seen.
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string bytes(length, 'a');
      bytes[at] = '\xFF';
      std::u16string expected(length, u'a');
      expected[at] = char16_t(0xDCFF);
      ASSERT_EQ(BytesToName(bytes), expected) << length << " " << at;
      ASSERT_EQ(Utf8ToUtf16(bytes)[at], u'\uFFFD');
    }
  }
  // A character of two bytes shifts the units after it against the bytes:
  // the rest of the line must still land where it belongs.
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string bytes;
      std::u16string expected;
      for (std::size_t k = 0; k < length; ++k) {
        if (k == at) {
          bytes += "\xC3\xA4";
          expected += u'\u00E4';
        } else {
          bytes += char('a' + k % 26);
          expected += char16_t('a' + k % 26);
        }
      }
      std::vector<char16_t> out(bytes.size(), u'#');
      ASSERT_EQ(BytesToName(bytes, out.data()), expected.size());
      ASSERT_EQ(std::u16string(out.data(), expected.size()), expected) << length << " " << at;
      ASSERT_EQ(BytesToName(bytes), expected);
    }
  }
}

TEST(LowerInPlace, MapsEachCodeUnitAndKeepsTheLength) {
  std::u16string text = u"ABC\u00C4\u0130\u03A3?Z";
  text[6] = char16_t(0xD800);
  LowerInPlace(text.data(), text.size());
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text.substr(0, 4), u"abc\u00E4");
  EXPECT_EQ(text[5], u'\u03C3');
  EXPECT_EQ(text[6], char16_t(0xD800));
  EXPECT_EQ(text[7], u'z');
}

}  // namespace
}  // namespace siftkit::platform
