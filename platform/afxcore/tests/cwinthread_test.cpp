/*
 * Starts threads through AfxBeginThread and has each one report the nice value and thread id it
 * runs with. The worker writes into a struct on the test's stack: it stores the id first and then
 * fulfils the promise, so the test may read both once the future is ready.
 */
#include "platform/afxcore/cwinthread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {

struct Seen {
  std::promise<int> nice;
  std::thread::id thread;
};

int OwnNice() {
  // On Linux a thread id here selects that one thread's nice value; the process id would select
  // the main thread's.
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

UINT Report(LPVOID param) {
  auto* seen = static_cast<Seen*>(param);
  seen->thread = std::this_thread::get_id();
  seen->nice.set_value(OwnNice());
  return 0;
}

}  // namespace

TEST(AfxBeginThread, RunsOnItsOwnThreadAtTheAskedPriority) {
  const int base = OwnNice();
  struct Case {
    int priority;
    int expectedNice;
  };
  for (const Case& c :
       {Case{THREAD_PRIORITY_NORMAL, base}, Case{THREAD_PRIORITY_BELOW_NORMAL, base + 1},
        Case{THREAD_PRIORITY_LOWEST, base + 2}}) {
    Seen seen;
    auto nice = seen.nice.get_future();
    ASSERT_NE(AfxBeginThread(Report, &seen, c.priority), nullptr);
    ASSERT_EQ(nice.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(nice.get(), c.expectedNice) << c.priority;
    EXPECT_NE(seen.thread, std::this_thread::get_id());
  }
  // The caller's own priority is untouched.
  EXPECT_EQ(OwnNice(), base);
  EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
}
