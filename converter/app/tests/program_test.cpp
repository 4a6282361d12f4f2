// The program Wavro itself: started as a user starts it, it shows its main window, and a request
// to end it ends it in order.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/filefunctions.h"
#include "foundation/pathfunctions.h"
#include "tests/support/testdirs.h"

extern char** environ;

namespace {

// Starts Wavro with the arguments and waits up to a minute for its first painted window; the
// process is ended in any case. Whether the window came.
bool ShowsItsWindow(const std::vector<std::string>& arguments) {
  const std::string program = GetModuleFolder() + "Wavro";
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 9);
  ::setenv("WAVRO_SHOWN_FD", "9", 1);
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::unsetenv("WAVRO_SHOWN_FD");
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  bool shown = false;
  if (spawned == 0) {
    pollfd p{fds[0], POLLIN, 0};
    char byte = 0;
    shown = ::poll(&p, 1, 60000) == 1 && ::read(fds[0], &byte, 1) == 1;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(fds[0]);
  return shown;
}

}  // namespace

// Names that look like Qt's own switches are files of the program's: Qt never sees them, so no
// platform plug-in named by a file is looked for (which would end the program before its
// window) and no style sheet of a file's name is applied.
TEST(WavroProgram, FileNamesThatLookLikeQtSwitchesDoNotReachQt) {
  EXPECT_TRUE(ShowsItsWindow({"-platform", "no-such-plugin", "-reverse", "-stylesheet=x.qss"}));
  EXPECT_TRUE(ShowsItsWindow({"--", "-platform", "no-such-plugin"}));
}

TEST(WavroProgram, StartsShowsItsWindowAndEndsWhenAsked) {
  const std::string program = GetModuleFolder() + "Wavro";
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the duplicate made as descriptor 9 does
  // not inherit the flag and stays open there.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 9);
  ::setenv("WAVRO_SHOWN_FD", "9", 1);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  ::unsetenv("WAVRO_SHOWN_FD");
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  ASSERT_EQ(spawned, 0);

  pollfd p{fds[0], POLLIN, 0};
  char byte = 0;
  // The parent's write end is closed by now, so a child that dies early ends the wait: poll
  // returns and read yields 0 bytes instead of 1.
  const bool shown = ::poll(&p, 1, 60000) == 1 && ::read(fds[0], &byte, 1) == 1;
  ::close(fds[0]);
  EXPECT_TRUE(shown) << "no window within a minute";
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Unhandled, SIGTERM would end the process by signal; a normal exit shows that the program
  // turned it into an orderly shutdown.
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A program folder whose media library is broken and whose resource library is missing: the
// program still comes up, and its log names each file that did not load and why (the box that
// says the same stays open until the test ends the program).
TEST(WavroProgram, ProgramFilesThatDoNotLoadAreNamedInTheLog) {
  namespace fs = std::filesystem;
  const fs::path folder = wavro::test::TestDir() / "program";
  fs::create_directories(folder);
  fs::copy_file(GetModuleFolder() + "Wavro", folder / "Wavro");
  std::ofstream(folder / "libWavroMedia.so") << "not a library";
  const std::string program = (folder / "Wavro").string();
  const std::string log = (wavro::test::TestDir() / "wavro.log").string();
  ::setenv("WAVRO_LOG", log.c_str(), 1);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  ::unsetenv("WAVRO_LOG");
  ASSERT_EQ(spawned, 0);
  const auto read = [&log] {
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline &&
         (text = read()).find("libWavroMedia.so") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_NE(
      text.find("cannot load a program file: " + (folder / "libWavroMedia.so").string() + ": "),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("cannot load a program file: libUipack.so: not found in " + folder.string()),
            std::string::npos)
      << text;
}
