#include "foundation/fileidentity.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using wavro::test::TestPath;

// d/pcm.wav with a hard link and a symbolic link beside it, a folder d/sub, a link "alias" to d,
// a link to a file that does not exist yet, and two names that differ only in case.
void MakeFixture() {
  fs::create_directories(TestPath("d/sub"));
  std::ofstream(TestPath("d/pcm.wav")) << "pcm";
  std::ofstream(TestPath("d/A.wav")) << "upper";
  std::ofstream(TestPath("d/a.wav")) << "lower";
  fs::create_hard_link(TestPath("d/pcm.wav"), TestPath("d/hard.wav"));
  fs::create_symlink("pcm.wav", TestPath("d/link.wav"));
  fs::create_symlink("sub/../pcm.wav", TestPath("d/sub-link.wav"));
  fs::create_symlink(TestPath("d"), TestPath("alias"));
  fs::create_symlink("new.wav", TestPath("d/dangling.wav"));
}

TEST(FileIdentity, SameFileHoweverItIsSpelled) {
  MakeFixture();
  const std::string relative =
      fs::path(TestPath("d/pcm.wav")).lexically_relative(fs::current_path()).string();
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"d/pcm.wav", "d/pcm.wav", true},
      {"d/pcm.wav", "d/./pcm.wav", true},
      {"d/pcm.wav", "d//pcm.wav", true},
      {"d/pcm.wav", "d/sub/../pcm.wav", true},
      {"d/pcm.wav", "d/hard.wav", true},            // one inode, two names
      {"d/pcm.wav", "d/link.wav", true},            // a link to it
      {"d/pcm.wav", "d/sub-link.wav", true},        // a link whose target climbs with ..
      {"d/pcm.wav", "alias/pcm.wav", true},         // through a linked folder
      {"d/pcm.wav", "alias/sub/../pcm.wav", true},  // .. after a linked folder
      {"d/pcm.wav", "d/pcm.wav/", true},            // not a folder: compared by its path
      {"d/pcm.wav", "d/sub/pcm.wav", false},
      {"d/A.wav", "d/a.wav", false},  // two files here, whatever a case-blind disk would say
      {"d/sub/", "d/sub", true},      // a folder with its trailing separator
      {"d/sub//", "alias/sub/.", true},
      {"d/new.wav", "d/./new.wav", true},  // not there yet: by the normalised path
      {"d/new.wav", "alias/sub/../new.wav", true},
      {"d/new.wav", "d/dangling.wav", true},  // writing the link would create new.wav
      {"d/new.wav", "d/New.wav", false},
      {"d/new.wav", "d/sub/new.wav", false},
      {"d/gone/../new.wav", "d/new.wav", true},
  };
  for (const auto& c : cases) {
    const std::string a = TestPath(c.a);
    const std::string b = TestPath(c.b);
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(IsSameFile(a, b), c.same);
    EXPECT_EQ(IsSameFile(b, a), c.same);
    EXPECT_EQ(IsSameFile(IdentifyFile(a), IdentifyFile(b)), c.same);
  }
  // A relative spelling against the absolute one, and nothing against nothing.
  EXPECT_TRUE(IsSameFile(relative, TestPath("d/hard.wav")));
  EXPECT_EQ(NormalisedPath(relative), NormalisedPath(TestPath("d/pcm.wav")));
  EXPECT_FALSE(IsSameFile("", ""));
  EXPECT_FALSE(IsSameFile(IdentifyFile(""), IdentifyFile("")));
}

TEST(FileIdentity, NormalisedPaths) {
  MakeFixture();
  const std::string real = NormalisedPath(TestPath("d"));
  EXPECT_EQ(real, fs::canonical(TestPath("d")).string());
  EXPECT_EQ(NormalisedPath(TestPath("alias/sub/../link.wav")), real + "/pcm.wav");
  EXPECT_EQ(NormalisedPath(TestPath("alias/x/./y//z.mp3/")), real + "/x/y/z.mp3");
  EXPECT_EQ(NormalisedPath("/"), "/");
  EXPECT_EQ(NormalisedPath("/.."), "/");
  EXPECT_EQ(NormalisedPath(""), "");
  // A loop of links ends instead of running on.
  fs::create_symlink("loop2", TestPath("loop1"));
  fs::create_symlink("loop1", TestPath("loop2"));
  EXPECT_FALSE(NormalisedPath(TestPath("loop1")).empty());
}

TEST(FileIdentity, ConvNames) {
  EXPECT_EQ(ConvName("/m/take.mp3", 1), "/m/take_conv.mp3");
  EXPECT_EQ(ConvName("/m/take.mp3", 2), "/m/take_conv2.mp3");
  EXPECT_EQ(ConvName("/m/take.mp3", 12), "/m/take_conv12.mp3");
  EXPECT_EQ(ConvName("/m/a.tar.wav", 1), "/m/a.tar_conv.wav");
  EXPECT_EQ(ConvName("/m.d/noext", 1), "/m.d/noext_conv");
  EXPECT_EQ(ConvName(R"(C:\m\song.wma)", 1), R"(C:\m\song_conv.wma)");
  // A name longer than the split takes still keeps its folder.
  const std::string longName = "/m/" + std::string(300, 'x') + ".wav";
  EXPECT_EQ(ConvName(longName, 1), "/m/" + std::string(300, 'x') + "_conv.wav");
}

TEST(FileIdentity, PickOutputNameAvoidsEveryFileToKeep) {
  MakeFixture();
  const std::string take = TestPath("d/take.mp3");
  const struct {
    const char* candidate;
    std::vector<std::string> keep;
    const char* want;
  } cases[] = {
      {"d/take.mp3", {"d/take.flac"}, "d/take.mp3"},
      {"d/./pcm.wav", {"d/pcm.wav"}, "d/./pcm_conv.wav"},  // the input by another spelling
      {"d/hard.wav", {"d/pcm.wav"}, "d/hard_conv.wav"},
      {"alias/pcm.wav", {"d/link.wav"}, "alias/pcm_conv.wav"},
      // an earlier output of the run, then its "_conv" name too
      {"d/take.mp3", {"d/take.flac", "d/take.ogg", "d/take.mp3"}, "d/take_conv.mp3"},
      {"d/take.mp3", {"d/take.mp3", "d/take_conv.mp3"}, "d/take_conv2.mp3"},
      {"d/take.mp3", {"d/take_conv.mp3", "d/take.mp3", "d/take_conv2.mp3"}, "d/take_conv3.mp3"},
      {"d/take.mp3", {"d/take_conv.mp3"}, "d/take.mp3"},
      // names that differ only in case are kept apart
      {"d/a.wav", {"d/A.wav"}, "d/a_conv.wav"},
      {"d/TAKE.mp3", {"d/take.mp3"}, "d/TAKE_conv.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.candidate) + " -> " + c.want);
    std::vector<std::string> keep;
    for (const std::string& k : c.keep) keep.push_back(TestPath(k));
    EXPECT_EQ(PickOutputName(TestPath(c.candidate), keep), TestPath(c.want));
  }
}

TEST(FileIdentity, AnOutputDecidedBeforeItExistedIsStillKnownOnceItIsInPlace) {
  fs::create_directories(TestPath("d"));
  // Decided while it did not exist, then written to a temporary file renamed into place.
  const std::vector<FileIdentity> keep{IdentifyFile(TestPath("d/take.mp3"))};
  std::ofstream(TestPath("d/.take.part")) << "mp3";
  fs::rename(TestPath("d/.take.part"), TestPath("d/take.mp3"));
  EXPECT_EQ(PickOutputName(TestPath("d/./take.mp3"), keep), TestPath("d/./take_conv.mp3"));

  // Known with its inode, then replaced by a new file under the same name.
  const std::vector<FileIdentity> known{IdentifyFile(TestPath("d/take.mp3"))};
  std::ofstream(TestPath("d/.take.part")) << "mp3 again";
  fs::rename(TestPath("d/.take.part"), TestPath("d/take.mp3"));
  EXPECT_EQ(PickOutputName(TestPath("d/take.mp3"), known), TestPath("d/take_conv.mp3"));
}

}  // namespace
