/*
 * Pins the texts looked up for error numbers: the language picked, the message for a number and
 * the caption that prints it. ScopedLocale sets the language for one block, and the texts are
 * asked for again inside each block, so an answer kept from an earlier language would fail. A
 * number without a message of its own gets a shared fallback, while 0 and -2 get an empty text.
 */
#include "converter/control/errormessages.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "common/localtext.h"
#include "converter/control/tests/testlocale.h"

namespace {

using wavro::test::kEnglish;
using wavro::test::kJapanese;
using wavro::test::ScopedLocale;

TEST(LocalText, FollowsTheSystemLanguageEveryTime) {
  {
    ScopedLocale ja(kJapanese);
    EXPECT_TRUE(IsJapanese());
    EXPECT_EQ(LocalText("停止", "Stop"), "停止");
  }
  {
    ScopedLocale en(kEnglish);
    EXPECT_FALSE(IsJapanese());
    EXPECT_EQ(LocalText("停止", "Stop"), "Stop");
  }
  // A locale that names no language counts as not Japanese.
  ScopedLocale c("C");
  EXPECT_FALSE(IsJapanese());
}

TEST(ErrorMessages, ExactTextsInBothLanguages) {
  struct Case {
    int number;
    const char* english;
    const char* japanese;
  };
  // The texts are compared byte for byte, odd spelling and trailing spaces included. The last rows
  // probe the edges: 8302 has a message but 8303 falls back, as do -42 and -43.
  const Case cases[] = {
      {-42, "Buffer over", "バッファオーバーしました"},
      {-3, "It is a file format that doesn't correspond. ", "対応していないファイル形式です。"},
      {103, "Preservation error \n or cancellation \n or the output path is bad. ",
       "保存エラー\nもしくわキャンセル\nもしくわ出力パスが悪いみたい?"},
      {814, "It is a profile that should be Encorded by two passing. (Audio)",
       "2パスでエンコしないといけないプロファイルです(音声)"},
      {901, "Voice writing failure", "音声書き込み失敗"},
      {915,
       "The file format is not correspondence. \nPlease put the DirectShow filter etc. \nIs this "
       "file Audio file?",
       "対応しいてないファイル形式のようです。\nDirectShowフィルター等を入れてみてください。\nもし"
       "くわ音声なしのファイルですか?"},
      {1107, "Audio stream reading failure", "音声ストリーム読込失敗"},
      {2001, "Save Error.  I can't make file.", "保存先のファイルを作成できません。"},
      {3001,
       "It was a version that did not correspond.(It was a version not installed.) Please encode "
       "by another version",
       "対応していない(インストールされていない)バージョンでした。別のバージョンでエンコードしてく"
       "ださい。"},
      {6001, "The file doesn't open. ", "ファイルをオープンできません。"},
      {6006, "The output file cannot be made. ", "出力ファイルを作成できません"},
      {8302, "Output file making failure", "出力ファイル作成失敗"},
      {1000, "Other Errors", "その他のエラー"},
      {8303, "Other Errors", "その他のエラー"},
      {-43, "Other Errors", "その他のエラー"},
      {0, "", ""},
      {-2, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    {
      ScopedLocale en(kEnglish);
      EXPECT_EQ(GetErrorMessage(c.number), c.english);
    }
    ScopedLocale ja(kJapanese);
    EXPECT_EQ(GetErrorMessage(c.number), c.japanese);
  }
}

// Every number from well below the first row to well above the last: 85 have a message of their
// own in each language, two are empty, every other one is "Other Errors".
TEST(ErrorMessages, TheTableHas85MessagesAndTwoEmptyRows) {
  for (const char* locale : {kEnglish, kJapanese}) {
    ScopedLocale l(locale);
    // The fallback in the current language, taken from a number without a row; the loop below
    // counts a message as own only if it differs from this.
    const std::string other = GetErrorMessage(1);
    int own = 0;
    int empty = 0;
    for (int n = -1000; n <= 10000; ++n) {
      const std::string m = GetErrorMessage(n);
      if (m.empty())
        ++empty;
      else if (m != other)
        ++own;
    }
    EXPECT_EQ(own, 85) << locale;
    EXPECT_EQ(empty, 2) << locale;
  }
  ScopedLocale en(kEnglish);
  // The lowest int is written as a subtraction because 2147483648 does not fit an int, and the
  // list needs one type.
  for (int n : {1, 102, 104, 500, 804, 805, 1008, 8303, -43, 2147483647, -2147483647 - 1})
    EXPECT_EQ(GetErrorMessage(n), "Other Errors") << n;
}

// The sign takes one of the four places, so -3 gives -003 while 915 gives 0915; a longer number
// such as 12345 is not cut.
TEST(ErrorMessages, CaptionHasFourPlacesWithTheSign) {
  EXPECT_EQ(GetErrorCaption(915), "Error No.0915");
  EXPECT_EQ(GetErrorCaption(6001), "Error No.6001");
  EXPECT_EQ(GetErrorCaption(-3), "Error No.-003");
  EXPECT_EQ(GetErrorCaption(-42), "Error No.-042");
  EXPECT_EQ(GetErrorCaption(12345), "Error No.12345");
}

}  // namespace
