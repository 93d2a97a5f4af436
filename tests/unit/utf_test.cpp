#include <gtest/gtest.h>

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
      {"\xC3", u"\uFFFD"},                 // cut off
      {"a\x80z", u"a\uFFFDz"},             // stray continuation
      {"\xC0\xAF", u"\uFFFD"},             // overlong
      {"\xED\xA0\x80", u"\uFFFD"},         // encoded surrogate
      {"\xE4\xB8x", u"\uFFFDx"},           // broken sequence keeps the next byte
      {"\xF4\x90\x80\x80", u"\uFFFD"},     // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.expected);
  const std::u16string lone{char16_t(0xD800), u'x'};
  EXPECT_EQ(Utf16ToUtf8(lone), "\xEF\xBF\xBDx");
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
