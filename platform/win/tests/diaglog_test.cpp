/*
 * Checks where diagnostic lines go: to a sink set by the test, or to a log file named by an
 * environment variable. The file tests set the variable, call LogToEnvironment, send lines with
 * Error and then read the files back. Sink and variable outlive a single test, so the fixture
 * clears both after each one.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/diaglog.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison in the caller.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DiagLog : public ::testing::Test {
 protected:
  void TearDown() override {
    wavro::diag::SetSink({});
    ::unsetenv("WAVRO_TEST_LOG");
  }
};

TEST_F(DiagLog, LinesGoToTheSinkOnlyWhileOneIsSet) {
  std::vector<std::string> got;
  wavro::diag::Error("before any sink");
  // The sink holds a reference to the local vector, so it has to be replaced before the vector
  // goes away.
  wavro::diag::SetSink([&got](const std::string& line) { got.push_back(line); });
  wavro::diag::Error("one");
  wavro::diag::SetSink({});
  wavro::diag::Error("after");
  EXPECT_EQ(got, std::vector<std::string>{"one"});
}

TEST_F(DiagLog, TheVariableNamesAFileThatLinesAreAppendedTo) {
  const fs::path file = wavro::test::TestDir() / "wavro.log";
  // The line already in the file tells appending from truncating: it must still be at offset 0
  // afterwards.
  std::ofstream(file) << "kept\n";
  ::setenv("WAVRO_TEST_LOG", file.c_str(), 1);
  ASSERT_TRUE(wavro::diag::LogToEnvironment("WAVRO_TEST_LOG"));
  wavro::diag::Error("cannot read x.flac as media: Invalid data found when processing input");
  wavro::diag::Error("second");
  wavro::diag::SetSink({});  // closes the file

  const std::string text = ReadAll(file);
  EXPECT_EQ(0u, text.find("kept\n")) << text;
  // The searched text starts with a blank, so whatever precedes "wavro:" on the line is left
  // unchecked.
  EXPECT_NE(std::string::npos,
            text.find(" wavro: error: cannot read x.flac as media: Invalid data found when "
                      "processing input\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find(" wavro: error: second\n")) << text;

  // A new log holds paths of the user's files: only the user may read it.
  const fs::path fresh = wavro::test::TestDir() / "fresh.log";
  ::setenv("WAVRO_TEST_LOG", fresh.c_str(), 1);
  ASSERT_TRUE(wavro::diag::LogToEnvironment("WAVRO_TEST_LOG"));
  wavro::diag::SetSink({});
  // Only the group and other bits are compared; a mode of 0600 leaves none of them, while 0640
  // would fail.
  EXPECT_EQ(fs::perms::none,
            fs::status(fresh).permissions() & (fs::perms::group_all | fs::perms::others_all));
}

TEST_F(DiagLog, UnsetEmptyOrZeroAskForNoLog) {
  EXPECT_FALSE(wavro::diag::LogToEnvironment("WAVRO_TEST_LOG"));
  for (const char* value : {"", "0"}) {
    ::setenv("WAVRO_TEST_LOG", value, 1);
    EXPECT_FALSE(wavro::diag::LogToEnvironment("WAVRO_TEST_LOG")) << value;
  }
  ::setenv("WAVRO_TEST_LOG", (wavro::test::TestDir() / "no/such/folder/x.log").c_str(), 1);
  EXPECT_FALSE(wavro::diag::LogToEnvironment("WAVRO_TEST_LOG"));
}

// A link is not followed and a pipe or a device is refused at once (a pipe without a reader would
// keep the program from starting); what the link points at is left as it was.
TEST_F(DiagLog, OnlyARegularFileThatIsNoLinkTakesTheLines) {
  const fs::path target = wavro::test::TestDir() / "other.txt";
  std::ofstream(target) << "the user's file\n";
  const fs::path link = wavro::test::TestDir() / "link.log";
  fs::create_symlink(target, link);
  const fs::path fifo = wavro::test::TestDir() / "pipe.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& p : {link, fifo, fs::path("/dev/null")}) {
    SCOPED_TRACE(p);
    ::setenv("WAVRO_TEST_LOG", p.c_str(), 1);
    EXPECT_FALSE(wavro::diag::LogToEnvironment("WAVRO_TEST_LOG"));
    // Sent after the refusal, this line must not reach the link's target, which is compared once
    // the loop is done.
    wavro::diag::Error("a line");
  }
  EXPECT_EQ(ReadAll(target), "the user's file\n");
}

}  // namespace
