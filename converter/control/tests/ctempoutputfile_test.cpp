#include "converter/control/ctempoutputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/errornumbers.h"
#include "foundation/mbstring.h"
#include "foundation/temporaryname.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using wavro::test::TestPath;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in the test's folder d, sorted.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(TestPath("d")))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TempOutputFile, TheOutputTakesTheWrittenFileUnlessAFailureWouldReplaceAnExistingOne) {
  const struct {
    bool existed;
    const char* written;
    OutputEnd end;
    const char* after;  // the output's bytes; null: no output
  } cases[] = {
      {true, "new", OutputEnd::Complete, "new"},  {false, "new", OutputEnd::Complete, "new"},
      {true, "half", OutputEnd::Stopped, "half"}, {false, "half", OutputEnd::Stopped, "half"},
      {true, "cut", OutputEnd::Failed, "old"},    {false, "cut", OutputEnd::Failed, "cut"},
      {false, "", OutputEnd::Failed, nullptr},  // a cancel before anything was written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.written) + (c.existed ? " over old" : " alone") + " end " +
                 std::to_string(static_cast<int>(c.end)));
    fs::remove_all(TestPath("d"));
    fs::create_directories(TestPath("d"));
    const std::string output = TestPath("d/a.mp3");
    if (c.existed) std::ofstream(output) << "old";
    CTempOutputFile temp;
    const std::string written = temp.Create(output);
    ASSERT_TRUE(temp.Active());
    EXPECT_NE(written, output);
    // The temporary file sits beside the output, hidden, and the output is untouched meanwhile.
    EXPECT_EQ(Names().size(), c.existed ? 2u : 1u);
    EXPECT_EQ(temp.TempName().rfind(".a.mp3.", 0), 0u);
    if (c.existed) {
      EXPECT_EQ(Read(output), "old");
    }
    std::ofstream(written, std::ios::binary | std::ios::trunc) << c.written;
    EXPECT_EQ(temp.Place(c.end), 0);
    EXPECT_FALSE(temp.Active());
    if (c.after == nullptr) {
      EXPECT_TRUE(Names().empty());
    } else {
      EXPECT_EQ(Names(), std::vector<std::string>{"a.mp3"});
      EXPECT_EQ(Read(output), c.after);
    }
  }
}

TEST(TempOutputFile, ALongNameIsCutBetweenCharactersInTheTemporaryName) {
  fs::create_directories(TestPath("d"));
  // A name of 250 to 252 bytes, 交 to its end, loses its last bytes in the temporary name: each
  // start puts the cut on another byte of a 交.
  for (const std::string start : {"", "a", "ab"}) {
    SCOPED_TRACE(start.size());
    std::string title = start;
    while (title.size() < 246) title += "\xE4\xBA\xA4";
    CTempOutputFile temp;
    ASSERT_FALSE(temp.Create(TestPath("d/" + title + ".mp3")).empty());
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 1u);
    const std::string& name = names.front();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(Utf8ToUtf16(name).find(u'\uFFFD'), std::u16string::npos) << name;
  }
}

TEST(TempOutputFile, KeepsTheReplacedFilesPermissionsWithoutItsSpecialBits) {
  fs::create_directories(TestPath("d"));
  const std::string output = TestPath("d/a.wav");
  std::ofstream(output) << "old";
  ::chmod(output.c_str(), 06640 | S_ISVTX);
  CTempOutputFile temp;
  std::ofstream(temp.Create(output)) << "new";
  ASSERT_EQ(temp.Place(OutputEnd::Complete), 0);
  struct stat st {};
  ASSERT_EQ(::stat(output.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Read(output), "new");
}

TEST(TempOutputFile, ANameSwappedForALinkMeanwhileLeavesItsTargetAlone) {
  fs::create_directories(TestPath("d"));
  const std::string target = TestPath("precious");
  std::ofstream(target) << "precious";
  const std::string output = TestPath("d/a.mp3");
  std::ofstream(output) << "old";
  for (OutputEnd end : {OutputEnd::Complete, OutputEnd::Failed}) {
    SCOPED_TRACE(static_cast<int>(end));
    CTempOutputFile temp;
    const std::string written = temp.Create(output);
    // Another user who may write in the folder puts a link at the temporary name.
    const std::string name = TestPath("d/" + temp.TempName());
    fs::remove(name);
    fs::create_symlink(target, name);
    std::ofstream(written, std::ios::binary | std::ios::trunc) << "audio";
    EXPECT_EQ(temp.Place(end), end == OutputEnd::Complete ? kErrorCannotCreateOutput : 0);
    EXPECT_EQ(Read(target), "precious");
    EXPECT_EQ(Read(output), "old");
    EXPECT_TRUE(fs::is_symlink(name));  // not ours: left where it is
    fs::remove(name);
  }
  // A link already at the output's own name is replaced, not written through.
  fs::remove(output);
  fs::create_symlink(target, output);
  CTempOutputFile temp;
  std::ofstream(temp.Create(output)) << "audio";
  ASSERT_EQ(temp.Place(OutputEnd::Complete), 0);
  EXPECT_EQ(Read(target), "precious");
  EXPECT_FALSE(fs::is_symlink(output));
  EXPECT_EQ(Read(output), "audio");
}

TEST(TempOutputFile, AnOutputNameNearTheLimitStillGetsATemporaryFile) {
  fs::create_directories(TestPath("d"));
  std::string name;
  for (int i = 0; i < 83; ++i) name += "é";  // two bytes each, cut only between characters
  // The temporary name keeps the bytes up to 255 less what goes around them, which the writer
  // token's length moves: the tail puts that point inside an "é".
  const std::size_t kept = 255 - (1 + 1 + WriterToken().size() + 1 + 6 + 5);
  std::string tail = "x.mp3";
  std::size_t lead = 250 - 1 - name.size() - tail.size();
  if ((kept - (lead + 1)) % 2 == 0) {
    tail = "xx.mp3";
    --lead;
  }
  name = std::string(lead, 'y') + "x" + name + tail;
  ASSERT_EQ(name.size(), 250u);
  ASSERT_EQ((kept - (lead + 1)) % 2, 1u);
  const std::string output = TestPath("d/" + name);
  CTempOutputFile temp;
  std::ofstream(temp.Create(output)) << "audio";
  ASSERT_TRUE(temp.Active());
  EXPECT_LE(temp.TempName().size(), 255u);
  const std::string& t = temp.TempName();
  EXPECT_EQ(std::count(t.begin(), t.end(), '\xC3'), std::count(t.begin(), t.end(), '\xA9'));
  ASSERT_EQ(temp.Place(OutputEnd::Complete), 0);
  EXPECT_EQ(Read(output), "audio");
}

// What a killed conversion left (or a killed command line: the names are the same) goes when the
// next conversion into that folder starts; a file whose writer still runs, another machine's, one
// of an older version (its writer unknown) and a folder (the command line's own) stay. The new
// temporary file names its writer.
TEST(TempOutputFile, TheLeftoversOfAKilledConversionGo) {
  fs::create_directories(TestPath("d"));
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string me = WriterToken();
  const std::string host = me.substr(0, 8), boot = me.substr(9, 8);
  const std::string otherHost = host == "00000000" ? "00000001" : "00000000";
  const std::string otherBoot = boot == "ffffffff" ? "fffffffe" : "ffffffff";
  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {".a.wav." + host + "-" + boot + "-" + std::to_string(gone) + ".Ab12Cd.part", false},
      {".b.wav." + host + "-" + otherBoot + "-" + std::to_string(::getpid()) + ".Ab12Cd.part",
       false},
      {".c.wav." + me + ".Ab12Cd.part", true},
      {".d.wav." + otherHost + "-" + boot + "-" + std::to_string(gone) + ".Ab12Cd.part", true},
      {".e.wav.Ab12Cd.part", true},
      // a writer that could not read its boot: its process id tells nothing
      {".g.wav." + host + "-00000000-" + std::to_string(gone) + ".Ab12Cd.part", true},
      // a writer whose process id looks gone (one in another process namespace) holds its lock
      {".h.wav." + host + "-" + boot + "-" + std::to_string(gone) + ".Ab12Cd.part", true},
  };
  for (const auto& c : cases) std::ofstream(TestPath("d/" + c.name)) << "half";
  const int held = ::open(TestPath("d/" + cases[6].name).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(held >= 0 && LockTemporaryOutput(held));
  const std::string folder =
      ".f.mp3." + host + "-" + boot + "-" + std::to_string(gone) + ".Ab12Cd.part";
  fs::create_directories(TestPath("d/" + folder));

  CTempOutputFile temp;
  std::ofstream(temp.Create(TestPath("d/new.wav"))) << "audio";
  ::close(held);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(TestPath("d/" + c.name)), c.stays) << c.name;
  // The new file holds its own lock while it is written.
  const int mine = ::open(TestPath("d/" + temp.TempName()).c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(LockTemporaryOutput(mine));
  ::close(mine);
  EXPECT_TRUE(fs::is_directory(TestPath("d/" + folder)));
  EXPECT_EQ(temp.TempName().rfind(".new.wav." + me + ".", 0), 0u) << temp.TempName();
  EXPECT_TRUE(IsTemporaryOutputName(temp.TempName()));
  ASSERT_EQ(temp.Place(OutputEnd::Complete), 0);
  EXPECT_EQ(Read(TestPath("d/new.wav")), "audio");
  fs::remove_all(TestPath("d"));
}

TEST(TempOutputFile, WithoutAFolderToWriteInTheEncoderGetsTheOutputItself) {
  CTempOutputFile temp;
  const std::string output = TestPath("missing/a.mp3");
  EXPECT_EQ(temp.Create(output), output);
  EXPECT_FALSE(temp.Active());
  EXPECT_EQ(temp.Place(OutputEnd::Complete), 0);
  // A temporary file never placed goes with its owner.
  fs::create_directories(TestPath("d"));
  {
    CTempOutputFile abandoned;
    abandoned.Create(TestPath("d/b.mp3"));
    EXPECT_EQ(Names().size(), 1u);
  }
  EXPECT_TRUE(Names().empty());
}

}  // namespace
