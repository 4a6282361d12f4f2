// The MP3, WMA and volume dialogs on templates with the controls their code uses (the resource
// library's own layouts are checked with the library), and the launchers without the library.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/cinicreate.h"
#include "converter/control/tests/testlocale.h"
#include "converter/dialogs/resdllhandle.h"
#include "converter/resources/resource.h"
#include "converter/settings/caudiodlg.h"
#include "converter/settings/csetformat.h"
#include "converter/settings/csetgogo.h"
#include "converter/settings/csetwma.h"
#include "converter/settings/cvolume.h"
#include "converter/settings/settingsruns.h"
#include "platform/afx/afxfiledialog.h"
#include "platform/afx/afxmsgbox.h"
#include "platform/afx/tests/dialogfixture.h"
#include "platform/afxcore/cwinapp.h"
#include "platform/wmf/wmsdk.h"

namespace {

using afx::DialogControl;
using afxtest::Control;
using afxtest::ModalScript;
using afxtest::RunModal;

// The control numbers here are the contract with the tests below: 1022 encode type, 1021 constant
// bit rate, 1005 the VBR switch, 1006 quality and 1023 VBR bit rate, with 1 and 2 as OK and
// Cancel. Numbers hold per dialog: 1021 and 1022 are lists here but plain labels in the WMA
// template.
afx::DialogTemplate GogoTemplate() {
  afx::DialogTemplate t;
  t.caption = "Gogo Setting";
  t.cx = 220;
  t.cy = 150;
  t.controls = {
      {DialogControl::Static, 1029, "Encode type", 7, 7, 80, 9},
      {DialogControl::ComboBox, 1022, "", 90, 5, 120, 80, CBS_DROPDOWNLIST},
      {DialogControl::Static, 1011, "MPEG1 Layer3(CBR) bit rate", 7, 25, 80, 9},
      {DialogControl::ComboBox, 1021, "", 90, 23, 120, 80, CBS_DROPDOWNLIST},
      {DialogControl::CheckBox, 1005, "Encode with VBR", 7, 43, 120, 10},
      {DialogControl::Static, 1007, "VBR settings:", 7, 60, 80, 9},
      {DialogControl::Static, 1008, "Quality", 7, 75, 80, 9},
      {DialogControl::ComboBox, 1006, "", 90, 73, 120, 80, CBS_DROPDOWNLIST},
      {DialogControl::Static, 1009, "MPEG2 Layer3(VBR) bit rate", 7, 93, 80, 9},
      {DialogControl::ComboBox, 1023, "", 90, 91, 120, 80, CBS_DROPDOWNLIST},
      {DialogControl::DefPushButton, 1, "OK", 105, 130, 50, 14},
      {DialogControl::PushButton, 2, "Cancel", 160, 130, 50, 14},
  };
  return t;
}

// Control 1035 has to stay a ComboBoxEx, because the defaults test casts it to CComboBoxEx to read
// the item images. Each version brings its own group: 1024 with label 1031 for V4, 1020 with label
// 1030 for V7, and 1032, 4002, 1013 and 1014 for PRX.
afx::DialogTemplate WmaTemplate() {
  afx::DialogTemplate t;
  t.caption = "WMA Setting";
  t.cx = 240;
  t.cy = 190;
  t.controls = {
      {DialogControl::Static, 1021, "Version", 7, 7, 40, 9},
      {DialogControl::ComboBoxEx, 1035, "", 50, 5, 60, 60},
      {DialogControl::Static, 1022, "encode", 115, 7, 40, 9},
      {DialogControl::Static, 1023, "Bit rate:", 7, 25, 60, 9},
      {DialogControl::Static, 1031, "WMA v4 bit rate", 7, 40, 70, 9},
      {DialogControl::ComboBox, 1024, "", 80, 38, 100, 80, CBS_DROPDOWNLIST},
      {DialogControl::Static, 1030, "WMA v7 bit rate", 7, 58, 70, 9},
      {DialogControl::ComboBox, 1020, "", 80, 56, 100, 80, CBS_DROPDOWNLIST},
      {DialogControl::Static, 1032, "PRX file", 7, 78, 70, 9},
      {DialogControl::Edit, 4002, "", 7, 90, 190, 14, ES_AUTOHSCROLL},
      {DialogControl::PushButton, 1013, "...", 200, 90, 30, 14},
      {DialogControl::CheckBox, 1014, "Two passes (PRX)", 7, 110, 120, 10},
      {DialogControl::Static, 1033, "About PRX files", 7, 128, 220, 30},
      {DialogControl::DefPushButton, 1, "OK", 125, 170, 50, 14},
      {DialogControl::PushButton, 2, "Cancel", 180, 170, 50, 14},
  };
  return t;
}

// There is no Cancel button, so the ways out that the volume test tries are OK, the close box and
// Escape.
afx::DialogTemplate VolumeTemplate() {
  afx::DialogTemplate t;
  t.caption = "Volume";
  t.cx = 150;
  t.cy = 60;
  t.controls = {
      {DialogControl::Static, 4005, "Volume (%)", 7, 9, 50, 9},
      {DialogControl::Edit, 4004, "", 60, 7, 50, 14, ES_AUTOHSCROLL},
      {DialogControl::DefPushButton, 1, "OK", 90, 40, 50, 14},
  };
  return t;
}

// The version list: 0 V4, 1 V7, 2 PRX.
int Version(CDialog& d) {
  // The cast result is used unchecked, so the dialog must already be created from a template with
  // a combo box at 1035. With no row selected this gives CB_ERR.
  return dynamic_cast<CComboBox*>(d.GetDlgItem(1035))->GetCurSel();
}
// An empty string stands for "no selection", which the MP3 test relies on for a bit rate its list
// lacks. The CB_ERR check comes first so that GetLBText is not asked for row -1.
std::string Selected(CDialog& d, int id) {
  auto* box = dynamic_cast<CComboBox*>(d.GetDlgItem(id));
  const int selected = box->GetCurSel();
  return selected == CB_ERR ? "" : box->GetLBText(selected);
}
// Folds BOOL into bool. The control must exist, as the pointer is used without a check.
bool Enabled(CDialog& d, int id) {
  return d.GetDlgItem(id)->IsWindowEnabled() != FALSE;
}
// Sends a real press and release through Qt, so a disabled button does not react. Tests therefore
// have to click a control while its group is enabled.
void Click(CDialog& d, int id) {
  QTest::mouseClick(Control<QAbstractButton>(d, id), Qt::LeftButton);
}

// googletest builds a new fixture object for each test, so app_ exists before SetUp and before any
// dialog or record of the test body. It is also the object through which the hub test reads the
// stored volume.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.SetRegistryKey("TARN");
    RegisterWavroResources();
  }
  // The handlers that tests install capture locals of the test body by reference. Clearing them
  // here keeps a later test from calling into variables that are gone.
  void TearDown() override {
    afx::SetMessageBoxHandlerForTesting({});
    afx::SetFileDialogHandlerForTesting({});
  }
  CWinApp app_{"Wavro"};
};

// ---- MP3 ----------------------------------------------------------------------------------------

TEST_F(SettingsTest, Mp3DefaultsOpenOnStereoAt160WithTheVbrListsOff) {
  CSetGOGO dlg;
  ASSERT_TRUE(dlg.InitModalIndirect(GogoTemplate()));
  RunModal(dlg, [&] {
    EXPECT_EQ(Selected(dlg, 1022), "Stereo");
    EXPECT_EQ(Selected(dlg, 1021), "160kbps");
    EXPECT_EQ(Selected(dlg, 1006), "0");
    EXPECT_EQ(Selected(dlg, 1023), "160kbps");
    EXPECT_FALSE(Control<QCheckBox>(dlg, 1005)->isChecked());
    EXPECT_EQ(Control<QComboBox>(dlg, 1021)->count(), 14);
    // The entry is padded with two spaces to the width of "160kbps", so a lookup by text has to
    // include them.
    EXPECT_EQ(Control<QComboBox>(dlg, 1023)->itemText(0).toStdString(), "  8kbps");
    // With VBR off, the constant bit rate list and its label are live and the five VBR controls
    // are not, although their lists are already filled and selected.
    for (int id : {1021, 1011}) EXPECT_TRUE(Enabled(dlg, id)) << id;
    for (int id : {1006, 1008, 1007, 1009, 1023}) EXPECT_FALSE(Enabled(dlg, id)) << id;
  });
}

// OK reads the disabled lists too. The constant bit rate list is switched off by the VBR click and
// still has its missing selection written back, turning 150 into -1, while 3, 4 and 24 survive
// because their lists contain them.
TEST_F(SettingsTest, Mp3VbrSwitchesTheListsAtOnceAndOkStoresEveryList) {
  CSetGOGO dlg;
  dlg.m_info.cbr_bps = 150;  // in no list: no selection, stored as -1
  dlg.m_info.EncType = 3;
  dlg.m_info.Qual = 4;
  dlg.m_info.vbr_bps = 24;
  ASSERT_TRUE(dlg.InitModalIndirect(GogoTemplate()));
  const INT_PTR result = RunModal(dlg, [&] {
    EXPECT_EQ(Selected(dlg, 1021), "");
    EXPECT_EQ(Selected(dlg, 1022), "MidSide Stereo");
    // The enabled states are checked before OK is pressed, which shows that the click itself
    // switches the groups and not the closing of the dialog.
    Click(dlg, 1005);
    EXPECT_FALSE(Enabled(dlg, 1021));
    EXPECT_FALSE(Enabled(dlg, 1011));
    for (int id : {1006, 1008, 1007, 1009, 1023}) EXPECT_TRUE(Enabled(dlg, id)) << id;
    // This has to be the last step, since OK ends the dialog whose controls the earlier lines
    // read.
    Click(dlg, 1);
  });
  EXPECT_EQ(result, static_cast<INT_PTR>(IDOK));
  EXPECT_EQ(dlg.m_info.vbr, 1);
  EXPECT_EQ(dlg.m_info.cbr_bps, -1);
  EXPECT_EQ(dlg.m_info.EncType, 3);
  EXPECT_EQ(dlg.m_info.Qual, 4);
  EXPECT_EQ(dlg.m_info.vbr_bps, 24);
}

TEST_F(SettingsTest, Mp3InJapanese) {
  // Declared before the dialog, so the language is in force while the texts are set, and given
  // back after the dialog is destroyed.
  wavro::test::ScopedLocale locale(wavro::test::kJapanese);
  CSetGOGO dlg;
  ASSERT_TRUE(dlg.InitModalIndirect(GogoTemplate()));
  RunModal(dlg, [&] {
    // The template's caption is "Gogo Setting", so finding the Japanese title shows that the
    // dialog's own code replaces the template's texts. The same goes for the two controls below.
    EXPECT_EQ(dlg.GetWidget()->windowTitle().toStdString(), "午後のこ～だ設定(MP3/Layer-3 WAV)");
    EXPECT_EQ(dlg.GetDlgItemText(1011), "MPEG1 Layer3(CBR)　ビットレート");
    EXPECT_EQ(dlg.GetDlgItemText(1005), "VBRでエンコする");
    EXPECT_EQ(Selected(dlg, 1022), "ステレオ");
    EXPECT_EQ(Selected(dlg, 1021), "160kbps");
  });
}

// ---- WMA ----------------------------------------------------------------------------------------

class NoV4Profiles : public CSetWMA {
 public:
  // Plays a system without version 4 profiles by answering 0 for that version and passing other
  // versions on. It works because the dialog asks for its counts through this virtual method.
  int ProfileCount(DWORD version) override {
    return version == wmf::WMT_VER_4_0 ? 0 : CSetWMA::ProfileCount(version);
  }
};

TEST_F(SettingsTest, WmaDefaultsOpenOnV7WithOnlyItsControlsEnabled) {
  CSetWMA dlg;
  ASSERT_TRUE(dlg.InitModalIndirect(WmaTemplate()));
  RunModal(dlg, [&] {
    EXPECT_EQ(Version(dlg), 1);
    // Both rate lists are filled and selected whichever version is chosen; the choice decides
    // which group is enabled.
    EXPECT_EQ(Selected(dlg, 1024), "128kbps Stereo");
    EXPECT_EQ(Selected(dlg, 1020), "128kbps Stereo");
    // The static cast is right only while the template creates 1035 as a ComboBoxEx. Each row's
    // image index equals its row, 0 to 2.
    auto* version = static_cast<CComboBoxEx*>(dlg.GetDlgItem(1035));
    ASSERT_EQ(version->GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(version->GetItemImage(i), i);
    for (int id : {1020, 1030}) EXPECT_TRUE(Enabled(dlg, id)) << id;
    for (int id : {1024, 1031, 1032, 4002, 1013, 1014}) EXPECT_FALSE(Enabled(dlg, id)) << id;
  });
  // The writer stand-in has both families.
  EXPECT_EQ(SystemProfileCount(wmf::WMT_VER_4_0), 11);
  EXPECT_EQ(SystemProfileCount(wmf::WMT_VER_7_0), 24);
  EXPECT_EQ(SystemProfileCount(wmf::WMT_VER_8_0), 0);
}

TEST_F(SettingsTest, WmaWithoutVersion4ProfilesOpensOnV7AndStoresNoV4Rate) {
  NoV4Profiles dlg;
  // Asks for V4, the version whose list will be empty. The dialog is expected to move on to row 1
  // instead of opening on a version with nothing to pick.
  dlg.m_info.wmaSelect = 0;
  ASSERT_TRUE(dlg.InitModalIndirect(WmaTemplate()));
  RunModal(dlg, [&] {
    EXPECT_EQ(Control<QComboBox>(dlg, 1024)->count(), 0);
    EXPECT_EQ(Version(dlg), 1);
    Click(dlg, 1);
  });
  EXPECT_EQ(dlg.m_info.wmaSelect, 1);
  // An empty list has no selection, and OK writes that down as -1, as the MP3 dialog does. The V7
  // rate is unaffected by the missing V4 profiles.
  EXPECT_EQ(dlg.m_info.wma4, -1);
  EXPECT_EQ(dlg.m_info.wma7, 24);
}

TEST_F(SettingsTest, WmaPrxBrowsingDroppingAndTheTwoPassSwitch) {
  CSetWMA dlg;
  dlg.m_info.wmaPRX = "/profiles/stored.prx";
  // Left empty for the whole test, so the handler reports a cancelled file dialog each time it is
  // asked.
  std::optional<std::string> answer;
  std::vector<std::string> initial;
  // Takes the place of the file dialog: it records the name the dialog was opened with, checks
  // filter and default extension, and returns at once, so the test does not wait for a user.
  afx::SetFileDialogHandlerForTesting([&](const CFileDialog& d) {
    initial.push_back(d.m_strFileName);
    EXPECT_EQ(d.m_strFilter, "PRX (*.PRX)|*.PRX|");
    EXPECT_EQ(d.m_strDefExt, "prx");
    return answer;
  });
  ASSERT_TRUE(dlg.InitModalIndirect(WmaTemplate()));
  const INT_PTR result = RunModal(dlg, [&] {
    QComboBox* version = Control<QComboBox>(dlg, 1035);
    // A key press makes the combo box report a user's choice; setting the index from code does not
    // emit Qt's activated signal. The enabled states below depend on the dialog noticing the
    // change.
    QTest::keyClick(version, Qt::Key_Down);  // V7 to PRX, as a user
    EXPECT_EQ(Version(dlg), 2);
    for (int id : {1032, 4002, 1013, 1014}) EXPECT_TRUE(Enabled(dlg, id)) << id;
    EXPECT_FALSE(Enabled(dlg, 1020));
    // Cancel in the file dialog puts the stored path back over what was typed.
    QLineEdit* path = Control<QLineEdit>(dlg, 4002);
    path->setText("/typed/but/not/kept.prx");
    Click(dlg, 1013);
    EXPECT_EQ(path->text().toStdString(), "/profiles/stored.prx");
    // Two drops in a row show that a new path replaces the previous one and is not added to it.
    dlg.OnDropFile("/dropped/one.prx");
    dlg.OnDropFile("/dropped/two.prx");
    EXPECT_EQ(path->text().toStdString(), "/dropped/two.prx");
    // Has to come before the switch back to V7, because the check box ignores clicks once it is
    // disabled.
    Click(dlg, 1014);
    QTest::keyClick(version, Qt::Key_Up);  // back to V7: the check box is off, its state kept
    EXPECT_FALSE(Enabled(dlg, 1014));
    Click(dlg, 1);
  });
  EXPECT_EQ(result, static_cast<INT_PTR>(IDOK));
  // One entry means the browse button opened the file dialog once. It began at the stored path,
  // not at the typed one, so typed text does not reach the record before browsing.
  EXPECT_EQ(initial, (std::vector<std::string>{"/profiles/stored.prx"}));
  // The record takes V7 as the version and still keeps the dropped path and the two-pass mark, so
  // a user who returns to PRX finds them again.
  EXPECT_EQ(dlg.m_info.wmaSelect, 1);
  EXPECT_EQ(dlg.m_info.wmaPRX, "/dropped/two.prx");
  EXPECT_EQ(dlg.m_info.wma2Pass, 1);
}

// ---- volume -------------------------------------------------------------------------------------

TEST_F(SettingsTest, VolumeOkCloseEscapeAndAWordThatIsNoNumber) {
  // Outlives the loop's dialogs and is filled by the handler, so each case clears it before it
  // starts; otherwise the messages of an earlier "abc" case would count for the next one.
  std::vector<std::string> messages;
  afx::SetMessageBoxHandlerForTesting([&](const std::string& text, UINT) {
    messages.push_back(text);
    return static_cast<int>(IDOK);
  });
  // The result code is not a column, because it follows from the others: -5 if the dialog stays
  // open, else IDCANCEL for the close box and IDOK for the button.
  struct Case {
    const char* typed;
    bool closeBox;  // else OK
    int expected;
    bool staysOpen;
  };
  // The close box stores as OK does: "150" gives 150 both ways. With "abc" both ways show the
  // message and keep 100, but OK leaves the dialog open for a correction while the close box still
  // closes it.
  for (const Case& c : {Case{"150", false, 150, false}, Case{"150", true, 150, false},
                        Case{"abc", false, 100, true}, Case{"abc", true, 100, false}}) {
    SCOPED_TRACE(std::string(c.typed) + (c.closeBox ? " close" : " OK"));
    messages.clear();
    CVolume dlg;
    ASSERT_TRUE(dlg.InitModalIndirect(VolumeTemplate()));
    bool open = false;
    const INT_PTR result = RunModal(dlg, [&] {
      QLineEdit* edit = Control<QLineEdit>(dlg, 4004);
      EXPECT_EQ(edit->text().toStdString(), "100");
      // Escape is tried while the field still holds 100. The dialog must survive it, or the rest
      // of the script would have no window to work on.
      QTest::keyClick(edit, Qt::Key_Escape);
      EXPECT_TRUE(dlg.GetWidget()->isVisible()) << "Escape closed the dialog";
      edit->setText(c.typed);
      if (c.closeBox)
        dlg.GetWidget()->close();
      else
        Click(dlg, 1);
      // Lets pending close events run first, so that the next line sees the settled state and not
      // one halfway through closing.
      QApplication::processEvents();
      // The widget may already be gone after a successful close, hence the null check before
      // asking for visibility.
      open = dlg.GetWidget() != nullptr && dlg.GetWidget()->isVisible();
    });
    EXPECT_EQ(dlg.m_nVolume, c.expected);
    EXPECT_EQ(open, c.staysOpen);
    // -5 is what RunModal gives here when the script ends with the dialog still open; it differs
    // from both IDOK and IDCANCEL, so the cases cannot be confused.
    const INT_PTR expected =
        c.staysOpen ? INT_PTR{-5} : static_cast<INT_PTR>(c.closeBox ? IDCANCEL : IDOK);
    EXPECT_EQ(result, expected);
    // Wrapping "abc" in std::string makes this compare characters; two plain char pointers would
    // be compared by address.
    EXPECT_EQ(messages, c.typed == std::string("abc")
                            ? std::vector<std::string>{"整数を入力してください。"}
                            : std::vector<std::string>{});
  }
}

// ---- without the resource library ------------------------------------------------------------

TEST_F(SettingsTest, WithoutTheResourceLibraryNothingOpensAndNothingChanges) {
  // TheResDll is shared with the other tests, and several of them assert that its module is
  // loaded. The checks that follow are EXPECT and not ASSERT, so a failure still reaches the Load
  // at the end.
  TheResDll().Free();
  CAudioInfo record;
  record.cbr_bps = 192;
  record.wma7 = 20;
  // Failing to open gives the same -2 as a cancelled dialog, so a caller handles both as "nothing
  // changed". RunVolume has no such code and hands back the volume it was given, 135.
  EXPECT_EQ(RunMp3Settings(record, nullptr), -2);
  EXPECT_EQ(RunWmaSettings(record, nullptr), -2);
  EXPECT_EQ(RunVolume(135, nullptr), 135);
  EXPECT_EQ(record.cbr_bps, 192);
  EXPECT_EQ(record.wma7, 20);
  EXPECT_TRUE(TheResDll().Load(kResourceLibraryName));
}

// ---- with the resource library ------------------------------------------------------------------

void ClickIn(QWidget* dialog, int id) {
  // Finds the control by its Qt object name, which is the control number in decimal. The launchers
  // create their dialogs internally, so a script gets just the QWidget and cannot use Click. The
  // button must exist.
  QTest::mouseClick(dialog->findChild<QAbstractButton*>(QString::number(id)), Qt::LeftButton);
}

// A launcher blocks until its dialog closes, so each script is set up before the call it serves.
// The blocks share one record on purpose: the cancelled second run is checked against the value
// that the first run left.
TEST_F(SettingsTest, TheLaunchersRunTheLibrarysTemplates) {
  ASSERT_NE(TheResDll().m_hModule, nullptr) << "libUipack.so is not beside the tests";
  CAudioInfo record;
  {
    // OK keeps a change, made through the dialog's own list.
    ModalScript script({[](QWidget* d) {
      auto* mode = d->findChild<QComboBox*>("1022");
      QTest::keyClick(mode, Qt::Key_Down);  // Stereo to Joint Stereo
      ClickIn(d, 1);
    }});
    EXPECT_EQ(RunMp3Settings(record, nullptr), 0);
    EXPECT_EQ(record.EncType, 2);
  }
  {
    ModalScript script({[](QWidget* d) {
      // Moves on from Joint Stereo and then cancels. EncType staying at 2 shows that the launcher
      // copies values back on OK alone.
      QTest::keyClick(d->findChild<QComboBox*>("1022"), Qt::Key_Down);
      ClickIn(d, 2);
    }});
    EXPECT_EQ(RunMp3Settings(record, nullptr), -2);
    EXPECT_EQ(record.EncType, 2);
  }
  {
    ModalScript script({[](QWidget* d) { ClickIn(d, 2); }});
    EXPECT_EQ(RunWmaSettings(record, nullptr), -2);
  }
  {
    ModalScript script({[](QWidget* d) {
      // Closing by the box still returns the new volume, as the CVolume test expects of the dialog
      // itself.
      d->findChild<QLineEdit*>("4004")->setText("150");
      d->close();
    }});
    EXPECT_EQ(RunVolume(100, nullptr), 150);
  }
}

// The volume dialog writes its value to the profile as soon as it is accepted, without waiting for
// the hub's OK. Cancelling the hub does not undo that, and hub.m_info keeps 150 too; the old 100
// returns only through the caller's own save.
TEST_F(SettingsTest, ACancelledHubPutsBackTheVolumeItSavedAtOnce) {
  CAudioInfo master(CAudioInfo::Role::Copy);
  master.Save();
  // Starts at 0, which is neither the old 100 nor the new 150, so a timer that did not run would
  // show up as a failure.
  int storedDuring = 0;
  CAudioDlg hub;
  hub.m_info = master;
  ModalScript script({[](QWidget* h) { ClickIn(h, 1229); },
                      [&](QWidget* v) {
                        v->findChild<QLineEdit*>("4004")->setText("150");
                        ClickIn(v, 1);
                        // The volume dialog is still closing when its OK click returns, so reading
                        // the profile and cancelling the hub are put off for 50 ms. The hub's
                        // widget is captured by value, while the result goes to the outer variable
                        // by reference.
                        QTimer::singleShot(50, [&, h = hub.GetWidget()] {
                          storedDuring = static_cast<int>(app_.GetProfileInt("DATA", "VOL", 0));
                          ClickIn(h, 2);
                        });
                      }});
  EXPECT_EQ(hub.DoModal(), static_cast<INT_PTR>(IDCANCEL));
  // Two finished steps prove that the volume dialog really opened inside the hub; a hub that
  // closed early would leave one over.
  EXPECT_EQ(script.Done(), 2u);
  EXPECT_EQ(hub.m_info.VOL, 150);
  EXPECT_EQ(storedDuring, 150);
  // The caller's closing save writes its own record back.
  master.Save();
  EXPECT_EQ(static_cast<int>(app_.GetProfileInt("DATA", "VOL", 0)), 100);
}

TEST_F(SettingsTest, TheHubSpeaksJapanese) {
  wavro::test::ScopedLocale locale(wavro::test::kJapanese);
  CAudioDlg hub;
  RunModal(hub, [&] {
    EXPECT_EQ(hub.GetWidget()->windowTitle().toStdString(), "設定");
    // The hub's MP3 button carries the same text as the title of the MP3 dialog in Mp3InJapanese,
    // so a change of wording touches both tests.
    EXPECT_EQ(hub.GetDlgItemText(1227), "午後のこ～だ設定(MP3/Layer-3 WAV)");
    EXPECT_EQ(hub.GetDlgItemText(1229), "ボリューム設定画面...");
    EXPECT_EQ(hub.GetDlgItemText(IDC_LOUDNESS_SETTING), "ラウドネス...");
    EXPECT_EQ(hub.GetDlgItemText(2), "キャンセル");
  });
}

// The loudness button beside the volume opens normalisation on the hub's copy, in the library's
// template: the target is only editable while normalising is on, one outside -70 to 0 keeps the
// dialog open with a message, and nothing is stored before the hub's caller takes the copy.
TEST_F(SettingsTest, TheLoudnessDialogBesideTheVolumeEditsTheHubsCopy) {
  ASSERT_NE(TheResDll().m_hModule, nullptr) << "libUipack.so is not beside the tests";
  std::vector<std::string> messages;
  afx::SetMessageBoxHandlerForTesting([&](const std::string& text, UINT) {
    messages.push_back(text);
    return static_cast<int>(IDOK);
  });
  // Pairs each locale with its texts. The steps and numbers are the same for both, so a new
  // language needs just a row here.
  const struct {
    const char* locale;
    const char* caption;
    const char* check;
    const char* message;
  } languages[] = {
      {wavro::test::kEnglish, "Loudness", "Normalize the loudness of every conversion",
       "Enter a target loudness from -70 to 0 (LUFS)."},
      {wavro::test::kJapanese, "ラウドネス", "すべての変換でラウドネスを正規化する",
       "目標ラウドネスには -70 から 0 までの数値 (LUFS) を入力してください。"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.locale);
    wavro::test::ScopedLocale locale(l.locale);
    messages.clear();
    // A new hub per language starts from off and -16 again. This also relies on the previous pass
    // having stored nothing, as the check at the end of the loop confirms.
    CAudioDlg hub;
    bool stayedOpen = false;
    ModalScript script({[](QWidget* h) { ClickIn(h, IDC_LOUDNESS_SETTING); },
                        [&](QWidget* d) {
                          EXPECT_EQ(d->windowTitle().toStdString(), l.caption);
                          auto* check = d->findChild<QCheckBox*>("7301");
                          auto* target = d->findChild<QLineEdit*>("7303");
                          ASSERT_TRUE(check != nullptr && target != nullptr);
                          EXPECT_EQ(check->text().toStdString(), l.check);
                          EXPECT_FALSE(check->isChecked());
                          EXPECT_EQ(target->text().toStdString(), "-16");
                          EXPECT_FALSE(target->isEnabled());
                          check->click();
                          EXPECT_TRUE(target->isEnabled());
                          // -80 lies below the lower limit of -70, so the first OK is refused with
                          // one message. The second try with -23.5 is inside the range and closes
                          // the dialog, which also shows that fractions are accepted.
                          target->setText("-80");
                          ClickIn(d, 1);
                          QApplication::processEvents();
                          stayedOpen = d->isVisible();
                          target->setText("-23.5");
                          ClickIn(d, 1);
                          // The hub's OK waits for the loudness dialog to finish closing, in the
                          // same way as the volume test above.
                          QTimer::singleShot(50, [h = hub.GetWidget()] { ClickIn(h, 1); });
                        }});
    EXPECT_EQ(hub.DoModal(), static_cast<INT_PTR>(IDOK));
    EXPECT_EQ(script.Done(), 2u);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messages, std::vector<std::string>{l.message});
    EXPECT_TRUE(hub.m_normalize.on);
    // Exact comparison works because -23.5 has an exact binary form; a target such as -23.1 might
    // need a tolerance.
    EXPECT_EQ(hub.m_normalize.target, -23.5);
    // "none" is the fallback for a missing entry, so getting it back after the hub's OK means the
    // key was not written.
    EXPECT_EQ(ProfileGetString("data", "NormalizeTarget", "none"), "none");
  }

  // Cancel keeps the copy as it was.
  CNormalizeSetting setting;
  ModalScript script({[](QWidget* d) {
    d->findChild<QCheckBox*>("7301")->click();
    ClickIn(d, 2);
  }});
  // The box was ticked before Cancel, so the setting staying off shows that the dialog does not
  // write to the caller's record while it is open.
  EXPECT_EQ(RunLoudnessSettings(setting, nullptr), -2);
  EXPECT_EQ(script.Done(), 1u);
  EXPECT_FALSE(setting.on);
}

// ---- the newer types ---------------------------------------------------------------------------

std::string SelectedIn(QWidget* d, int id) {
  // "(none)" separates a missing list from one that is there without a selection, which gives an
  // empty text. The newer types' table uses it for controls a type does not have.
  auto* box = d->findChild<QComboBox*>(QString::number(id));
  return box != nullptr ? box->currentText().toStdString() : "(none)";
}
// findText matches the whole text by default, so "5" cannot hit a longer entry. The index is set
// from code, which is enough where OK reads the list afterwards. A failed ASSERT leaves this
// helper, not the script that called it.
void Pick(QWidget* d, int id, const char* text) {
  auto* box = d->findChild<QComboBox*>(QString::number(id));
  ASSERT_NE(box, nullptr) << id;
  const int index = box->findText(text);
  ASSERT_GE(index, 0) << text;
  box->setCurrentIndex(index);
}

// Each type opens on the stored values (the usual ones at first) with its own controls, and OK
// takes back what was picked; the shape (channels, rate, depth) is the same record for all.
TEST_F(SettingsTest, TheNewerTypesDialogsOpenOnTheirValuesAndOkKeepsThePicks) {
  ASSERT_NE(TheResDll().m_hModule, nullptr) << "libUipack.so is not beside the tests";
  // Example of a row: Opus opens on "128 kbps", the script picks "96 kbps", and the record must
  // then hold 96. A null pick leaves 7102 alone, as ALAC has no such list.
  struct Case {
    OutputType type;
    const char* caption;
    const char* setting;  // what 7102 shows at first; "(none)" without it
    const char* pick;     // what the test picks there
    bool hasBits;
  } cases[] = {
      {kOutputFlac, "FLAC Settings", "5", "8", true},
      {kOutputOpus, "Opus Settings", "128 kbps", "96 kbps", false},
      {kOutputAac, "AAC Settings", "192 kbps", "256 kbps", false},
      {kOutputVorbis, "Ogg Vorbis Settings", "5", "-1", false},
      {kOutputAlac, "ALAC Settings", "(none)", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    CFormatSettings record;
    ModalScript script({[&](QWidget* d) {
      EXPECT_EQ(d->windowTitle().toStdString(), c.caption);
      EXPECT_EQ(SelectedIn(d, 7102), c.setting);
      EXPECT_EQ(SelectedIn(d, 7106), "As the source");
      EXPECT_EQ(SelectedIn(d, 7110), c.hasBits ? "As the source" : "(none)");
      if (c.type == kOutputOpus) {
        // One rate, fixed; VBR on.
        EXPECT_EQ(SelectedIn(d, 7108), "48000 Hz");
        EXPECT_FALSE(d->findChild<QComboBox*>("7108")->isEnabled());
        auto* vbr = d->findChild<QCheckBox*>("7103");
        EXPECT_TRUE(vbr->isChecked());
        // VBR starts on, so one click turns it off, and a false opusVbr after OK proves that the
        // box is read back.
        vbr->click();
      } else {
        EXPECT_EQ(SelectedIn(d, 7108), "As the source");
        // AAC gets its own rate to pick; the remaining types take 192000 Hz. A text missing from
        // the list would fail inside Pick.
        Pick(d, 7108, c.type == kOutputAac ? "96000 Hz" : "192000 Hz");
      }
      if (c.pick != nullptr) Pick(d, 7102, c.pick);
      Pick(d, 7106, "6 (5.1)");
      if (c.hasBits) Pick(d, 7110, "16");
      ClickIn(d, 1);
    }});
    ASSERT_EQ(RunFormatSettings(c.type, record, nullptr), 0);
    EXPECT_EQ(script.Done(), 1u);
    EXPECT_EQ(record.channels, 6);
    // A type without a depth list leaves bits at 0, the value that stands for "As the source".
    EXPECT_EQ(record.bits, c.hasBits ? 16 : 0);
    switch (c.type) {
      case kOutputFlac:
        EXPECT_EQ(record.flacLevel, 8);
        EXPECT_EQ(record.rate, 192000);
        break;
      case kOutputOpus:
        EXPECT_EQ(record.opusKbps, 96);
        EXPECT_FALSE(record.opusVbr);
        // The list shows 48000 Hz, but since it is fixed the record keeps 0. The shape is shared
        // between types, so storing 48000 would carry the Opus rate over to the others.
        EXPECT_EQ(record.rate, 0);
        break;
      case kOutputAac:
        EXPECT_EQ(record.aacKbps, 256);
        EXPECT_EQ(record.rate, 96000);
        break;
      case kOutputVorbis:
        // Here -1 is a real quality picked from the list, unlike the -1 that the MP3 and WMA
        // dialogs store for a missing selection.
        EXPECT_EQ(record.vorbisQuality, -1);
        break;
      // ALAC ends up here: it has no setting of its own, so the rate is what is left to check
      // beyond channels and depth.
      default:
        EXPECT_EQ(record.rate, 192000);
        break;
    }
  }
  // Cancel keeps the record; a type without a dialog opens nothing.
  CFormatSettings record;
  record.flacLevel = 3;
  ModalScript script({[](QWidget* d) {
    Pick(d, 7102, "0");
    ClickIn(d, 2);
  }});
  EXPECT_EQ(RunFormatSettings(kOutputFlac, record, nullptr), -2);
  EXPECT_EQ(record.flacLevel, 3);
  // MP3 has its own launcher, and this one answers -2 for it, the same code as for Cancel.
  EXPECT_EQ(RunFormatSettings(kOutputMp3, record, nullptr), -2);
}

// A stored value the list lacks stays selectable, so OK does not lose it; the stored values come
// back after a save.
TEST_F(SettingsTest, TheNewerTypesKeepStoredValuesOutsideTheirLists) {
  CFormatSettings stored;
  stored.aacKbps = 200;
  stored.rate = 37800;
  stored.Save();
  CFormatSettings record;  // loads what was saved
  EXPECT_EQ(record.aacKbps, 200);
  ModalScript script({[](QWidget* d) {
    // Values outside the list appear as bare numbers, without the "kbps" or "Hz" of the regular
    // entries, and still convert back to 200 and 37800 on OK.
    EXPECT_EQ(SelectedIn(d, 7102), "200");
    EXPECT_EQ(SelectedIn(d, 7108), "37800");
    ClickIn(d, 1);
  }});
  ASSERT_EQ(RunFormatSettings(kOutputAac, record, nullptr), 0);
  EXPECT_EQ(record.aacKbps, 200);
  EXPECT_EQ(record.rate, 37800);
}

TEST_F(SettingsTest, TheNewerTypesDialogsSpeakJapanese) {
  wavro::test::ScopedLocale locale(wavro::test::kJapanese);
  CFormatSettings record;
  ModalScript script({[](QWidget* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "Opus設定");
    EXPECT_EQ(d->findChild<QLabel*>("7101")->text().toStdString(), "ビットレート:");
    EXPECT_EQ(d->findChild<QLabel*>("7105")->text().toStdString(), "チャンネル数:");
    EXPECT_EQ(d->findChild<QAbstractButton*>("7103")->text().toStdString(),
              "可変ビットレート(VBR)");
    EXPECT_EQ(SelectedIn(d, 7106), "元のまま");
    // The text to pick is the translated one, while the stored result is the plain number 2, so
    // records do not depend on the language they were made in.
    Pick(d, 7106, "2 (ステレオ)");
    ClickIn(d, 1);
  }});
  ASSERT_EQ(RunFormatSettings(kOutputOpus, record, nullptr), 0);
  EXPECT_EQ(record.channels, 2);
}

}  // namespace
