/*
 * Checks the array classes through sequences of edits, comparing the contents after the steps. The
 * sequences build on each other, so a changed step shifts the expected values of those after it.
 * Special attention goes to arguments that refer into the array being changed and to bad indexes,
 * which must throw.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "platform/afxcore/carray.h"
#include "platform/afxcore/cstringarray.h"

namespace {

// Reads through GetAt, so the comparisons also exercise the checked access.
std::vector<std::string> Items(const CStringArray& a) {
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) out.push_back(a.GetAt(i));
  return out;
}

using V = std::vector<std::string>;

TEST(CStringArray, EditingOperations) {
  CStringArray a;
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.Add("b"), 0);
  EXPECT_EQ(a.Add("d"), 1);
  a.InsertAt(0, "a");
  a.InsertAt(2, "c");
  EXPECT_EQ(Items(a), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(a.GetCount(), 4);
  EXPECT_EQ(a.GetUpperBound(), 3);

  a.SetAt(1, "B");
  a[2] = "C";
  a.ElementAt(3) += "!";
  EXPECT_EQ(Items(a), (V{"a", "B", "C", "d!"}));

  // Takes out "B" and "C", the two texts from index 1.
  a.RemoveAt(1, 2);
  EXPECT_EQ(Items(a), (V{"a", "d!"}));
  a.InsertAt(4, "e", 2);  // past the end: grows with empty texts first
  EXPECT_EQ(Items(a), (V{"a", "d!", "", "", "e", "e"}));
  a.SetAtGrow(7, a[0]);  // an element of the array itself, while it grows
  EXPECT_EQ(a.GetSize(), 8);
  EXPECT_EQ(a[7], "a");
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(CStringArray, AppendAndCopy) {
  CStringArray a, b;
  a.Add("1");
  b.Add("2");
  b.Add("3");
  EXPECT_EQ(a.Append(b), 1);
  EXPECT_EQ(Items(a), (V{"1", "2", "3"}));
  // Appending an array to itself must double it once; the result is the old size, 3.
  EXPECT_EQ(a.Append(a), 3);
  EXPECT_EQ(Items(a), (V{"1", "2", "3", "1", "2", "3"}));
  a.Copy(b);
  EXPECT_EQ(Items(a), (V{"2", "3"}));
  a.Copy(a);
  EXPECT_EQ(Items(a), (V{"2", "3"}));
  // Changing the copy must not reach the source.
  a.SetAt(0, "x");
  EXPECT_EQ(b[0], "2");
}

TEST(CStringArray, BadIndexThrowsInvalidArgument) {
  CStringArray a;
  a.Add("only");
  const CStringArray& ca = a;
  // The array holds one text, so index 1 is the first bad one. RemoveAt(0, 2) starts at a good
  // index but runs past the end.
  const std::function<void()> bad[] = {
      [&] { ca.GetAt(1); },          [&] { ca.GetAt(-1); },        [&] { a.SetAt(1, "x"); },
      [&] { a.ElementAt(2); },       [&] { (void)ca[1]; },         [&] { a.RemoveAt(0, 2); },
      [&] { a.RemoveAt(-1); },       [&] { a.InsertAt(-1, "x"); }, [&] { a.SetSize(-1); },
      [&] { a.SetAtGrow(-1, "x"); },
  };
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    EXPECT_THROW(bad[i](), CInvalidArgException) << i;
  }
  // None of the rejected calls may have changed the array.
  EXPECT_EQ(Items(a), (V{"only"}));
}

TEST(CArray, EditingAndBadIndex) {
  CArray<int> a;
  a.Add(3);
  a.Add(5);
  a.InsertAt(1, 4);
  a.InsertAt(0, a[0]);  // an element of the array itself
  ASSERT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[0], 3);
  EXPECT_EQ(a[1], 3);
  EXPECT_EQ(a[2], 4);
  a.RemoveAt(0);
  // The array has 3 elements here, so index 4 grows it to 5 and leaves a filler at index 3.
  a.SetAtGrow(4, 9);
  EXPECT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a[3], 0);  // grown elements are value-initialised
  EXPECT_EQ(a[4], 9);

  CArray<int> b;
  b.Copy(a);
  b[0] = 100;
  EXPECT_EQ(a[0], 3);
  // b has 5 elements, so its second half starts at index 5 and repeats the 100 from index 0.
  EXPECT_EQ(b.Append(b), 5);
  EXPECT_EQ(b.GetSize(), 10);
  EXPECT_EQ(b[5], 100);

  EXPECT_THROW(a.GetAt(5), CInvalidArgException);
  EXPECT_THROW(a.SetAt(-1, 0), CInvalidArgException);
  // Index 4 is the last element, so removing 2 from there goes one too far.
  EXPECT_THROW(a.RemoveAt(4, 2), CInvalidArgException);
}

}  // namespace
