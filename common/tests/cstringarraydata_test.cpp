/*
 * Checks the case-blind text comparison and the string array that sorts with it. MbsICmp comes
 * first because the expected orders of the sort and of the single swap step follow from its rules.
 * The last test covers the three ways of copying an array and shows that the texts are not shared
 * afterwards.
 */
#include "common/cstringarraydata.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/mbstring.h"

namespace {

using V = std::vector<std::string>;

CStringArrayData Row(const V& items) {
  CStringArrayData row;
  for (const auto& s : items) row.Add(s);
  return row;
}

V Items(const CStringArray& a) {
  V out;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) out.push_back(a.GetAt(i));
  return out;
}

TEST(MbsICmp, AsciiLettersWithoutCaseOtherCharactersWhole) {
  EXPECT_EQ(MbsICmp("A.wav", "a.WAV"), 0);
  EXPECT_LT(MbsICmp("a.wav", "B.wav"), 0);
  EXPECT_GT(MbsICmp("b", "A"), 0);
  EXPECT_LT(MbsICmp("ab", "abc"), 0);
  // The underscore (0x5F) lies between the upper-case letters and the lower-case ones (0x61 on),
  // so folding to upper case would reverse this result.
  EXPECT_LT(MbsICmp("_", "a"), 0);  // letters fold to lower case
  EXPECT_NE(MbsICmp("Ä", "ä"), 0);  // no case outside ASCII
  EXPECT_NE(MbsICmp("Ａ", "ａ"), 0);
  EXPECT_LT(MbsICmp("z", "あ"), 0);  // multibyte characters after ASCII
  EXPECT_LT(MbsICmp("あ", "い"), 0);
  EXPECT_EQ(MbsICmp("曲A", "曲a"), 0);
}

TEST(CStringArrayData, BubbleSortIsStableAndIgnoresCase) {
  // The first two rows hold the same texts in different order: A.wav and a.WAV compare equal, so
  // each keeps the place it had relative to the other.
  const struct {
    V in, out;
  } cases[] = {
      {{"b.wav", "A.wav", "a.WAV"}, {"A.wav", "a.WAV", "b.wav"}},
      {{"a.WAV", "b.wav", "A.wav"}, {"a.WAV", "A.wav", "b.wav"}},
      {{"C:\\m\\Z.mp3", "C:\\M\\b.mp3", "c:\\m\\a.mp3"},
       {"c:\\m\\a.mp3", "C:\\M\\b.mp3", "C:\\m\\Z.mp3"}},
      {{"い.wav", "あ.wav", "z.wav"}, {"z.wav", "あ.wav", "い.wav"}},
      {{"only"}, {"only"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    CStringArrayData row = Row(c.in);
    row.BubbleSortNoCase();
    EXPECT_EQ(Items(row), c.out);
  }
}

TEST(CStringArrayData, SwapIfGreaterNoCase) {
  CStringArrayData row = Row({"b", "A", "a"});
  // Compares the item at the index with the next one: b is above A, so they change places and the
  // result is 1.
  EXPECT_EQ(row.SwapIfGreaterNoCase(0), 1);
  EXPECT_EQ(Items(row), (V{"A", "b", "a"}));
  EXPECT_EQ(row.SwapIfGreaterNoCase(0), 0);
  EXPECT_EQ(row.SwapIfGreaterNoCase(1), 1);
  EXPECT_EQ(Items(row), (V{"A", "a", "b"}));
  EXPECT_EQ(row.SwapIfGreaterNoCase(0), 0);  // equal without case: left alone
  // Index 2 is the last item and has no right neighbour; the call throws and leaves the order as
  // it was.
  EXPECT_THROW(row.SwapIfGreaterNoCase(2), CInvalidArgException);
  EXPECT_THROW(row.SwapIfGreaterNoCase(-1), CInvalidArgException);
  EXPECT_EQ(Items(row), (V{"A", "a", "b"}));
}

TEST(CStringArrayData, CopiesAreIndependent) {
  CStringArrayData row = Row({"12:00:00", "error"});
  CStringArrayData copy(row);
  copy.SetAt(1, "changed");
  EXPECT_EQ(Items(row), (V{"12:00:00", "error"}));

  CStringArrayData other = Row({"x", "y", "z"});
  // Copy replaces the contents: the three items become two, with no z left over.
  EXPECT_EQ(&other.Copy(row), &other);
  EXPECT_EQ(Items(other), (V{"12:00:00", "error"}));
  other = copy;
  EXPECT_EQ(Items(other), (V{"12:00:00", "changed"}));
  // A copy that emptied the target before reading the source would lose everything here.
  other.Copy(other);  // copying onto itself keeps the texts
  EXPECT_EQ(Items(other), (V{"12:00:00", "changed"}));
  other.SetAt(0, "new");
  EXPECT_EQ(copy[0], "12:00:00");
}

}  // namespace
