/*
 * Checks settings storage at three levels: the root name taken from Setting.ini beside the
 * program, the profile functions that work through the current application object, and direct
 * access to an ini file with CIniCreate. The registry tests must place the program's path before
 * they ask for the root, because the lookup starts from that path. Failures are expected as
 * results or as the caller's default, not as exceptions.
 */
#include "common/cinicreate.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/afxcore/cwinapp.h"
#include "platform/win/winbase.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& text) {
  // An output stream does not create folders, so without this the write would fail silently.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The program lies in a folder of the test, so "Setting.ini" beside it is the test's file.
class RegistryRoot : public ::testing::Test {
 protected:
  void PlaceProgramIn(const fs::path& folder) {
    fs::create_directories(folder);
    SetModuleFileNameForTesting((folder / "Wavro").string());
  }
  // The replaced path outlives the fixture object; left in place, it would lead later tests to
  // this test's folder.
  void TearDown() override { SetModuleFileNameForTesting(""); }
};

TEST_F(RegistryRoot, SettingFileNamesTheRoot) {
  // A missing file and a missing key both give the default root. The "case" row shows that section
  // and key match without case, and that blanks around the value are dropped while the inner one
  // stays.
  const struct {
    const char* name;
    const char* content;  // null: no Setting.ini
    const char* root;
  } cases[] = {
      {"missing", nullptr, "TARN"},
      {"other", "[SAVE]\r\nRegPos=Other\r\n", "Other"},
      {"empty", "[SAVE]\nRegPos=\n", ""},
      {"case", "[save]\nregpos = Mixed Case \n", "Mixed Case"},
      {"no-key", "[SAVE]\nOther=1\n", "TARN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = wavro::test::TestDir() / c.name;
    PlaceProgramIn(folder);
    if (c.content) WriteFile(folder / "Setting.ini", c.content);
    EXPECT_EQ(GetRegistryRoot(), c.root);
  }
}

TEST_F(RegistryRoot, CopiesInDifferentFoldersKeepSeparateSettings) {
  const fs::path a = wavro::test::TestDir() / "a", b = wavro::test::TestDir() / "b";
  WriteFile(a / "Setting.ini", "[SAVE]\nRegPos=Other\n");
  PlaceProgramIn(a);
  {
    // The block ends this application's life before the second one is built, so the profile
    // functions meet one application at a time.
    CWinApp app("Wavro");
    app.SetRegistryKey(GetRegistryRoot().c_str());
    ASSERT_TRUE(ProfileWriteInt("DATA", "VOL", 150));
    ASSERT_TRUE(ProfileWriteString("data", "LASTDIR", "/music"));
    EXPECT_EQ(ProfileGetInt("DATA", "VOL", 100), 150);
    EXPECT_EQ(ProfileGetString("DATA", "LASTDIR", ""), "/music");
  }
  // The root names the folder and the application name the file, so another root means another
  // file.
  EXPECT_TRUE(fs::exists(wavro::test::TestConfigDir() / "Other" / "Wavro.ini"));

  PlaceProgramIn(b);  // no Setting.ini: the default root
  CWinApp app("Wavro");
  app.SetRegistryKey(GetRegistryRoot().c_str());
  EXPECT_STREQ(app.m_pszRegistryKey, "TARN");
  // The 150 stored above lies under the other root; getting the default back proves that the two
  // copies share nothing.
  EXPECT_EQ(ProfileGetInt("DATA", "VOL", 100), 100);
  EXPECT_EQ(ProfileGetString("DATA", "LASTDIR", "none"), "none");
}

TEST(ProfileFunctions, WithoutApplicationGiveDefaultsAndFail) {
  // Guards the precondition: an application left alive by an earlier test would make the calls
  // below succeed.
  ASSERT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(ProfileGetInt("DATA", "VOL", 4), 4);
  EXPECT_EQ(ProfileGetString("DATA", "x", "d"), "d");
  EXPECT_FALSE(ProfileWriteInt("DATA", "VOL", 1));
  EXPECT_FALSE(ProfileWriteString("DATA", "x", "y"));
}

TEST(CIniCreate, WritesAndReadsValues) {
  const std::string path = wavro::test::TestPath("test.ini");
  CIniCreate ini;
  EXPECT_EQ(ini.Create(path), 0);  // nothing to delete
  ini.WriteInt("SAVE", "Count", -5);
  EXPECT_NE(ini.WriteString("SAVE", "Name", "value"), 0);
  EXPECT_EQ(ReadAll(path).find("Count=-5") != std::string::npos, true) << ReadAll(path);
  // The result is unsigned, so the cast is needed to get the stored -5 back as a negative number.
  EXPECT_EQ(static_cast<int>(ini.GetInt("save", "count", 0)), -5);
  EXPECT_EQ(ini.GetInt("SAVE", "Missing", 12), 12u);
  EXPECT_EQ(ini.GetString("SAVE", "NAME", "d"), "value");
  EXPECT_EQ(ini.GetString("SAVE", "Missing", "d"), "d");

  // A second object has only the path, so the value it returns must have come from the file.
  CIniCreate reader;
  reader.SetPath(path);
  EXPECT_EQ(reader.GetString("SAVE", "Name", ""), "value");
}

TEST(CIniCreate, LongValuesAreCutAt259Characters) {
  const std::string path = wavro::test::TestPath("long.ini");
  const std::string value(300, 'v');
  WriteFile(path, "[SAVE]\nRegPos=" + value + "\n");
  CIniCreate ini;
  ini.SetPath(path);
  // Of the 300 characters the last 41 are lost, and the call gives no sign of it.
  EXPECT_EQ(ini.GetString("SAVE", "RegPos", ""), value.substr(0, 259));
}

TEST(CIniCreate, CreateDeletesAReadOnlyFile) {
  const std::string path = wavro::test::TestPath("ro.ini");
  WriteFile(path, "[SAVE]\nOld=1\n");
  fs::permissions(path, fs::perms::owner_read);
  CIniCreate ini;
  EXPECT_EQ(ini.Create(path), 0);
  // Create leaves no file behind; the first write below makes it.
  EXPECT_FALSE(fs::exists(path));
  ini.WriteInt("SAVE", "New", 2);
  EXPECT_EQ(ini.GetInt("SAVE", "Old", 0), 0u);
  EXPECT_EQ(ini.GetInt("SAVE", "New", 0), 2u);
}

TEST(CIniCreate, FailuresAreResults) {
  CIniCreate ini;
  // A folder in the way cannot be deleted as a file.
  const fs::path folder = wavro::test::TestDir() / "Setting.ini";
  fs::create_directory(folder);
  EXPECT_EQ(ini.Create(folder.string()), 1);
  EXPECT_TRUE(fs::is_directory(folder));

  // SetPath takes a path whose folder does not exist; the trouble shows later, as 0 from the write
  // and as the default from the read.
  ini.SetPath(wavro::test::TestPath("no-such-folder/Setting.ini"));
  EXPECT_EQ(ini.WriteString("SAVE", "RegPos", "x"), 0);
  EXPECT_EQ(ini.GetString("SAVE", "RegPos", "TARN"), "TARN");
}

}  // namespace
