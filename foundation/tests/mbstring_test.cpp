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

TEST(Utf16ToUtf8, GivesUtf8AndTheBytesAPathCarried) {
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"日本語 é 🎵", "日本語 é 🎵"},
      {u"caf\xDCE9.flac", "caf\xE9.flac"},
      {u"\xDC93\xDCFA\xDC96{", "\x93\xFA\x96{"},
      {u"a\xD800"
       u"b",
       "a\xEF\xBF\xBD"
       "b"},  // an unpaired surrogate of no byte
      {u"\xDC7F", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.in.c_str()), c.out);
  EXPECT_EQ(Utf16ToUtf8(nullptr), "");
}

TEST(EqualsNoCase, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(EqualsNoCase("Software\\TARN", "software\\tarn"));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
  EXPECT_FALSE(EqualsNoCase("\xC3\xA9", "\xC3\x89"));  // é and É are other characters here
  EXPECT_EQ(AsciiLowerCase("DATA \xC3\x89t\xC3\xA9"), "data \xC3\x89t\xC3\xA9");
}

}  // namespace
