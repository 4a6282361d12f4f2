/*
 * Exercises auto-reset and manual-reset events through create, set, reset, wait and close, on one
 * thread and across several. The Event struct owns the handle, so tests that start threads join
 * them before it goes out of scope, or the handle would be closed under a waiter. The tests with
 * several waiters count the successful waits in an atomic, and a waiter that starts after the set
 * does not change the expected count.
 */
#include "platform/win/winevent.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Closes the event at the end of the test, whatever happens in between.
struct Event {
  Event(BOOL manual, BOOL initial) : h(CreateEventA(nullptr, manual, initial, nullptr)) {}
  ~Event() { CloseHandle(h); }
  HANDLE h;
};

}  // namespace

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
  // Auto-reset and signalled from the start, so the first wait passes without a SetEvent.
  Event e(FALSE, TRUE);
  ASSERT_NE(e.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(e.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e.h, 0), WAIT_TIMEOUT);  // the first wait reset it
  EXPECT_EQ(SetEvent(e.h), TRUE);
  EXPECT_EQ(SetEvent(e.h), TRUE);  // setting twice does not count twice
  EXPECT_EQ(WaitForSingleObject(e.h, 10), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e.h, 10), WAIT_TIMEOUT);
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
  Event e(TRUE, FALSE);
  EXPECT_EQ(WaitForSingleObject(e.h, 0), WAIT_TIMEOUT);
  SetEvent(e.h);
  EXPECT_EQ(WaitForSingleObject(e.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ResetEvent(e.h), TRUE);
  EXPECT_EQ(WaitForSingleObject(e.h, 0), WAIT_TIMEOUT);
}

TEST(Event, TimeOutWaitsAtLeastTheGivenTime) {
  Event e(FALSE, FALSE);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(e.h, 50), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
  Event e(FALSE, FALSE);
  std::thread setter([&] {
    // The delay gives the main thread time to block. Should the set come first, the event stays
    // signalled and the wait still returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(e.h);
  });
  EXPECT_EQ(WaitForSingleObject(e.h, INFINITE), WAIT_OBJECT_0);
  setter.join();
}

TEST(Event, AutoResetReleasesExactlyOneOfSeveralWaiters) {
  Event e(FALSE, FALSE);
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(e.h, 300) == WAIT_OBJECT_0) ++passed;
    });
  // One waiter takes the signal and thereby resets the event; the other three run out their 300
  // ms, so passed ends at 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  SetEvent(e.h);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(passed.load(), 1);
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  Event e(TRUE, FALSE);
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(e.h, 5000) == WAIT_OBJECT_0) ++passed;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SetEvent(e.h);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(passed.load(), 4);
}

TEST(Event, ClosedHandleIsRefused) {
  // Created signalled: a wait that still reached the event after the close would return
  // WAIT_OBJECT_0, not WAIT_FAILED.
  HANDLE h = CreateEventA(nullptr, TRUE, TRUE, "named");
  ASSERT_EQ(CloseHandle(h), TRUE);
  EXPECT_EQ(CloseHandle(h), FALSE);
  EXPECT_EQ(SetEvent(h), FALSE);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}
