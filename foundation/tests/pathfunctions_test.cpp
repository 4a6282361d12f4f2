/*
 * Checks path splitting, trimming and the existence test against literal expectations. One table
 * drives all five getters, and separate tests cover the extension, the length limits and the
 * trimming. Only the existence test touches the disk, through the test folder helpers.
 */
#include "foundation/pathfunctions.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;

// What the five getters must give for one path. In each row folder is drive plus dir, and
// withoutExt is folder plus title, so a new row has to agree with itself. The extension has no
// column.
struct SplitCase {
  const char* path;
  const char* drive;
  const char* dir;
  const char* title;
  const char* folder;
  const char* withoutExt;
};

// Dots count only after the last separator, so "my.dir" keeps its dot and "file" has no extension.
// In ".hidden" the only dot comes first, which makes the whole name an extension and leaves the
// title empty.
const SplitCase kSplitCases[] = {
    {"C:\\Music\\a.mp3", "C:", "\\Music\\", "a", "C:\\Music\\", "C:\\Music\\a"},
    {"C:/Music/a.mp3", "C:", "/Music/", "a", "C:/Music/", "C:/Music/a"},
    {"C:\\dir/sub\\name.wav", "C:", "\\dir/sub\\", "name", "C:\\dir/sub\\", "C:\\dir/sub\\name"},
    {"/home/me/Music/a.flac", "", "/home/me/Music/", "a", "/home/me/Music/", "/home/me/Music/a"},
    {"C:\\a\\b.c.wav", "C:", "\\a\\", "b.c", "C:\\a\\", "C:\\a\\b.c"},
    {"C:\\my.dir\\file", "C:", "\\my.dir\\", "file", "C:\\my.dir\\", "C:\\my.dir\\file"},
    {"/my.dir/file", "", "/my.dir/", "file", "/my.dir/", "/my.dir/file"},
    {"a.wav", "", "", "a", "", "a"},
    {"C:a.wav", "C:", "", "a", "C:", "C:a"},
    {"C:\\dir\\", "C:", "\\dir\\", "", "C:\\dir\\", "C:\\dir\\"},
    {"/dir/.hidden", "", "/dir/", "", "/dir/", "/dir/"},
    {"/音楽/曲.wav", "", "/音楽/", "曲", "/音楽/", "/音楽/曲"},
    {"", "", "", "", "", ""},
};

TEST(PathFunctions, SplitTable) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetPathDrive(c.path), c.drive);
    EXPECT_EQ(GetPathDir(c.path), c.dir);
    EXPECT_EQ(GetPathTitle(c.path), c.title);
    EXPECT_EQ(GetPathFolder(c.path), c.folder);
    EXPECT_EQ(GetPathWithoutExt(c.path), c.withoutExt);
  }
}

TEST(PathFunctions, SplitKeepsOnlyTheLastExtension) {
  const PathParts parts = SplitPath("C:\\a\\b.c.wav");
  EXPECT_EQ(parts.fname, "b.c");
  EXPECT_EQ(parts.ext, ".wav");
}

// With its terminating zero a 256-byte name needs 257 bytes and overflows the 256-byte buffer,
// while 255 just fits. The folder comes back empty too, although it is short itself.
TEST(PathFunctions, TooLongPartEmptiesTheSplit) {
  const std::string longName(256, 'x');
  EXPECT_EQ(GetPathFolder("C:\\dir\\" + longName + ".wav"), "");
  EXPECT_EQ(GetPathTitle("C:\\dir\\" + longName + ".wav"), "");
  const std::string fits(255, 'x');
  EXPECT_EQ(GetPathTitle("C:\\dir\\" + fits + ".wav"), fits);
}

TEST(PathFunctions, DeepFoldersKeepTheirParts) {
  // A folder part far beyond 255 bytes, as deep UTF-8 library paths are.
  std::string dir = "/";
  while (dir.size() < 1000) dir += "アルバム名/";
  // Each added folder takes 16 bytes, so dir ends at 1 + 63 * 16 = 1009 bytes.
  EXPECT_EQ(GetPathWithoutExt(dir + "曲.flac"), dir + "曲");
  EXPECT_EQ(GetPathFolder(dir + "曲.flac"), dir);
  // 5000 separators exceed PATH_MAX, which is 4096 on Linux.
  EXPECT_EQ(GetPathFolder(std::string(5000, '/') + "a.wav"), "");
}

TEST(PathFunctions, TrimTrailingBackslash) {
  // Only backslashes go: "/dir/" stays whole, and "C:\" loses even the one that marks its root.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\dir\\\\\\", "C:\\dir"}, {"C:\\dir", "C:\\dir"}, {"C:\\", "C:"}, {"\\\\", ""}, {"", ""},
      {"/dir/", "/dir/"},           {"曲\\", "曲"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimTrailingBackslash(in), out) << in;
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// caller looks.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(FileExists, FilesAndFoldersExistMissingPathsDoNot) {
  const std::string file = wavro::test::TestPath("a.txt");
  WriteFile(file, "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(wavro::test::TestDir().string()));
  EXPECT_FALSE(FileExists(wavro::test::TestPath("missing.txt")));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace
