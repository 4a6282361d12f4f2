#include "foundation/mbstring.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Utf8PrefixLength, CutsOnlyBetweenCharacters) {
  // "aé交𝄞": 1, 2, 3 and 4 bytes, starting at bytes 0, 1, 3 and 6; 10 in all.
  const std::string text = "a\xC3\xA9\xE4\xBA\xA4\xF0\x9D\x84\x9E";
  const struct {
    std::size_t max;
    std::size_t length;
  } cases[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 6}, {9, 6}, {10, 10}, {99, 10},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8PrefixLength(text, c.max), c.length) << c.max;
  // Bytes that are not UTF-8 are characters of their own; a run of stray continuation bytes at
  // the start leaves nothing to keep.
  EXPECT_EQ(Utf8PrefixLength("\xFF\xFE"
                             "ab",
                             1),
            1u);
  EXPECT_EQ(Utf8PrefixLength("\x80\x80"
                             "ab",
                             1),
            0u);
}

}  // namespace
