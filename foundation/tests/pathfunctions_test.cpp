/*
 * Checks how paths are split and trimmed, where the program says it lies, and how files are found
 * and deleted. The splitting tests work on strings alone, while the deletion tests make real files
 * through the test directory helpers and look at the disk afterwards. The program path can be
 * overridden, and that override is shared state which its fixture clears after each test.
 */
#include "foundation/pathfunctions.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/winbase.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;

struct SplitCase {
  const char* path;
  const char* drive;
  const char* dir;
  const char* title;
  const char* folder;
  const char* withoutExt;
};

// In each row folder is drive plus dir, and withoutExt is folder plus title. Both slashes
// separate, and only a dot after the last separator starts an extension, so "my.dir" stays whole
// while ".hidden" is all extension and leaves an empty title.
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

TEST(PathFunctions, TooLongPartEmptiesTheSplit) {
  // 255 bytes is the longest title that is kept. One byte more empties every part, so the folder
  // comes back empty too although it is short itself.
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
  // Each round adds 16 bytes, five 3-byte characters and a slash, so dir ends at 1009 bytes. That
  // folder is kept, while the one of 5000 bytes below is refused.
  EXPECT_EQ(GetPathWithoutExt(dir + "曲.flac"), dir + "曲");
  EXPECT_EQ(GetPathFolder(dir + "曲.flac"), dir);
  EXPECT_EQ(GetPathFolder(std::string(5000, '/') + "a.wav"), "");
}

TEST(PathFunctions, TrimTrailingBackslash) {
  // The whole run of backslashes at the end goes, even the one of a drive root. A forward slash
  // stays.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\dir\\\\\\", "C:\\dir"}, {"C:\\dir", "C:\\dir"}, {"C:\\", "C:"}, {"\\\\", ""}, {"", ""},
      {"/dir/", "/dir/"},           {"曲\\", "曲"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimTrailingBackslash(in), out) << in;
}

class ModulePath : public ::testing::Test {
 protected:
  // A later test asks for the real program path, so a name set by one test must not carry over.
  void TearDown() override { SetModuleFileNameForTesting(""); }
};

TEST_F(ModulePath, FolderOfTheProgramEndsInASeparator) {
  SetModuleFileNameForTesting("/opt/wavro/bin/Wavro");
  EXPECT_EQ(GetModulePath(), "/opt/wavro/bin/Wavro");
  EXPECT_EQ(GetModuleFolder(), "/opt/wavro/bin/");
}

TEST_F(ModulePath, RealProgramLiesInTheProgramFolder) {
  // Path comparison goes element by element and a trailing slash counts as an empty last element,
  // so the slash has to be added to the expected folder.
  EXPECT_EQ(fs::path(GetModuleFolder()), fs::path(wavro::test::ProgramDir().string() + "/"));
  EXPECT_TRUE(FileExists(GetModulePath()));
}

void WriteFile(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the caller goes on.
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

TEST(DeleteFileForce, DeletesAReadOnlyFile) {
  const std::string file = wavro::test::TestPath("readonly.ini");
  WriteFile(file, "[SAVE]\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(DeleteFileForce(file), 0);
  EXPECT_FALSE(fs::exists(file));
}

TEST(DeleteFileForce, LinkIsDeletedAndTheFileItNamesKeepsItsAttributes) {
  const std::string target = wavro::test::TestPath("target.wma");
  const std::string link = wavro::test::TestPath("link.wma");
  WriteFile(target, "keep");
  fs::permissions(target, fs::perms::owner_read);
  fs::create_symlink(target, link);
  EXPECT_EQ(DeleteFileForce(link), 0);
  // symlink_status looks at the link itself; a check that follows links would report on the
  // target.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
  ASSERT_TRUE(fs::exists(target));
  // Changing permissions by path follows links, so a write bit here would show that the deletion
  // had reached through to the target.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(DeleteFileForce, MissingFileGivesZeroAndTouchesNothing) {
  const std::string neighbour = wavro::test::TestPath("keep.txt");
  WriteFile(neighbour, "keep");
  // A missing file gives the same 0 as a successful deletion, so the result alone does not tell
  // them apart.
  EXPECT_EQ(DeleteFileForce(wavro::test::TestPath("missing.txt")), 0);
  EXPECT_TRUE(fs::exists(neighbour));
  EXPECT_EQ(fs::file_size(neighbour), 4u);
}

TEST(DeleteFileForce, FolderCannotBeDeletedAsAFile) {
  const fs::path folder = wavro::test::TestDir() / "sub";
  fs::create_directory(folder);
  EXPECT_EQ(DeleteFileForce(folder.string()), 1);
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
