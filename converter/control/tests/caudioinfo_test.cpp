#include "converter/control/caudioinfo.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "common/cinicreate.h"
#include "platform/afxcore/cwinapp.h"
#include "platform/win/registry.h"
#include "tests/support/testdirs.h"

namespace {

class CAudioInfoTest : public ::testing::Test {
 protected:
  // Must come before a test builds its first record, because Stored looks under this same key.
  CAudioInfoTest() { m_app.SetRegistryKey("TARN"); }

  // What the profile holds, with its type.
  static std::optional<RegistryValue> Stored(const char* entry) {
    return ProfileStore("TARN", "Wavro").GetValue("DATA", entry);
  }

  CWinApp m_app{"Wavro"};
};

void ExpectDefaults(const CAudioInfo& a) {
  EXPECT_EQ(a.EncType, 1);
  EXPECT_EQ(a.cbr_bps, 160);
  EXPECT_EQ(a.vbr, 0);
  EXPECT_EQ(a.Qual, 0);
  EXPECT_EQ(a.vbr_bps, 160);
  EXPECT_EQ(a.wma7, 24);
  EXPECT_EQ(a.wma4, 11);
  EXPECT_EQ(a.wmaPRX, "");
  EXPECT_EQ(a.wma2Pass, 0);
  EXPECT_EQ(a.wmaSelect, 1);
  EXPECT_EQ(a.VOL, 100);
}

void SetAll(CAudioInfo& a) {
  a.EncType = 3;
  a.cbr_bps = 320;
  a.vbr = 1;
  a.Qual = 9;
  a.vbr_bps = 64;
  a.wma7 = 2;
  a.wma4 = -5;  // no range check anywhere
  a.wmaPRX = "/home/me/profiles/voice.prx";
  a.wma2Pass = 1;
  a.wmaSelect = 2;
  a.VOL = 1000;
}

void ExpectAllSet(const CAudioInfo& a) {
  EXPECT_EQ(a.EncType, 3);
  EXPECT_EQ(a.cbr_bps, 320);
  EXPECT_EQ(a.vbr, 1);
  EXPECT_EQ(a.Qual, 9);
  EXPECT_EQ(a.vbr_bps, 64);
  EXPECT_EQ(a.wma7, 2);
  EXPECT_EQ(a.wma4, -5);
  EXPECT_EQ(a.wmaPRX, "/home/me/profiles/voice.prx");
  EXPECT_EQ(a.wma2Pass, 1);
  EXPECT_EQ(a.wmaSelect, 2);
  EXPECT_EQ(a.VOL, 1000);
}

TEST_F(CAudioInfoTest, FirstStartGivesTheDefaultsAndWritesNothing) {
  {
    // The inner scope destroys the record before the profile is examined, so a write by its
    // destructor would show up.
    CAudioInfo copy;
    ExpectDefaults(copy);
  }
  EXPECT_FALSE(Stored("VOL"));
}

TEST_F(CAudioInfoTest, SaveAndLoadEveryFieldWithItsType) {
  CAudioInfo a;
  SetAll(a);
  a.Save();
  // Built after the Save, so its values can come from the profile alone.
  CAudioInfo b;
  ExpectAllSet(b);
  EXPECT_EQ(Stored("VOL"), RegistryValue(DWORD{1000}));
  // Integers are stored unsigned: -5 goes in as 4294967291 and must load as -5 again.
  EXPECT_EQ(Stored("wma4"), RegistryValue(static_cast<DWORD>(-5)));
  EXPECT_EQ(Stored("wmaPRX"), RegistryValue(std::string("/home/me/profiles/voice.prx")));

  a.wmaPRX.clear();
  a.Save();  // an empty path is written too, as a text
  EXPECT_EQ(Stored("wmaPRX"), RegistryValue(std::string()));
}

TEST_F(CAudioInfoTest, SectionNamesIgnoreCase) {
  ProfileWriteInt("data", "VOL", 42);
  ProfileWriteString("Data", "wmaPRX", "x.prx");
  CAudioInfo a;
  EXPECT_EQ(a.VOL, 42);
  EXPECT_EQ(a.wmaPRX, "x.prx");
}

TEST_F(CAudioInfoTest, OnlyTheMasterSavesAtDestruction) {
  {
    CAudioInfo master(CAudioInfo::Role::Master);
    EXPECT_TRUE(master.IsMaster());
    CAudioInfo copy(master);
    EXPECT_FALSE(copy.IsMaster());
    copy.VOL = 10;
    CAudioInfo loaded;  // a settings dialog's own record
    loaded.VOL = 20;
  }
  // Neither the copy's 10 nor the loaded record's 20 remains.
  EXPECT_EQ(Stored("VOL"), RegistryValue(DWORD{100}));  // the master's value, written at its end

  {
    CAudioInfo master(CAudioInfo::Role::Master);
    CAudioInfo edited;
    SetAll(edited);
    master = edited;  // taking a dialog's record back keeps the master a master
    EXPECT_TRUE(master.IsMaster());
    ExpectAllSet(master);
    EXPECT_EQ(Stored("VOL"), RegistryValue(DWORD{100}));  // assignment writes nothing
  }
  CAudioInfo after;
  ExpectAllSet(after);
}

// The stored file's inode: every replacement puts a new file in its place. 0 while there is none.
ino_t StoredFileVersion() {
  struct stat st {};
  const std::string path = (wavro::test::TestConfigDir() / "TARN" / "Wavro.ini").string();
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(CAudioInfoTest, AVolumeChangeReplacesTheFileOnceAndAnUnchangedRecordNever) {
  { CAudioInfo master(CAudioInfo::Role::Master); }  // a first start stores the defaults at the end
  const ino_t first = StoredFileVersion();
  ASSERT_NE(first, 0u);
  {
    CAudioInfo master(CAudioInfo::Role::Master);
    master.Save();  // the main dialog's save after a hub that changed nothing
  }
  EXPECT_EQ(StoredFileVersion(), first);

  CAudioInfo master(CAudioInfo::Role::Master);
  CAudioInfo hub(master);
  hub.VOL = 40;
  hub.Save();  // the hub saves its copy after the volume dialog
  const ino_t changed = StoredFileVersion();
  EXPECT_NE(changed, first);
  master = hub;   // OK
  master.Save();  // the main dialog's save once the hub has closed
  EXPECT_EQ(StoredFileVersion(), changed);
  EXPECT_EQ(Stored("VOL"), RegistryValue(DWORD{40}));
}

TEST_F(CAudioInfoTest, AProcessKilledWhileSavingLeavesOneWholeRecord) {
  CAudioInfo a;
  CAudioInfo b;
  SetAll(b);
  a.Save();
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        b.Save();
        a.Save();
      }
    }
    // Killed after a few of its saves, at whatever step it has reached.
    ino_t seen = StoredFileVersion();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int replaced = 0; replaced < 1 + round % 5 && std::chrono::steady_clock::now() < deadline;)
      if (const ino_t now = StoredFileVersion(); now != seen) {
        seen = now;
        ++replaced;
      }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const CAudioInfo stored;
    if (stored.VOL == b.VOL)
      ExpectAllSet(stored);
    else
      ExpectDefaults(stored);
  }
}

// 814 sets the switch and 810 clears it; 809 and 0 leave it at 1.
TEST_F(CAudioInfoTest, ErrorHintSwitchesTwoPass) {
  CAudioInfo a;
  a.ApplyErrorHint(814);
  EXPECT_EQ(a.wma2Pass, 1);
  a.ApplyErrorHint(809);
  a.ApplyErrorHint(0);
  EXPECT_EQ(a.wma2Pass, 1);
  a.ApplyErrorHint(810);
  EXPECT_EQ(a.wma2Pass, 0);
  a.ApplyErrorHint(813);
  EXPECT_EQ(a.wma2Pass, 0);
}

// A plain TEST, without the fixture and its CWinApp.
TEST(CAudioInfoNoApplication, GivesDefaults) {
  CAudioInfo master(CAudioInfo::Role::Master);
  ExpectDefaults(master);
}

}  // namespace
