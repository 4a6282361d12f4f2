#include "platform/win/windowdirectory.h"
#include "platform/win/winevent.h"
#include "platform/win/winprocess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "tests/support/testdirs.h"

extern char** environ;

namespace {

using wavro::win::TopLevelWindow;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "windowdirectory_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

std::vector<HWND> Enumerate() {
  std::vector<HWND> out;
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

std::string TitleOf(HWND h, int max = 260) {
  std::vector<char> buf(static_cast<std::size_t>(max));
  const int n = GetWindowTextA(h, buf.data(), max);
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

// Each test gets its own window folder, so parallel tests never see each other's windows.
class WindowDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    runtime_ = wavro::test::TestDir() / "run";  // the test's own window folder (test support)
  }
  void TearDown() override {
    wavro::win::SetAcceptedPeerUidForTesting(std::nullopt);
    wavro::win::SetReceiverLimitsForTesting(std::nullopt);
  }

  // Runs the Helper test below in a child process, with the event loop of this one running.
  static int RunSender(const std::string& title, const std::vector<std::string>& texts,
                       bool refused) {
    std::string joined;
    for (const auto& t : texts) joined += t + '\x1f';
    ::setenv("WAVRO_WD_TITLE", title.c_str(), 1);
    ::setenv("WAVRO_WD_TEXTS", joined.c_str(), 1);
    ::setenv("WAVRO_WD_REFUSED", refused ? "1" : "0", 1);
    const std::string self = (wavro::test::ProgramDir() / "platform_win_tests").string();
    std::string filter = "--gtest_filter=WindowDirectorySender.Helper";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    ::unsetenv("WAVRO_WD_TITLE");
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path runtime_;
};

// A raw client on a thread while the main thread runs the receiver's loop.
int RawConnect(HWND h) {
  const std::string path = wavro::win::WindowDirectory() + "/" +
                           std::to_string(reinterpret_cast<std::uintptr_t>(h) >> 24) + "-" +
                           std::to_string(reinterpret_cast<std::uintptr_t>(h) & 0xFFFFFF) + ".sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

template <typename F>
void WhileLooping(F&& work) {
  std::atomic<bool> done = false;
  std::thread t([&] {
    work();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  t.join();
}

std::string Frame(std::uint32_t length, std::uint32_t msg, std::uint32_t cbData,
                  const std::string& data) {
  std::string f;
  auto put = [&f](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(length, 4);
  put(msg, 4);
  put(0, 8);
  put(0, 8);
  put(cbData, 4);
  return f + data;
}

TEST_F(WindowDirectoryTest, PublishesTitlesNewestFirstAndFollowsTitleChanges) {
  TopLevelWindow first("Jotter", nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  TopLevelWindow second("Other", nullptr);
  ASSERT_TRUE(first.IsPublished());
  ASSERT_TRUE(second.IsPublished());

  struct stat st {};
  ASSERT_EQ(::stat(wavro::win::WindowDirectory().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(Enumerate(), (std::vector<HWND>{second.Handle(), first.Handle()}));
  EXPECT_EQ(TitleOf(first.Handle()), "Jotter");
  EXPECT_EQ(TitleOf(first.Handle(), 4), "Jot");
  first.SetTitle("Untitled - Jotter");
  EXPECT_EQ(TitleOf(first.Handle()), "Untitled - Jotter");
  EXPECT_TRUE(IsWindow(first.Handle()));
  EXPECT_EQ(GetWindowThreadProcessId(first.Handle(), nullptr), static_cast<DWORD>(::getpid()));
}

TEST_F(WindowDirectoryTest, EntriesOfEndedProgramsAreSkippedAndRemoved) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dir = wavro::win::WindowDirectory();
  const std::string stem = dir + "/" + std::to_string(child) + "-1";
  std::ofstream(stem + ".sock") << "";
  std::ofstream(stem + ".title") << "Jotter";
  std::ofstream(dir + "/idle-" + std::to_string(child)) << "";

  TopLevelWindow alive("Jotter", nullptr);
  EXPECT_EQ(Enumerate(), std::vector<HWND>{alive.Handle()});
  EXPECT_FALSE(std::filesystem::exists(stem + ".sock"));
  EXPECT_FALSE(std::filesystem::exists(stem + ".title"));
  EXPECT_FALSE(wavro::win::IsProcessInputIdle(child));
}

TEST_F(WindowDirectoryTest, AFolderOpenToOthersIsNotUsed) {
  const std::string dir = (runtime_ / "wavro-windows").string();
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(wavro::win::WindowDirectory(), "");
  TopLevelWindow w("Jotter", nullptr);
  EXPECT_FALSE(w.IsPublished());
  EXPECT_TRUE(Enumerate().empty());
}

TEST_F(WindowDirectoryTest, SendFromAnotherProcessRunsTheHandlerBeforeReturning) {
  std::vector<std::string> got;
  TopLevelWindow w("Jotter", [&got](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    EXPECT_EQ(msg, WM_COPYDATA);
    EXPECT_EQ(wParam, 0u);
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    got.emplace_back(static_cast<const char*>(cds->lpData), cds->cbData);
    return 42;
  });
  ASSERT_TRUE(w.IsPublished());
  EXPECT_EQ(RunSender("Jotter", {"one", "", "two\r\nlines", "<big>"}, false), 0);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], std::string("one", 4));  // the sender's NUL is part of the data
  EXPECT_EQ(got[1], std::string(1, '\0'));
  EXPECT_EQ(got[2], std::string("two\r\nlines", 11));
  EXPECT_EQ(got[3].size(), wavro::win::kMaxCopyDataBytes);
}

TEST_F(WindowDirectoryTest, PeersOfAnotherUserAreRefusedAndTheWindowKeepsWorking) {
  int calls = 0;
  TopLevelWindow w("Jotter", [&calls](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls, 42; });
  wavro::win::SetAcceptedPeerUidForTesting(::geteuid() + 1);
  EXPECT_EQ(RunSender("Jotter", {"refused"}, true), 0);
  EXPECT_EQ(calls, 0);
  wavro::win::SetAcceptedPeerUidForTesting(std::nullopt);
  EXPECT_EQ(RunSender("Jotter", {"accepted"}, false), 0);
  EXPECT_EQ(calls, 1);
}

TEST_F(WindowDirectoryTest, MalformedAndOversizedFramesAreDroppedAndTheWindowKeepsWorking) {
  int calls = 0;
  TopLevelWindow w("Jotter", [&calls](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls, 42; });
  const std::uint32_t fixed = 24;
  const std::uint32_t over = static_cast<std::uint32_t>(wavro::win::kMaxCopyDataBytes) + 1;
  const std::vector<std::string> bad = {
      std::string("\xff\xff\xff\xff garbage", 12),  // absurd length
      Frame(fixed + over, WM_COPYDATA, over, ""),   // over the cap, refused at the header
      Frame(fixed + 3, WM_COPYDATA, 5, "abc"),      // cbData disagrees with the length
      Frame(fixed + 3, 0x0010, 3, "abc"),           // not WM_COPYDATA
      Frame(3, WM_COPYDATA, 0, ""),                 // shorter than the fixed part
  };
  for (const auto& bytes : bad) {
    bool closed = false;
    WhileLooping([&] {
      const int fd = RawConnect(w.Handle());
      ASSERT_GE(fd, 0);
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      char c;
      closed = ::recv(fd, &c, 1, 0) <= 0;  // dropped without an answer
      ::close(fd);
    });
    EXPECT_TRUE(closed);
  }
  // A frame cut short: nothing happens, the connection just ends.
  WhileLooping([&] {
    const int fd = RawConnect(w.Handle());
    const std::string part = Frame(fixed + 10, WM_COPYDATA, 10, "abc");
    ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    ::close(fd);
  });
  EXPECT_EQ(calls, 0);

  std::uint64_t answer = 0;
  WhileLooping([&] {
    const int fd = RawConnect(w.Handle());
    const std::string good = Frame(fixed + 3, WM_COPYDATA, 3, std::string("ok", 3));
    ::send(fd, good.data(), good.size(), MSG_NOSIGNAL);
    ::recv(fd, &answer, sizeof answer, MSG_WAITALL);
    ::close(fd);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(answer, 42u);
}

// The highest descriptor number this process has open.
int HighestOpenFd() {
  int highest = 2;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(d)) highest = std::max(highest, std::atoi(e->d_name));
    ::closedir(d);
  }
  return highest;
}

// Another program of the same user that opens connections as fast as it can and holds them,
// after one that stops half-way through a frame. It reports how many it holds on report and
// lets them go when release is closed. Forked: the child only makes system calls.
struct Flood {
  pid_t pid = -1;
  int report = -1;   // read end: an int, the connections held
  int release = -1;  // write end: closing it ends the flood
};

Flood StartFlood(HWND target, int count) {
  const std::string half = Frame(24 + 100, WM_COPYDATA, 100, "only part of it");
  const std::string path = wavro::win::WindowDirectory() + "/" +
                           std::to_string(reinterpret_cast<std::uintptr_t>(target) >> 24) + "-" +
                           std::to_string(reinterpret_cast<std::uintptr_t>(target) & 0xFFFFFF) +
                           ".sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int report[2];
  int release[2];
  if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::close(report[1]);
    ::close(release[0]);
    return {pid, report[0], release[1]};
  }
  ::close(report[0]);
  ::close(release[1]);
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  const auto connectOne = [&addr](int flags) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | flags, 0);
    for (int tries = 0; fd >= 0 && tries < 20000; ++tries) {
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
      if (errno != EAGAIN) break;
      ::usleep(1000);  // the queue is full: the receiver has to take some first
    }
    if (fd >= 0) ::close(fd);
    return -1;
  };
  const int staller = connectOne(0);
  if (staller >= 0) ::send(staller, half.data(), half.size(), MSG_NOSIGNAL);
  int held = 0;
  while (held < count && connectOne(SOCK_NONBLOCK) >= 0) ++held;
  if (::write(report[1], &held, sizeof held) != sizeof held) ::_exit(2);
  char c;
  while (::read(release[0], &c, 1) > 0) {
  }
  ::_exit(staller >= 0 ? 0 : 1);
}

TEST_F(WindowDirectoryTest, AFloodOfConnectionsAndAStalledFrameDoNotKeepALineOut) {
  std::vector<std::string> got;
  TopLevelWindow w("Jotter", [&got](UINT, WPARAM, LPARAM lParam) -> LRESULT {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    got.emplace_back(static_cast<const char*>(cds->lpData));
    return 42;
  });
  ASSERT_TRUE(w.IsPublished());
  // Room for the connections a receiver holds and a few more, far fewer than the flood: a
  // receiver that took every connection would run out of descriptors and stop accepting.
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit low = saved;
  low.rlim_cur =
      static_cast<rlim_t>(HighestOpenFd() + 1 + wavro::win::ReceiverLimits{}.maxConnections + 16);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

  const Flood flood = StartFlood(w.Handle(), 2000);
  ASSERT_GT(flood.pid, 0);
  int held = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::read(flood.report, &held, sizeof held) != sizeof held &&
         std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The flood still holds its connections and its half frame; a real sender's line gets in.
  const int sender = RunSender("Jotter", {"real line"}, false);
  ::setrlimit(RLIMIT_NOFILE, &saved);  // before a failure is reported, which may need a file
  EXPECT_EQ(held, 2000);
  EXPECT_EQ(sender, 0);
  EXPECT_EQ(got, std::vector<std::string>{"real line"});
  ::close(flood.release);
  int status = -1;
  ::waitpid(flood.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(flood.report);
}

TEST_F(WindowDirectoryTest, HalfSentFramesAndQuietConnectionsAreClosedAfterTheirTimeouts) {
  wavro::win::SetReceiverLimitsForTesting(wavro::win::ReceiverLimits{
      32, std::chrono::milliseconds(200), std::chrono::milliseconds(400)});
  int calls = 0;
  TopLevelWindow w("Jotter", [&calls](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls, 42; });
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t answer;
  };
  const Case cases[] = {
      {"half a frame", Frame(24 + 10, WM_COPYDATA, 10, "abc"), 0},
      {"nothing at all", "", 0},
      {"a whole frame, then nothing", Frame(24 + 3, WM_COPYDATA, 3, std::string("ok", 3)), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string answer;
    bool closed = false;
    WhileLooping([&] {
      const int fd = RawConnect(w.Handle());
      ASSERT_GE(fd, 0);
      timeval guard{20, 0};  // far beyond the time-outs: only a receiver that never closes
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
      ::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
      char buffer[16];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) != 0;) {
        if (n < 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
      }
      closed = ::recv(fd, buffer, 1, 0) == 0;
      ::close(fd);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer.size(), c.answer);
  }
  EXPECT_EQ(calls, 1);
}

TEST_F(WindowDirectoryTest, SendToAnEndedWindowFailsAndCleansIt) {
  HWND gone = nullptr;
  {
    TopLevelWindow w("Jotter", nullptr);
    gone = w.Handle();
  }
  char text[] = "x";
  COPYDATASTRUCT cds{0, 2, text};
  EXPECT_EQ(SendMessageA(gone, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_FALSE(IsWindow(gone));

  // An entry left behind under a process id that lives again (here: this process) has a socket
  // nobody listens on; the first send to it removes it.
  const std::string stem = wavro::win::WindowDirectory() + "/" + std::to_string(::getpid()) + "-" +
                           std::to_string(0xFFFFFE);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, (stem + ".sock").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  std::ofstream(stem + ".title") << "Jotter";
  const std::vector<HWND> stale = Enumerate();
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(TitleOf(stale[0]), "Jotter");
  EXPECT_EQ(SendMessageA(stale[0], WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_FALSE(std::filesystem::exists(stem + ".sock"));
  EXPECT_FALSE(std::filesystem::exists(stem + ".title"));
  EXPECT_TRUE(Enumerate().empty());
}

// Run in a child by RunSender; does nothing when run on its own.
TEST(WindowDirectorySender, Helper) {
  const char* title = std::getenv("WAVRO_WD_TITLE");
  if (title == nullptr) GTEST_SKIP() << "run by the other tests";
  const bool refused = std::string(std::getenv("WAVRO_WD_REFUSED")) == "1";
  HWND found = nullptr;
  for (HWND h : Enumerate())
    if (TitleOf(h) == title) {
      found = h;
      break;
    }
  ASSERT_NE(found, nullptr);
  const std::string texts = std::getenv("WAVRO_WD_TEXTS");
  std::size_t start = 0;
  for (std::size_t end; (end = texts.find('\x1f', start)) != std::string::npos; start = end + 1) {
    std::string text = texts.substr(start, end - start);
    if (text == "<big>")  // the biggest accepted message; too long for the environment
      text.assign(wavro::win::kMaxCopyDataBytes - 1, 'x');
    COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), text.data()};
    EXPECT_EQ(SendMessageA(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)),
              refused ? 0 : 42);
  }
  // One byte over the cap is never sent.
  std::string over(wavro::win::kMaxCopyDataBytes + 1, 'y');
  COPYDATASTRUCT cds{0, static_cast<DWORD>(over.size()), over.data()};
  EXPECT_EQ(SendMessageA(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
}

}  // namespace

namespace {

TEST(WinProcess, StartsAProgramWaitsForItAndReportsAMissingOne) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessA(wavro::test::TestPath("missing").c_str(), nullptr, nullptr, nullptr,
                              FALSE, 0, nullptr, nullptr, &si, &pi));

  // A program without a message loop never becomes idle: the wait runs out, or fails at its end.
  char line[] = "sleep 0.3";
  ASSERT_TRUE(
      CreateProcessA("/bin/sleep", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 50), WAIT_TIMEOUT);
  // Its own session: a Ctrl+C at this program's terminal does not reach it.
  EXPECT_EQ(::getsid(static_cast<pid_t>(pi.dwProcessId)), static_cast<pid_t>(pi.dwProcessId));
  EXPECT_NE(::getsid(static_cast<pid_t>(pi.dwProcessId)), ::getsid(0));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForInputIdle(pi.hProcess, 50), WAIT_FAILED);
  EXPECT_TRUE(CloseHandle(pi.hProcess));
}

}  // namespace

// Every test meets only the windows it makes: its window directory is its own, not the user's,
// where a Jotter of the user's (or of a test running beside it) would take its lines.
TEST(WindowDirectoryOfATest, IsPrivateToTheTest) {
  const std::string dir = wavro::win::WindowDirectory();
  const std::string own = wavro::test::TestDir().string() + "/";
  EXPECT_EQ(dir.compare(0, own.size(), own), 0) << dir;
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}
