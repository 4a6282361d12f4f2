/*
 * Replaces the shell call by a handler that blocks until the test releases it, which shows that
 * the caller gets back first. The promise release opens the gate, while thread and seen bring back
 * the handler's thread and the call it got.
 */
#include "converter/desktop/openinshell.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win/shellapi.h"

TEST(OpenInShell, OpensOnAnotherThreadWithoutMakingTheCallerWait) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<wavro::win::ShellExecuteCall> seen;
  std::promise<std::thread::id> thread;
  wavro::win::SetShellExecuteHandlerForTesting([&](const wavro::win::ShellExecuteCall& call) {
    thread.set_value(std::this_thread::get_id());
    // An opener that takes its time: the caller must already be back.
    released.wait();
    seen.set_value(call);
    return 42;
  });

  std::string path = "/opt/wavro/wavro.html";
  OpenInShell(path);
  path.assign("changed after the call");  // the thread has its own copy
  auto opened = seen.get_future();
  // The opener has started or is about to, but cannot finish before release is set.
  EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();

  // The limit makes a thread that never runs fail the test instead of hanging it.
  ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const wavro::win::ShellExecuteCall call = opened.get();
  EXPECT_NE(thread.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(call.operation, "open");
  EXPECT_EQ(call.file, "/opt/wavro/wavro.html");
  EXPECT_EQ(call.parameters, "");
  EXPECT_EQ(call.directory, "");
  EXPECT_EQ(call.showCmd, SW_SHOWNORMAL);
  // The handler refers to the promises of this test, so it must not outlive them.
  wavro::win::SetShellExecuteHandlerForTesting({});
}
