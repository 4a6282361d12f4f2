/*
 * Checks ShellExecuteA by putting a shell script named xdg-open first on PATH and reading back
 * what it logged. A test builds a FakeOpener, makes calls, and compares the returned HINSTANCE,
 * read as a number, with the success range above 32 or with an SE_ERR code. The environment and
 * the log file link test and script, so the FakeOpener has to live across the calls. Two tests go
 * around the script: one leaves PATH without an opener, the other installs a handler that takes
 * the call.
 */
#include "platform/win/shellapi.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using wavro::test::TestDir;

int Result(HINSTANCE h) {
  // The handle carries a small number, not an address; the step through intptr_t is needed because
  // a 64-bit pointer does not cast directly to int.
  return static_cast<int>(reinterpret_cast<std::intptr_t>(h));
}

// A stand-in opener first on PATH: it writes its argument count and arguments, one a line, to a
// log and ends with the status it is told.
class FakeOpener {
 public:
  FakeOpener() {
    const fs::path bin = TestDir() / "bin";
    fs::create_directories(bin);
    const fs::path script = bin / "xdg-open";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it can run. Its first printf truncates the log, so the log holds the latest run only.
    std::ofstream(script)
        << "#!/bin/sh\n"
           "printf '%s\\n' \"$#\" >\"$FAKE_OPEN_LOG\"\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\" >>\"$FAKE_OPEN_LOG\"; done\n"
           "exit \"${FAKE_OPEN_EXIT:-0}\"\n";
    ::chmod(script.c_str(), 0755);
    // Copied before setenv, which may invalidate the pointer. If PATH was unset, oldPath_ stays
    // empty and the destructor unsets PATH again.
    if (const char* old = std::getenv("PATH")) oldPath_ = old;
    ::setenv("PATH", (bin.string() + ":" + oldPath_.value_or("/usr/bin:/bin")).c_str(), 1);
    ::setenv("FAKE_OPEN_LOG", log_.c_str(), 1);
    ::setenv("FAKE_OPEN_EXIT", "0", 1);
  }
  ~FakeOpener() {
    oldPath_ ? ::setenv("PATH", oldPath_->c_str(), 1) : ::unsetenv("PATH");
    ::unsetenv("FAKE_OPEN_LOG");
    ::unsetenv("FAKE_OPEN_EXIT");
  }
  void ExitWith(const char* status) { ::setenv("FAKE_OPEN_EXIT", status, 1); }
  // Nothing when the opener did not run.
  std::optional<std::vector<std::string>> Arguments() const {
    // The first entry is the argument count, so one argument "x" reads back as {"1", "x"}.
    std::ifstream in(log_);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  const std::string log_ = (TestDir() / "opener.log").string();
  std::optional<std::string> oldPath_;
};

}  // namespace

TEST(ShellExecute, HandsTheTargetOverAsOneArgument) {
  FakeOpener opener;
  // If a shell parsed this name, the space and semicolon would split it and the substitution would
  // create a file named pwned.
  const std::string hostile = (TestDir() / "a b;$(touch pwned)'x`id`.html").string();
  const std::string cwd = fs::current_path().string();
  struct Case {
    const char* file;
    const char* directory;
    std::string expected;
  };
  const Case cases[] = {
      {hostile.c_str(), nullptr, hostile},
      {"https://example.org/help?a=1&b=2", nullptr, "https://example.org/help?a=1&b=2"},
      // A relative name is made absolute, so a leading '-' can never read as an option.
      {"--help", nullptr, cwd + "/--help"},
      {"doc/wavro.html", "/opt/wavro", "/opt/wavro/doc/wavro.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_GT(Result(ShellExecuteA(nullptr, "open", c.file, nullptr, c.directory, SW_SHOWNORMAL)),
              32);
    EXPECT_EQ(opener.Arguments(), (std::vector<std::string>{"1", c.expected}));
  }
  // A relative path checks the test's working directory; the next line checks the folder of the
  // target.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(TestDir() / "pwned"));
}

TEST(ShellExecute, FailuresOfTheOpenerAndUnsupportedCallsAreResults) {
  FakeOpener opener;
  const std::string file = (TestDir() / "help.html").string();

  // The exit status picks the result: 2 gives SE_ERR_FNF, 3 SE_ERR_NOASSOC and 4
  // SE_ERR_ACCESSDENIED.
  opener.ExitWith("2");
  EXPECT_EQ(Result(ShellExecuteA(nullptr, nullptr, file.c_str(), nullptr, nullptr, SW_SHOW)),
            SE_ERR_FNF);
  opener.ExitWith("3");
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "OPEN", file.c_str(), nullptr, nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
  opener.ExitWith("4");
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", file.c_str(), "", nullptr, SW_SHOW)),
            SE_ERR_ACCESSDENIED);

  // The calls above left a log, which would make the last check fail. With status 0, a run of the
  // opener would also show up as success instead of the expected error.
  fs::remove(TestDir() / "opener.log");
  opener.ExitWith("0");
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "print", file.c_str(), nullptr, nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", file.c_str(), "-x", nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, SW_SHOW)), SE_ERR_FNF);
  EXPECT_FALSE(opener.Arguments()) << "the opener ran for a call it cannot serve";
}

TEST(ShellExecute, NoOpenerOnTheSystem) {
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  ::setenv("PATH", TestDir().c_str(), 1);
  // PATH now names only the test folder, which holds no xdg-open.
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", "/tmp/x.html", nullptr, nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(ShellExecute, TheTestHandlerSeesTheCallInsteadOfTheOpener) {
  FakeOpener opener;
  std::vector<wavro::win::ShellExecuteCall> calls;
  wavro::win::SetShellExecuteHandlerForTesting([&](const wavro::win::ShellExecuteCall& call) {
    calls.push_back(call);
    return 33;
  });
  EXPECT_EQ(
      Result(ShellExecuteA(nullptr, "open", "/x/wavro.html", nullptr, nullptr, SW_SHOWNORMAL)), 33);
  // Removed before the ASSERT, which returns on failure: the handler refers to the local calls and
  // must not outlive it.
  wavro::win::SetShellExecuteHandlerForTesting({});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, "open");
  EXPECT_EQ(calls[0].file, "/x/wavro.html");
  EXPECT_EQ(calls[0].showCmd, SW_SHOWNORMAL);
  EXPECT_FALSE(opener.Arguments());
}
