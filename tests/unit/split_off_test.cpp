// SplitOff: the token up to the first separator, the rest after it.
#include "text/split_off.h"

#include <gtest/gtest.h>

#include <string>

namespace siftkit {
namespace {

TEST(SplitOff, CutsAtTheFirstSeparator) {
  struct Case {
    std::u16string text;
    std::u16string token, rest;
  } cases[] = {
      {u"a|b|c", u"a", u"b|c"}, {u"abc", u"abc", u""}, {u"|x", u"", u"x"}, {u"x|", u"x", u""}, {u"", u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string token = u"old", text = c.text;
    SplitOff(token, text, u"|");
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(text, c.rest);
  }
}

}  // namespace
}  // namespace siftkit
