/*
 * Checks that NarrowFromWide gives UTF-8, except that a lone surrogate such as DCE9 gives back the
 * byte E9, while DC7F and D800 become U+FFFD.
 */
#include "platform/win/widetext.h"

#include <gtest/gtest.h>

namespace {

TEST(NarrowFromWide, GivesUtf8AndTheBytesAPathCarried) {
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
  for (const auto& c : cases) EXPECT_EQ(wavro::win::NarrowFromWide(c.in.c_str()), c.out);
  EXPECT_EQ(wavro::win::NarrowFromWide(nullptr), "");
}

}  // namespace
