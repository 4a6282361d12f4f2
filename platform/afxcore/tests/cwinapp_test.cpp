/*
 * Exercises application objects against a module file name set by the test and a profile store
 * kept on disk below the test configuration directory. The first tests follow which object
 * AfxGetApp returns while objects are built and destroyed, in nested and in reversed order. The
 * others write profile values through one object and read them back through the same or another
 * one; registry key and application name together select the stored values. One test expects the
 * directory to be empty, so nothing may have been written to it beforehand.
 */
#include "platform/afxcore/cwinapp.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/win/winbase.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CWinApp, CurrentApplicationAndItsName) {
  SetModuleFileNameForTesting("/opt/wavro/Wavro.bin");
  {
    // Without a name, the object takes it from the module path: "/opt/wavro/Wavro.bin" loses its
    // directory and extension and leaves "Wavro".
    CWinApp unnamed;
    EXPECT_STREQ(unnamed.m_pszAppName, "Wavro");
    EXPECT_EQ(AfxGetApp(), &unnamed);
    {
      CWinApp named("Jotter");
      EXPECT_STREQ(named.m_pszAppName, "Jotter");
      EXPECT_EQ(AfxGetApp(), &named);
    }
    // The end of the inner object makes the outer one current again.
    EXPECT_EQ(AfxGetApp(), &unnamed);
    EXPECT_TRUE(unnamed.InitInstance());
    EXPECT_EQ(unnamed.ExitInstance(), 0);
  }
  SetModuleFileNameForTesting("");
  EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST(CWinApp, DestroyedOutOfOrderLeavesNoStaleCurrentApplication) {
  auto first = std::make_unique<CWinApp>("First");
  {
    CWinApp second("Second");
    // The older object goes while the newer one is current. That must not disturb second, and when
    // second goes too, the destroyed first must not come back as current.
    first.reset();
    EXPECT_EQ(AfxGetApp(), &second);
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST(CWinApp, WithoutRegistryKeyReadsGiveDefaultsAndWritesFail) {
  CWinApp app("Wavro");
  EXPECT_EQ(app.m_pszRegistryKey, nullptr);
  EXPECT_EQ(app.GetProfileInt("DATA", "VOL", 7), 7u);
  EXPECT_EQ(app.GetProfileString("DATA", "x", "def"), "def");
  EXPECT_EQ(app.GetProfileString("DATA", "x"), "");
  EXPECT_FALSE(app.WriteProfileInt("DATA", "VOL", 1));
  EXPECT_FALSE(app.WriteProfileString("DATA", "x", "y"));
  // A refused write must not leave even an empty file or directory behind.
  EXPECT_TRUE(fs::is_empty(wavro::test::TestConfigDir()));
}

TEST(CWinApp, ProfileValuesLiveUnderRootAndApplication) {
  CWinApp app("Wavro");
  app.SetRegistryKey("TARN");
  EXPECT_STREQ(app.m_pszRegistryKey, "TARN");
  ASSERT_TRUE(app.WriteProfileInt("DATA", "VOL", -5));
  // The section is written here as "data" and above as "DATA", then read with the spellings
  // swapped, so section names must match regardless of case.
  ASSERT_TRUE(app.WriteProfileString("data", "LASTDIR", "/home/me/Music"));
  // The value is returned unsigned, so -5 comes back wrapped and needs the cast.
  EXPECT_EQ(static_cast<int>(app.GetProfileInt("data", "VOL", 0)), -5);
  EXPECT_EQ(app.GetProfileString("DATA", "LASTDIR", ""), "/home/me/Music");
  // A text is not an integer and an integer is not a text.
  EXPECT_EQ(app.GetProfileInt("DATA", "LASTDIR", 3), 3u);
  EXPECT_EQ(app.GetProfileString("DATA", "VOL", "none"), "none");

  const fs::path file = wavro::test::TestConfigDir() / "TARN" / "Wavro.ini";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_NE(ReadAll(file).find("/home/me/Music"), std::string::npos);

  // Another application object on the same key sees the values.
  CWinApp again("Wavro");
  again.SetRegistryKey("TARN");
  EXPECT_EQ(again.GetProfileString("DATA", "LASTDIR", ""), "/home/me/Music");

  // A null value removes the entry, a null entry the section.
  ASSERT_TRUE(app.WriteProfileString("DATA", "LASTDIR", nullptr));
  EXPECT_EQ(app.GetProfileString("DATA", "LASTDIR", "gone"), "gone");
  // VOL still holds -5 at this point; reading the default 9 afterwards proves that the whole
  // section went.
  ASSERT_TRUE(app.WriteProfileString("DATA", nullptr, nullptr));
  EXPECT_EQ(static_cast<int>(app.GetProfileInt("DATA", "VOL", 9)), 9);
}

TEST(CWinApp, RootsKeepSeparateValues) {
  CWinApp first("Wavro");
  first.SetRegistryKey("Other");
  ASSERT_TRUE(first.WriteProfileInt("data", "Audio", 2));
  CWinApp second("Wavro");
  second.SetRegistryKey("TARN");
  // Application, section and entry are the same as for first; only the root differs, so the
  // default 0 must come back.
  EXPECT_EQ(second.GetProfileInt("data", "Audio", 0), 0u);
  EXPECT_EQ(first.GetProfileInt("data", "Audio", 0), 2u);
}

// As on the platform, an empty root leaves the application's key directly below Software.
TEST(CWinApp, EmptyRootIsTakenAsItIs) {
  CWinApp app("Wavro");
  app.SetRegistryKey("");
  EXPECT_STREQ(app.m_pszRegistryKey, "");
  ASSERT_TRUE(app.WriteProfileInt("data", "Audio", 3));
  EXPECT_EQ(app.GetProfileInt("DATA", "Audio", 0), 3u);
  CWinApp rooted("Wavro");
  rooted.SetRegistryKey("TARN");
  EXPECT_EQ(rooted.GetProfileInt("DATA", "Audio", 0), 0u);
}

}  // namespace
