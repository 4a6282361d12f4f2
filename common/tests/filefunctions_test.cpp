/*
 * Checks where the program believes it lies and how a file is deleted by force. The path tests
 * cover both a replaced program path and the real one. The deletion tests look at the disk as well
 * as the result, since 0 stands for a deleted file and for a missing one alike.
 */
#include "common/filefunctions.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/pathfunctions.h"
#include "platform/win/winbase.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class ModulePath : public ::testing::Test {
 protected:
  // The replaced path would otherwise stay in force for the real-program test.
  void TearDown() override { SetModuleFileNameForTesting(""); }
};

TEST_F(ModulePath, FolderOfTheProgramEndsInASeparator) {
  SetModuleFileNameForTesting("/opt/wavro/bin/Wavro");
  EXPECT_EQ(GetModulePath(), "/opt/wavro/bin/Wavro");
  EXPECT_EQ(GetModuleFolder(), "/opt/wavro/bin/");
}

TEST_F(ModulePath, RealProgramLiesInTheProgramFolder) {
  EXPECT_EQ(fs::path(GetModuleFolder()), fs::path(wavro::test::ProgramDir().string() + "/"));
  EXPECT_TRUE(FileExists(GetModulePath()));
}

TEST(DeleteFileForce, DeletesAReadOnlyFile) {
  const std::string file = wavro::test::TestPath("readonly.ini");
  WriteFile(file, "[SAVE]\n");
  // Leaves no write permission for anyone, so the deletion has to cope with a read-only file.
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
  // symlink_status looks at the link itself; a plain status call would follow it to the target.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
  ASSERT_TRUE(fs::exists(target));
  // The write bit must still be off: clearing the attribute through the link would have switched
  // it on.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(DeleteFileForce, MissingFileGivesZeroAndTouchesNothing) {
  const std::string neighbour = wavro::test::TestPath("keep.txt");
  WriteFile(neighbour, "keep");
  EXPECT_EQ(DeleteFileForce(wavro::test::TestPath("missing.txt")), 0);
  EXPECT_TRUE(fs::exists(neighbour));
  EXPECT_EQ(fs::file_size(neighbour), 4u);
}

TEST(DeleteFileForce, FolderCannotBeDeletedAsAFile) {
  const fs::path folder = wavro::test::TestDir() / "sub";
  fs::create_directory(folder);
  // The 1 tells a path that is still occupied from one that is free, which gives 0.
  EXPECT_EQ(DeleteFileForce(folder.string()), 1);
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
