/*
 * Checks how window handles lead sends, posts and lookups to objects of this process, also after a
 * handle is rebound, published or ended. Recorder plays the window: it notes each message and
 * answers with a number made from wParam, so a test sees which object was reached. The recorders
 * live on the stack, so each handle is unregistered before its object goes. The last test covers
 * registered message numbers and needs no window.
 */
#include "platform/win/windowhandles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "platform/win/windowdirectory.h"
#include "platform/win/winmessages.h"
#include "tests/support/testdirs.h"

namespace {

using wavro::win::WindowObject;

struct Recorder : WindowObject {
  std::vector<UINT> seen;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM) override {
    seen.push_back(msg);
    // The added 1 keeps the answer to wParam 0 apart from the 0 that a send to an ended handle
    // gives.
    return static_cast<LRESULT>(wParam) + 1;
  }
};

void EnsureApp() {
  // QCoreApplication keeps a reference to argc and needs argv for its whole life, so these are
  // static. The one instance serves the later tests too.
  static int argc = 1;
  static char name[] = "windowhandles_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

TEST(WindowHandles, OneTableForSendsLookupsAndTheWindowDirectory) {
  Recorder a, b;
  const HWND ha = wavro::win::RegisterWindow(&a);
  const HWND hb = wavro::win::RegisterWindow(&b);
  ASSERT_NE(ha, nullptr);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(wavro::win::HandleProcess(ha), ::getpid());
  EXPECT_EQ(wavro::win::FindWindowObject(ha), &a);
  EXPECT_EQ(wavro::win::FindWindowHandle(&b), hb);
  // A send inside the process is a call of the window's procedure.
  EXPECT_EQ(SendMessageA(ha, WM_USER, 41, 0), 42);
  EXPECT_TRUE(IsWindow(ha));

  // A handle taken over by another object names that object from then on.
  EXPECT_TRUE(wavro::win::RebindWindow(ha, &b));
  SendMessageA(ha, WM_USER + 1, 0, 0);
  EXPECT_EQ(a.seen, std::vector<UINT>{WM_USER});
  EXPECT_EQ(b.seen, std::vector<UINT>{WM_USER + 1});

  wavro::win::UnregisterWindow(ha);
  wavro::win::UnregisterWindow(hb);
  EXPECT_EQ(wavro::win::FindWindowObject(ha), nullptr);
  // Rebinding moves a live handle only; it does not bring an ended one back.
  EXPECT_FALSE(wavro::win::RebindWindow(ha, &a));
  EXPECT_EQ(SendMessageA(ha, WM_USER, 1, 0), 0);
  EXPECT_FALSE(IsWindow(ha));
}

TEST(WindowHandles, AWindowGivenToTheDirectoryKeepsItsHandleAndItsOwnProcedure) {
  EnsureApp();
  Recorder frame;
  const HWND h = wavro::win::RegisterWindow(&frame);
  {
    // Published without a procedure of its own: a send must still reach frame, whose handle it
    // borrows and leaves registered when it goes.
    wavro::win::TopLevelWindow published(h, "Published", nullptr);
    EXPECT_EQ(published.Handle(), h);
    char title[32];
    EXPECT_EQ(GetWindowTextA(h, title, sizeof title), 9);
    EXPECT_STREQ(title, "Published");
    SendMessageA(h, WM_USER, 0, 0);
    EXPECT_EQ(frame.seen, std::vector<UINT>{WM_USER});
  }
  // No longer published, still a window of the process.
  EXPECT_EQ(wavro::win::FindWindowObject(h), &frame);
  wavro::win::UnregisterWindow(h);
}

TEST(WindowHandles, PostedMessagesWaitForTheLoopAndSkipEndedWindows) {
  EnsureApp();
  Recorder live, ended;
  const HWND hl = wavro::win::RegisterWindow(&live);
  const HWND he = wavro::win::RegisterWindow(&ended);
  EXPECT_TRUE(PostMessageA(hl, WM_USER, 0, 0));
  EXPECT_TRUE(PostMessageA(he, WM_USER, 0, 0));
  EXPECT_TRUE(PostMessageA(hl, WM_USER + 1, 0, 0));
  EXPECT_TRUE(live.seen.empty());  // queued, not called
  // Ending the window between post and dispatch drops its message, although the post had
  // succeeded.
  wavro::win::UnregisterWindow(he);
  QCoreApplication::processEvents();
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(live.seen, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  EXPECT_TRUE(ended.seen.empty());
  EXPECT_FALSE(PostMessageA(he, WM_USER, 0, 0));
  wavro::win::UnregisterWindow(hl);
}

TEST(RegisteredMessages, OneNumberPerNameForTheWholeProcess) {
  const UINT a = RegisterWindowMessageA("WM_TEST_ONE");
  // Registered messages start at 0xC000, which leaves 0 free to mean failure.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageA("WM_TEST_ONE"), a);
  EXPECT_EQ(RegisterWindowMessageA("wm_test_one"), a);
  EXPECT_NE(RegisterWindowMessageA("WM_TEST_TWO"), a);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
  EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

}  // namespace
