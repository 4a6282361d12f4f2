/*
 * Checks a growable element buffer and two holders that own a single object. The buffer tests look
 * at the count, the pointer and the contents after each call, since a refused request returns 0
 * and must leave the old contents whole. The holder tests pass in objects whose destructors add to
 * counters, so each deletion can be seen at the step that causes it.
 */
#include "foundation/cmembuffbase.h"

#include <gtest/gtest.h>
#include <cstring>

#include "platform/win/wintypes.h"

namespace {

struct Quad {  // the size of a colour-table entry
  BYTE b, g, r, reserved;
};
static_assert(sizeof(Quad) == 4);

TEST(CMemBuffBase, SizesCountElementsAndBytesPerType) {
  CMemBuffBase<WCHAR> wide(5);
  ASSERT_NE(wide.Get(), nullptr);
  EXPECT_EQ(wide.GetCount(), 5);
  // Five two-byte WCHARs: the count stays 5 while the byte size is 10.
  EXPECT_EQ(wide.GetByteSize(), 10);

  CMemBuffBase<Quad> quads(5);
  EXPECT_EQ(quads.GetCount(), 5);
  EXPECT_EQ(quads.GetByteSize(), 20);
  // The length is given in elements but the value is written to bytes, so 5 quads mean 20 bytes of
  // 0xAB.
  EXPECT_EQ(quads.FillCount(0xAB, 5), 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(quads.Get());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;
}

TEST(CMemBuffBase, ZeroOnEmptyAllocatesNothing) {
  CMemBuffBase<unsigned char> fresh(0);
  EXPECT_EQ(fresh.Get(), nullptr);
  EXPECT_EQ(fresh.GetCount(), 0);
  fresh.Resize(0);
  EXPECT_EQ(fresh.Get(), nullptr);
  EXPECT_EQ(fresh.GetCount(), 0);
  // With no block at all Fill reports 0, unlike the emptied buffer of the next test, which still
  // has one.
  EXPECT_EQ(fresh.Fill(0), 0);
  EXPECT_EQ(fresh.Reserve(0), nullptr);
}

TEST(CMemBuffBase, ResizeZeroKeepsTheBlockUntilItGrowsAgain) {
  CMemBuffBase<WCHAR> buf(4);
  ASSERT_EQ(buf.Fill(0x11), 1);
  buf.Resize(0);
  ASSERT_NE(buf.Get(), nullptr);
  EXPECT_EQ(buf.GetCount(), 0);
  EXPECT_EQ(buf.GetByteSize(), 0);
  EXPECT_EQ(buf.Fill(0), 1);  // fills nothing
  // Reading past a count of 0 is valid here only because the block is still held. Both bytes of
  // the element were filled with 0x11, hence 0x1111.
  EXPECT_EQ(buf.Get()[0], 0x1111);

  buf.Resize(8);
  ASSERT_NE(buf.Get(), nullptr);
  EXPECT_EQ(buf.GetCount(), 8);
  EXPECT_EQ(buf.FillCount(0, 8), 1);

  // Free gives up the block itself, where Resize(0) only set the count to 0.
  buf.Free();
  EXPECT_EQ(buf.Get(), nullptr);
  EXPECT_EQ(buf.GetCount(), 0);
}

TEST(CMemBuffBase, ResizeToSameCountKeepsPointerAndGrowthKeepsPrefix) {
  CMemBuffBase<int> buf(4);
  for (int i = 0; i < 4; ++i) buf.Get()[i] = 100 + i;
  int* before = buf.Get();
  buf.Resize(4);
  EXPECT_EQ(buf.Get(), before);

  buf.Resize(8);
  ASSERT_EQ(buf.GetCount(), 8);
  // Growth may move the block, so the elements are read through Get() again and not through the
  // older pointer.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buf.Get()[i], 100 + i);

  buf.Resize(2);  // a shrink keeps what still fits
  ASSERT_EQ(buf.GetCount(), 2);
  EXPECT_EQ(buf.Get()[0], 100);
  EXPECT_EQ(buf.Get()[1], 101);
}

TEST(CMemBuffBase, FillCountNeedsEnoughElements) {
  CMemBuffBase<unsigned char> buf(4);
  ASSERT_EQ(buf.Fill(7), 1);
  // Five elements do not fit in four, and the request is refused whole: not even the first four
  // are written.
  EXPECT_EQ(buf.FillCount(0, 5), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buf.Get()[i], 7);
  EXPECT_EQ(buf.FillCount(0x1FF, 4), 1);  // only the low byte counts
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buf.Get()[i], 0xFF);
  EXPECT_EQ(buf.FillCount(0, -1), 0);
}

TEST(CMemBuffBase, ReserveGrowsButNeverShrinks) {
  CMemBuffBase<unsigned char> buf(6);
  unsigned char* p = buf.Get();
  EXPECT_EQ(buf.Reserve(6), p);
  // A smaller request returns the same block and leaves the count at 6.
  EXPECT_EQ(buf.Reserve(2), p);
  EXPECT_EQ(buf.GetCount(), 6);
  // The block may move here, so p must not be used from this point on.
  unsigned char* grown = buf.Reserve(10);
  EXPECT_NE(grown, nullptr);
  EXPECT_EQ(grown, buf.Get());
  EXPECT_EQ(buf.GetCount(), 10);
}

TEST(CMemBuffBase, CopyInAndCopyFromDoNotGrowTheTarget) {
  const unsigned char src[5] = {1, 2, 3, 4, 5};
  CMemBuffBase<unsigned char> none;
  // Even a copy of zero elements fails when there is no block.
  EXPECT_EQ(none.CopyIn(src, 0), 0);
  EXPECT_EQ(none.CopyIn(src, 4), 0);

  CMemBuffBase<unsigned char> target(4);
  ASSERT_EQ(target.CopyIn(src, 4), 1);
  EXPECT_EQ(std::memcmp(target.Get(), src, 4), 0);
  EXPECT_EQ(target.CopyIn(src, 5), 0);  // would run past the buffer
  EXPECT_EQ(target.GetCount(), 4);

  CMemBuffBase<unsigned char> source(3);
  source.Fill(9);
  // Three elements replace the first three of {1, 2, 3, 4}; the fourth keeps its 4, and the count
  // stays that of the target.
  ASSERT_EQ(target.CopyFrom(&source), 1);
  const unsigned char expected[4] = {9, 9, 9, 4};
  EXPECT_EQ(std::memcmp(target.Get(), expected, 4), 0);
  EXPECT_EQ(target.GetCount(), 4);

  CMemBuffBase<unsigned char> small(2);
  EXPECT_EQ(small.CopyFrom(&source), 0);

  // A buffer copied from itself, or from a later part of its own block, keeps valid contents.
  EXPECT_EQ(target.CopyFrom(&target), 1);
  EXPECT_EQ(std::memcmp(target.Get(), expected, 4), 0);
  // Source and target overlap: elements 1 to 3 (9, 9, 4) move to 0 to 2 and the last 4 stays,
  // giving {9, 9, 4, 4}. A copy that did not allow for overlap could spoil this.
  EXPECT_EQ(target.CopyIn(target.Get() + 1, 3), 1);
  const unsigned char shifted[4] = {9, 9, 4, 4};
  EXPECT_EQ(std::memcmp(target.Get(), shifted, 4), 0);
}

// Virtual calls reach a subclass's override, as the slot order promises.
TEST(CMemBuffBase, ReserveAndFillGoThroughTheVirtualSlots) {
  // Counts the calls and passes them on, so the buffer still works while it is watched.
  struct Spy : CMemBuffBase<unsigned char> {
    int resizes = 0, fills = 0;
    void Resize(int n) override {
      ++resizes;
      CMemBuffBase::Resize(n);
    }
    int FillCount(int value, int n) override {
      ++fills;
      return CMemBuffBase::FillCount(value, n);
    }
  } spy;
  spy.Reserve(3);
  spy.Fill(0);
  EXPECT_EQ(spy.resizes, 1);
  EXPECT_EQ(spy.fills, 1);
}

// Adds one to a counter outside the object when it is destroyed. The counter must outlive the
// object; a null pointer turns counting off.
struct Counted {
  explicit Counted(int* deletions) : deletions_(deletions) {}
  Counted() = default;
  virtual ~Counted() {
    if (deletions_) ++*deletions_;
  }
  int* deletions_ = nullptr;
};

struct Derived : Counted {
  explicit Derived(int* deletions, int* derivedDeletions)
      : Counted(deletions), derivedDeletions_(derivedDeletions) {}
  // No null check here, so derivedDeletions must point to a counter.
  ~Derived() override { ++*derivedDeletions_; }
  int* derivedDeletions_;
};

TEST(CMemBuffClassBase, AttachClearAndDestroyDeleteThroughTheVirtualDestructor) {
  int base = 0, derived = 0;
  {
    // The holder knows only Counted, so the derived counter rises only if deletion goes through
    // the virtual destructor.
    CMemBuffClassBase<Counted> holder;
    EXPECT_EQ(holder.Get(), nullptr);
    // The holder owns the object once it is attached; the test must not delete it.
    auto* first = new Derived(&base, &derived);
    holder.Attach(first);  // empty holder: nothing deleted
    EXPECT_EQ(base, 0);
    EXPECT_EQ(holder.Get(), first);

    // Deleting the old object without comparing first would leave the holder with a dangling
    // pointer.
    holder.Attach(first);  // the same object again stays alive
    EXPECT_EQ(base, 0);

    holder.Attach(new Derived(&base, &derived));
    EXPECT_EQ(base, 1);
    EXPECT_EQ(derived, 1);

    holder.Attach(nullptr);
    EXPECT_EQ(base, 2);
    EXPECT_EQ(derived, 2);
    EXPECT_EQ(holder.Get(), nullptr);
    holder.Clear();
    EXPECT_EQ(base, 2);

    // Left attached so that the end of the block has something to delete.
    holder.Attach(new Derived(&base, &derived));
  }
  EXPECT_EQ(base, 3);
  EXPECT_EQ(derived, 3);
}

// A global, because this holder makes its object itself and the test cannot hand it a counter
// pointer.
int g_constDeletions = 0;
struct SelfCounted {
  virtual ~SelfCounted() { ++g_constDeletions; }
  int value = 42;
};

TEST(CMemBuffClassBaseConst, CreatesItsObjectAndDeletesItOnDestruction) {
  g_constDeletions = 0;
  {
    CMemBuffClassBaseConst<SelfCounted> holder;
    ASSERT_NE(holder.Get(), nullptr);
    EXPECT_EQ(holder.Get()->value, 42);
  }
  EXPECT_EQ(g_constDeletions, 1);

  CMemBuffClassBaseConst<SelfCounted> cleared;
  cleared.Clear();
  // One deletion from the holder that left its block above and one from Clear.
  EXPECT_EQ(g_constDeletions, 2);
  EXPECT_EQ(cleared.Get(), nullptr);
}

}  // namespace
