/*
 * Checks reference counting with a small object that has two interfaces and reports its own
 * deletion through a bool. The ComPtr tests follow the count or that flag while references are
 * copied, moved, adopted, detached and queried; the last test covers thread initialisation and
 * task memory. The destructor writes the flag, so it is declared before the holders and outlives
 * the object.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/comptr.h"
#include "platform/com/cunknown.h"

namespace {

constexpr IID IID_ITestThing{0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr IID IID_ITestOther{0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 2}};

struct ITestThing : IUnknown {
  virtual int Value() = 0;
};
struct ITestOther : IUnknown {
  virtual int Other() = 0;
};

class Thing final : public CUnknown, public ITestThing, public ITestOther {
 public:
  explicit Thing(bool* deleted) : CUnknown("Thing"), deleted_(deleted) {}
  ~Thing() override { *deleted_ = true; }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_ITestThing) {
      // IUnknown is a base twice over, so a direct cast to it would be ambiguous. Answering
      // IID_IUnknown with the ITestThing part each time also gives the object one stable identity.
      return GetInterface(static_cast<ITestThing*>(this), ppv);
    }
    if (riid == IID_ITestOther) return GetInterface(static_cast<ITestOther*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  int Value() override { return 7; }
  int Other() override { return 8; }
  ULONG Count() const { return m_cRef; }

 private:
  bool* deleted_;
};

// Hands out a new object the way a creation function does: through an out parameter, with the
// first reference.
HRESULT Create(bool* deleted, ITestThing** out) {
  // The count is 0 here; the query raises it to 1, and that reference belongs to the caller.
  auto* thing = new Thing(deleted);
  return thing->NonDelegatingQueryInterface(IID_ITestThing, reinterpret_cast<void**>(out));
}

TEST(ComPtr, HoldsOneReferencePerHolderAndTheLastReleaseDeletes) {
  bool deleted = false;
  auto* raw = new Thing(&deleted);
  EXPECT_EQ(0u, raw->Count());  // the creator takes the first reference
  {
    ComPtr<Thing> a(raw);
    EXPECT_EQ(1u, raw->Count());
    ComPtr<Thing> b = a;
    EXPECT_EQ(2u, raw->Count());
    // A move passes the reference on: a and c now hold the two, and b is empty.
    ComPtr<Thing> c = std::move(b);
    EXPECT_EQ(2u, raw->Count());
    EXPECT_FALSE(b);
    a = c;  // the same object: no change
    EXPECT_EQ(2u, raw->Count());
    a = nullptr;
    EXPECT_EQ(1u, raw->Count());
    // The temporary inside the move assignment takes the pointer and swaps it straight back, so a
    // self-move neither releases the object nor empties c.
    c = std::move(c);
    EXPECT_EQ(1u, raw->Count());
    EXPECT_FALSE(deleted);
  }
  EXPECT_TRUE(deleted);
}

TEST(ComPtr, OutParametersAdoptAndDetachHandTheReferenceOver) {
  bool first = false;
  bool second = false;
  ComPtr<ITestThing> p;
  ASSERT_EQ(S_OK, Create(&first, p.Put()));
  EXPECT_EQ(7, p->Value());
  // Receiving again releases the object held before the call.
  ASSERT_EQ(S_OK, Create(&second, p.Put()));
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);

  ITestThing* raw = p.Detach();
  EXPECT_FALSE(p);
  EXPECT_FALSE(second);
  // Detach left the count at 1 with no holder. Adopt adds nothing, so the single Reset below
  // deletes the object.
  ComPtr<ITestThing> adopted = ComPtr<ITestThing>::Adopt(raw);
  adopted.Reset();
  EXPECT_TRUE(second);
}

TEST(ComPtr, AsQueriesAnotherInterfaceAndClearsTheTargetWhenRefused) {
  bool deleted = false;
  ComPtr<ITestThing> thing;
  ASSERT_EQ(S_OK, Create(&deleted, thing.Put()));
  ComPtr<ITestOther> other;
  ASSERT_EQ(S_OK, thing.As(IID_ITestOther, &other));
  EXPECT_EQ(8, other->Other());

  constexpr IID unknownId{0x9, 0x9, 0x9, {}};
  // Starts out holding a reference, to show that As drops the old pointer even when the query is
  // refused.
  ComPtr<ITestOther> refused = other;
  EXPECT_EQ(E_NOINTERFACE, thing.As(unknownId, &refused));
  EXPECT_FALSE(refused);
  // An empty source has nothing to query, yet the target is still cleared. That leaves thing with
  // the last reference.
  EXPECT_EQ(E_POINTER, ComPtr<ITestThing>().As(IID_ITestOther, &other));
  EXPECT_FALSE(other);
  thing.Reset();
  EXPECT_TRUE(deleted);
}

TEST(ComBase, InitialisationNestsPerThreadAndTaskMemoryIsNeverNullForZeroBytes) {
  EXPECT_EQ(S_OK, CoInitialize(nullptr));
  EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
  HRESULT elsewhere = E_FAIL;
  std::thread([&] {
    // A new thread counts from 0, so it gets S_OK although the outer thread is already at 2.
    elsewhere = CoInitialize(nullptr);
    CoUninitialize();
  }).join();
  EXPECT_EQ(S_OK, elsewhere);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(S_OK, CoInitialize(nullptr));
  CoUninitialize();

  void* p = CoTaskMemAlloc(0);
  EXPECT_NE(nullptr, p);
  CoTaskMemFree(p);
  CoTaskMemFree(nullptr);
}

}  // namespace
