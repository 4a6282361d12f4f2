/*
 * Checks the conversion of UTF-8 text to zero-terminated UTF-16 and what happens to bytes that are
 * not valid UTF-8. The two converters differ there: Utf8ToUtf16 puts in replacement characters,
 * while CStringCharW keeps each bad byte recognisable as a unit of its own.
 */
#include "common/cstringcharw.h"

#include <gtest/gtest.h>
#include <string>

#include "foundation/mbstring.h"

namespace {

std::u16string Text(const CStringCharW& s) {
  // Building a string from a null pointer is undefined, so null gets a visible text instead.
  return s.Get() ? std::u16string(s.Get()) : u"<null>";
}

TEST(CStringCharW, ConvertsUtf8ToUtf16WithTerminatingZero) {
  const struct {
    const char* in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"C:\\Music\\a.wav", u"C:\\Music\\a.wav"},
      {"日本語の曲.wav", u"日本語の曲.wav"},
      {"Ａｂｃ ゴシック", u"Ａｂｃ ゴシック"},
      {"é and 🎵", u"é and 🎵"},  // four-byte character: a surrogate pair
  };
  for (const auto& c : cases) {
    const CStringCharW wide(c.in);
    ASSERT_NE(wide.Get(), nullptr) << c.in;
    EXPECT_EQ(Text(wide), c.out) << c.in;
    // The index counts UTF-16 units: the last row has six plain ones and a surrogate pair, so its
    // zero is at 8.
    EXPECT_EQ(wide.Get()[c.out.size()], u'\0');
  }
}

TEST(CStringCharW, EmptyTextIsJustTheZero) {
  const CStringCharW wide("");
  ASSERT_NE(wide.Get(), nullptr);
  EXPECT_EQ(wide.Get()[0], u'\0');
}

TEST(CStringCharW, TextEndsAtItsFirstZero) {
  // The explicit length carries the inner zero and the text behind it into the constructor.
  const CStringCharW wide(std::string_view("ab\0cd", 5));
  EXPECT_EQ(Text(wide), u"ab");
}

TEST(Utf8ToUtf16, BadSequencesBecomeReplacementCharacters) {
  // Some literals are split because a hex escape would otherwise take a following b as another
  // digit.
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},  // cut off
      {"\xE6\x97"
       "x",
       u"\uFFFDx"},                                       // cut off inside, resumes at the bad byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out);
}

TEST(CStringCharW, APathsBytesThatAreNotUtf8TravelAsOneUnitEach) {
  // A bad byte becomes 0xDC00 plus its value, so E9 gives DCE9; 7B is plain ASCII and stays a
  // brace.
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"caf\xE9.flac", u"caf\xDCE9.flac"},                     // Latin-1
      {"\x93\xFA\x96\x7B.flac", u"\xDC93\xDCFA\xDC96{.flac"},  // Shift-JIS
      {"\xE6\x97x", u"\xDCE6\xDC97x"},                         // cut off inside a sequence
      {"日本.wav", u"日本.wav"},
  };
  for (const auto& c : cases) {
    const CStringCharW wide(c.in);
    EXPECT_EQ(Text(wide), c.out) << c.in;
  }
}

}  // namespace
