// The last separator, searched back from the end by blocks, and the one pass
// over a host's path for its end and last separator, must find what a plain
// scan finds at every start address and length, wherever it lies.
#include "text/path_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace siftkit {
namespace {

TEST(PathText, LastSeparatorAtEveryAlignment) {
  // Room before and after, so every start address within a block is tried.
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length = 0; length <= 40; ++length) {
      std::u16string buffer(offset + length + 40, u'x');
      for (std::size_t i = 0; i < length; ++i)
        buffer[offset + i] = (i * 7) % 5 == 0 ? u'/' : (i % 11 == 3 ? u'\\' : u'q');
      const std::u16string_view text(buffer.data() + offset, length);
      std::size_t expected = std::u16string_view::npos;
      for (std::size_t i = 0; i < length; ++i)
        if (platform::IsPathSeparator(text[i])) expected = i;
      EXPECT_EQ(LastSeparator(text), expected) << "offset " << offset << " length " << length;
    }
  }
}

TEST(PathText, LastSeparatorFoundInAnyBlock) {
  // One separator anywhere, or none: the blocks read back from the end and
  // the first block, which overlaps the one after it, must all see it.
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::u16string text(length, u'q');
      if (at < length) text[at] = u'/';
      EXPECT_EQ(LastSeparator(text), at < length ? at : std::u16string_view::npos) << length << " " << at;
    }
  }
}

// The aligned blocks read past the terminator: separators there are none of
// the path's, and one trailing separator is dropped before the last one is
// looked for (the one before it may lie in an earlier block).
TEST(PathText, SplitEntryUnitsAtEveryAlignment) {
  for (std::size_t offset = 0; offset < 32; ++offset) {
    for (std::size_t length = 0; length <= 48; ++length) {
      for (const bool trailing : {false, true}) {
        std::u16string buffer(offset + length + 2 + 40, u'/');
        for (std::size_t i = 0; i < length; ++i) buffer[offset + i] = (i * 7) % 9 == 4 ? u'/' : u'q';
        std::size_t size = length;
        if (trailing) buffer[offset + size++] = u'/';
        buffer[offset + size] = 0;
        std::size_t expected = std::u16string_view::npos;
        const std::size_t kept = size - (size != 0 && buffer[offset + size - 1] == u'/' ? 1 : 0);
        for (std::size_t i = 0; i < kept; ++i)
          if (platform::IsPathSeparator(buffer[offset + i])) expected = i;
        const EntryPath entry = SplitEntryUnits(buffer.data() + offset);
        const std::string where = "offset " + std::to_string(offset) + " length " + std::to_string(size);
        EXPECT_EQ(entry.given.size(), size) << where;
        EXPECT_EQ(entry.path.size(), kept) << where;
        EXPECT_EQ(entry.separator, expected) << where;
      }
    }
  }
  EXPECT_TRUE(SplitEntryUnits(nullptr).given.empty());
}

}  // namespace
}  // namespace siftkit
