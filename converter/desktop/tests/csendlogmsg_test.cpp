/*
 * Sends log lines either to a real viewer process, started from the folder set as this program's,
 * or to windows the test opens itself. The real viewer is judged by the rows it writes to rows.csv
 * when it ends, so a test ends it before reading that file. The test's own windows record the
 * messages they get. Module file name, send time-out and dump path are shared by the whole process
 * and are put back in TearDown.
 */
#include "converter/desktop/csendlogmsg.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "platform/win/winbase.h"
#include "tests/support/testdirs.h"

namespace {

using wavro::win::TopLevelWindow;

// The callback returns TRUE to go on to the next window; p carries the address of out.
std::vector<HWND> Windows() {
  std::vector<HWND> out;
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// Each test has its own window folder, so viewers of parallel tests never meet.
class SendLogMsgTest : public ::testing::Test {
 protected:
  // Qt keeps using argc and argv for as long as the application object lives, hence the statics.
  // The object is made once and kept for the later tests.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "csendlogmsg_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    ::setenv("WAVRO_JOTTER_DUMP", wavro::test::TestPath("rows.csv").c_str(), 1);
  }
  void TearDown() override {
    // A viewer that a failed test left behind would otherwise be found by its title later.
    for (HWND h : Windows()) EndViewer(h);
    SetModuleFileNameForTesting({});
    wavro::win::SetSendTimeoutForTesting(std::nullopt);
    ::unsetenv("WAVRO_JOTTER_DUMP");
  }

  // Asks the viewer to end (it writes its rows on the way out) and waits until it has gone.
  static bool EndViewer(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // A window of the test itself carries the test's own process id, and SIGTERM would end the
    // test run.
    if (pid == 0 || pid == static_cast<DWORD>(::getpid())) return false;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Signal 0 delivers nothing and only tells whether the process still exists. The deadline
    // turns a viewer that hangs into a failure instead of an endless wait.
    while (::kill(static_cast<pid_t>(pid), 0) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Every time stamp HH:MM:SS becomes "T".
  static std::string MaskTimes(const std::string& text) {
    const auto digits = [&](std::size_t i) {
      return std::isdigit(static_cast<unsigned char>(text[i])) &&
             std::isdigit(static_cast<unsigned char>(text[i + 1]));
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The length is checked first, so the digit tests stay inside the text. In "12:34:56" the
      // digit pairs start at 0, 3 and 6 and the colons are at 2 and 5.
      if (i + 8 <= text.size() && digits(i) && text[i + 2] == ':' && digits(i + 3) &&
          text[i + 5] == ':' && digits(i + 6)) {
        out += 'T';
        // Seven here and one from the loop step over the eight characters of the stamp.
        i += 7;
      } else {
        out += text[i];
      }
    }
    return out;
  }

  // Binary, so that the \r\n at the row ends can be compared as written.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
};

TEST_F(SendLogMsgTest, StartsTheViewerOnceAndItListsTheLinesNewestFirst) {
  // The viewer is looked for beside this name, so it has to lie in the folder of the built
  // programs.
  SetModuleFileNameForTesting((wavro::test::ProgramDir() / "Wavro").string());
  ASSERT_TRUE(Windows().empty());
  CSendLogMsg sender;
  ASSERT_TRUE(sender.SendLine("first line", "Jotter"));
  const std::vector<HWND> started = Windows();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(sender.SendLine("", "Jotter"));
  EXPECT_TRUE(sender.SendLine("two\r\nlines", "Jotter"));
  EXPECT_EQ(Windows(), started);  // found again, not started again

  // The rows are written on the way out, so the file is complete only once the process has gone.
  ASSERT_TRUE(EndViewer(started[0]));
  const std::string rows = ReadFile(wavro::test::TestPath("rows.csv"));
  // the break inside the text saved so that the row stays one line
  EXPECT_EQ(MaskTimes(rows), "\"T\",\"two\r\\\nlines\"\r\n\"T\",\"\"\r\n\"T\",\"first line\"\r\n");
}

TEST_F(SendLogMsgTest, WithoutAViewerBesideTheProgramEveryCallFails) {
  // The test's own folder holds no viewer, so the start finds nothing to run. The second call
  // shows that the first failure left nothing behind that passes for a window.
  SetModuleFileNameForTesting(wavro::test::TestPath("Wavro"));
  CSendLogMsg sender;
  EXPECT_FALSE(sender.SendLine("one", "Jotter"));
  EXPECT_FALSE(sender.SendLine("two", "Jotter"));
  EXPECT_TRUE(Windows().empty());
}

// Both "Untitled - Jotter" and "My Jotter" contain the title but do not begin with it, so neither
// may match. The blank window guards against an empty trimmed title matching a blank search.
TEST_F(SendLogMsgTest, FindsTheFirstWindowWhoseTrimmedTitleBeginsWithTheTitle) {
  TopLevelWindow untitled("Untitled - Jotter", nullptr);
  TopLevelWindow mine("My Jotter", nullptr);
  TopLevelWindow blank(" \t\r\n\v\f", nullptr);
  CSendLogMsg sender;
  EXPECT_EQ(sender.FindByTitle("Jotter"), nullptr);
  EXPECT_EQ(sender.FindByTitle("  "), nullptr);  // a blank title never matches

  // The order of enumeration goes by age, so the pauses set the windows clearly apart.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  TopLevelWindow padded("  Jotter  ", nullptr);
  EXPECT_EQ(sender.FindByTitle("Jotter"), padded.Handle());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  TopLevelWindow longer("Jotter - log", nullptr);
  // Enumeration lists the newest window first; the first match wins.
  EXPECT_EQ(sender.FindByTitle("Jotter"), longer.Handle());
  // The blank after "Jotter" also stands in "Jotter - log", so this title still matches.
  EXPECT_EQ(sender.FindByTitle("Jotter "), longer.Handle());
  EXPECT_EQ(sender.FindByTitle("My"), mine.Handle());
  EXPECT_EQ(sender.FindByTitle("Jotterx"), nullptr);
}

TEST_F(SendLogMsgTest, OneMessagePerLineWithTheTextAndItsNul) {
  struct Seen {
    WPARAM wParam;
    ULONG_PTR dwData;
    std::string bytes;
  };
  std::vector<Seen> seen;
  TopLevelWindow viewer("Jotter", [&seen](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    EXPECT_EQ(msg, WM_COPYDATA);
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Copied inside the handler, because the data of WM_COPYDATA is valid only while the message
    // is handled. The explicit length keeps the NUL, which a plain C string copy would drop.
    seen.push_back(
        {wParam, cds->dwData, std::string(static_cast<const char*>(cds->lpData), cds->cbData)});
    // SendLine still reports success: an answer counts as taken, whatever its value.
    return 0;
  });
  CSendLogMsg sender;
  EXPECT_TRUE(sender.SendLine("ファイル a.wav", "Jotter"));
  EXPECT_TRUE(sender.SendLine("", "Jotter"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].wParam, 0u);
  EXPECT_EQ(seen[0].dwData, 0u);
  EXPECT_EQ(seen[0].bytes, std::string("ファイル a.wav") + '\0');
  // An empty line is a message too, with cbData 1 for the NUL alone.
  EXPECT_EQ(seen[1].bytes, std::string(1, '\0'));
}

// Connections that fill the window's queue of connections not yet taken, as far as it goes.
std::vector<int> FillQueue(HWND window) {
  const auto value = reinterpret_cast<std::uintptr_t>(window);
  // The socket's name is built from the handle: its bits from 24 up, a dash, then its low 24 bits.
  // A handle of 0x3000007 gives "3-7.sock".
  const std::string path = wavro::win::WindowDirectory() + "/" + std::to_string(value >> 24) + "-" +
                           std::to_string(value & 0xFFFFFF) + ".sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr starts zeroed and the last byte is not written, so the path stays terminated.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  std::vector<int> fds;
  for (int i = 0; i < 1000; ++i) {
    // Non-blocking, so that connect fails at once when the queue is full, which ends the loop; a
    // blocking socket would wait for the stopped viewer.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      break;
    }
    fds.push_back(fd);
  }
  return fds;
}

TEST_F(SendLogMsgTest, AViewerThatDoesNotAnswerCostsTheTimeOutAndTheLineCountsAsNotSent) {
  SetModuleFileNameForTesting((wavro::test::ProgramDir() / "Wavro").string());
  const auto timeout = std::chrono::milliseconds(300);
  // Replaces the 2 s, so that the two failing sends cost about 300 ms each.
  wavro::win::SetSendTimeoutForTesting(timeout);
  CSendLogMsg sender;
  ASSERT_TRUE(sender.SendLine("before", "Jotter"));
  const HWND viewer = sender.FindByTitle("Jotter");
  DWORD pid = 0;
  GetWindowThreadProcessId(viewer, &pid);
  // SIGSTOP cannot be caught: the process and its window stay, but no code of the viewer runs.
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);

  // Stopped, the viewer takes the line into its socket but never answers; with its queue full
  // as well, the sender cannot even connect.
  std::vector<int> queue;
  // The order matters: "unanswered" needs room in the queue, which FillQueue then takes up.
  for (const char* line : {"unanswered", "not connected"}) {
    SCOPED_TRACE(line);
    if (std::string(line) == "not connected") queue = FillQueue(viewer);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sender.SendLine(line, "Jotter"));
    // A quicker failure would mean that the send broke off for some other reason than the
    // time-out.
    EXPECT_GE(std::chrono::steady_clock::now() - start, timeout);
  }
  EXPECT_FALSE(queue.empty());
  // Closed before the viewer goes on, so it finds no open connection that would never send
  // anything.
  for (int fd : queue) ::close(fd);
  ::kill(static_cast<pid_t>(pid), SIGCONT);
  // The same sender gets through again, so two time-outs do not make it unusable.
  EXPECT_TRUE(sender.SendLine("after", "Jotter"));

  // The unanswered line was in the viewer's socket, but its sender gave it up (and showed it
  // itself): the viewer, running again, does not list it late as well.
  ASSERT_TRUE(EndViewer(viewer));
  std::istringstream rows(MaskTimes(ReadFile(wavro::test::TestPath("rows.csv"))));
  std::vector<std::string> lines;
  for (std::string row; std::getline(rows, row);) lines.push_back(row);
  // Sorted, so only the set of rows counts. getline takes the \n and leaves the \r, which the
  // expected rows therefore carry.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"\"T\",\"after\"\r", "\"T\",\"before\"\r"}));
}

}  // namespace
