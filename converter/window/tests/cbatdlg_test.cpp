// The batch dialog against a stand-in main window that records what it is sent: the order of the
// files, the bar after each, Stop, the refused Close, the status text with a substituted clock,
// the folder field (browse, drop, stored between runs) and the dialog's texts.

#include "converter/window/cbatdlg.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "converter/control/tests/testlocale.h"
#include "converter/resources/resource.h"
#include "converter/window/cwavrodlg.h"
#include "platform/afx/afxshell.h"
#include "platform/afx/tests/dialogfixture.h"
#include "platform/afxcore/cwinapp.h"
#include "platform/win/winbase.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using afxtest::Control;
using wavro::test::TestPath;

// Takes the place of the main window: each file it is sent is recorded with the bar's position
// at that moment, then handed to onFile, which runs inside the batch's loop.
class FakeMain : public CWnd {
 public:
  struct Sent {
    std::string path;
    int barBefore;
  };
  CBATDlg* batch = nullptr;
  std::vector<Sent> sent;
  int stops = 0;
  std::function<void(std::size_t index)> onFile;

  LRESULT OnBatStart(WPARAM wParam, LPARAM lParam) {
    EXPECT_EQ(lParam, 0);
    sent.push_back({reinterpret_cast<const char*>(wParam),
                    Control<QProgressBar>(*batch, IDC_BAT_PROGRESS)->value()});
    if (onFile) onFile(sent.size() - 1);
    return 0;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (wParam == static_cast<WPARAM>(IDC_STOP_BUTTON) && lParam == 0) {
      ++stops;
      return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(FakeMain, CWnd)
  ON_REGISTERED_MESSAGE(WM_BATSTART_AUDIO, &FakeMain::OnBatStart)
END_MESSAGE_MAP()
// clang-format on

class BatchDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterWavroResources();
    app_ = std::make_unique<CWinApp>("Wavro");
    app_->SetRegistryKey("TARN");
  }
  void TearDown() override {
    SetTimeGetTimeSourceForTesting({});
    afx::SetFolderBrowserHandlerForTesting({});
    app_.reset();
  }

  // A folder of the test holding the named (empty) files and a sub-folder with a file of its own.
  std::string Folder(const std::vector<std::string>& names) {
    const fs::path folder = wavro::test::TestDir() / "music";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "inner.wav") << "x";
    for (const std::string& name : names) std::ofstream(folder / name) << "x";
    return folder.string();
  }

  // Runs a batch dialog on folder; act runs inside its loop.
  INT_PTR Run(const std::string& folder, const std::function<void(CBATDlg&)>& act) {
    app_->WriteProfileString("data", "LASTDIR", folder.c_str());
    CBATDlg dlg(&main_, WM_BATSTART_AUDIO, IDC_STOP_BUTTON);
    main_.batch = &dlg;
    const INT_PTR result = afxtest::RunModal(dlg, [&] { act(dlg); });
    main_.batch = nullptr;
    return result;
  }

  static QPushButton* Button(CBATDlg& dlg, int id) { return Control<QPushButton>(dlg, id); }
  static void Press(CBATDlg& dlg, int id) { QTest::mouseClick(Button(dlg, id), Qt::LeftButton); }
  static int Bar(CBATDlg& dlg) { return Control<QProgressBar>(dlg, IDC_BAT_PROGRESS)->value(); }
  static bool Idle(CBATDlg& dlg) {
    return Button(dlg, IDC_BAT_START)->isEnabled() && !Button(dlg, IDC_STOP_BUTTON)->isEnabled() &&
           dlg.m_bCloseAllowed;
  }

  std::unique_ptr<CWinApp> app_;
  FakeMain main_;
};

TEST_F(BatchDialogTest, TextsAndCaptionInEachLanguage) {
  struct Case {
    const char* locale;
    const char* caption;
    const char* folderText;
    const char* group;
    const char* status;
    const char* stop;
    const char* start;
  };
  for (const Case& c :
       {Case{wavro::test::kEnglish, "Bat Encode",
             "Folder Path with file group. All files in this folder are converted. ", "Progress",
             "Please push Batch-Start button. ", "Stop", "Batch Start"},
        Case{wavro::test::kJapanese, "バッチ処理",
             "ファイル群のあるフォルダパス。このフォルダ内のファイルを全部変換します", "進行状況",
             "バッチ処理開始ボタンを押してください", "停止", "バッチ処理開始"}}) {
    SCOPED_TRACE(c.locale);
    wavro::test::ScopedLocale locale(c.locale);
    Run("/some/folder", [&](CBATDlg& dlg) {
      EXPECT_EQ(dlg.GetWidget()->windowTitle().toStdString(), c.caption);
      EXPECT_EQ(dlg.GetDlgItemText(IDC_BAT_TEXT), c.folderText);
      EXPECT_EQ(dlg.GetDlgItemText(IDC_PROGRESS_GROUP), c.group);
      EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS), c.status);
      EXPECT_EQ(dlg.GetDlgItemText(IDC_STOP_BUTTON), c.stop);
      EXPECT_EQ(dlg.GetDlgItemText(IDC_BAT_START), c.start);
      EXPECT_EQ(dlg.GetDlgItemText(IDC_BAT_BROWSE), "...");
      QLineEdit* folder = Control<QLineEdit>(dlg, IDC_BAT_FOLDER);
      EXPECT_TRUE(folder->isReadOnly());
      EXPECT_EQ(folder->text().toStdString(), "/some/folder");
      EXPECT_TRUE(Idle(dlg));
      EXPECT_EQ(Bar(dlg), 0);
    });
  }
}

TEST_F(BatchDialogTest, FilesDirectlyInsideInSortedOrderWithTheBarAfterEach) {
  const std::string folder = Folder({"c.wav", "B.mp3", "a.wma"});
  main_.onFile = [&](std::size_t) {
    // Busy: Batch Start is off, Stop on, and the close box does nothing.
    EXPECT_FALSE(Button(*main_.batch, IDC_BAT_START)->isEnabled());
    EXPECT_TRUE(Button(*main_.batch, IDC_STOP_BUTTON)->isEnabled());
    main_.batch->GetWidget()->close();
    // Written by the conversion: not in this batch's list.
    std::ofstream(fs::path(folder) / "new.mp3") << "x";
  };
  bool openAfterClose = false;
  const INT_PTR result = Run(folder + "/", [&](CBATDlg& dlg) {
    Press(dlg, IDC_BAT_START);
    openAfterClose = dlg.GetWidget()->isVisible();
    EXPECT_TRUE(Idle(dlg));
    EXPECT_EQ(Bar(dlg), 100);
    // Idle again: the close box works.
    dlg.GetWidget()->close();
  });
  EXPECT_TRUE(openAfterClose);
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(main_.sent.size(), 3u);
  EXPECT_EQ(main_.sent[0].path, folder + "/a.wma");
  EXPECT_EQ(main_.sent[1].path, folder + "/B.mp3");
  EXPECT_EQ(main_.sent[2].path, folder + "/c.wav");
  EXPECT_EQ(main_.sent[0].barBefore, 0);
  EXPECT_EQ(main_.sent[1].barBefore, 33);
  EXPECT_EQ(main_.sent[2].barBefore, 66);
  EXPECT_EQ(main_.stops, 0);
}

TEST_F(BatchDialogTest, StopDuringTheSecondOfFiveEndsTheBatchAfterItAndCloseWorksAgain) {
  const std::string folder = Folder({"1.wav", "2.wav", "3.wav", "4.wav", "5.wav"});
  bool openAfterFirstBatch = false;
  const INT_PTR result = Run(folder, [&](CBATDlg& dlg) {
    // A whole batch first, its Close refused at every file.
    main_.onFile = [&](std::size_t) { dlg.GetWidget()->close(); };
    Press(dlg, IDC_BAT_START);
    EXPECT_EQ(Bar(dlg), 100);
    openAfterFirstBatch = dlg.GetWidget()->isVisible();
    // Then one stopped during its second file: it starts from the first file again.
    main_.onFile = [&](std::size_t index) {
      if (index == 5 + 1) Press(dlg, IDC_STOP_BUTTON);
    };
    Press(dlg, IDC_BAT_START);
    EXPECT_TRUE(Idle(dlg));
    EXPECT_EQ(Bar(dlg), 20);
    dlg.GetWidget()->close();
  });
  EXPECT_TRUE(openAfterFirstBatch);
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(main_.sent.size(), 5u + 2u);
  EXPECT_EQ(main_.sent[5].path, folder + "/1.wav");
  EXPECT_EQ(main_.sent[6].path, folder + "/2.wav");
  EXPECT_EQ(main_.stops, 1);
}

TEST_F(BatchDialogTest, EmptyOrMissingFolderReturnsToIdleAtOnce) {
  fs::create_directories(wavro::test::TestDir() / "empty" / "only-a-folder");
  // no folder chosen at all starts nothing either (not the root folder)
  for (const std::string& folder : {TestPath("empty"), TestPath("missing"), std::string()}) {
    SCOPED_TRACE(folder);
    Run(folder, [&](CBATDlg& dlg) {
      Press(dlg, IDC_BAT_START);
      EXPECT_TRUE(Idle(dlg));
      EXPECT_EQ(dlg.FileList().GetSize(), 0);
    });
  }
  EXPECT_TRUE(main_.sent.empty());
}

TEST_F(BatchDialogTest, StatusTextCountsFilesAndWallClockTime) {
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("f" + std::to_string(i) + ".wav");
  const std::string folder = Folder(names);
  DWORD now = 5000;
  SetTimeGetTimeSourceForTesting([&] { return now; });
  std::string third;
  std::string later;
  main_.onFile = [&](std::size_t index) {
    if (index == 2) {
      now += 75000;
      main_.batch->SendMessage(WM_TIMER, 1, 0);
      third = main_.batch->GetDlgItemText(IDC_STATUS);
    } else if (index == 9) {
      now += 100 * 3600 * 1000u;
      main_.batch->SendMessage(WM_TIMER, 1, 0);
      later = main_.batch->GetDlgItemText(IDC_STATUS);
    }
  };
  Run(folder, [&](CBATDlg& dlg) { Press(dlg, IDC_BAT_START); });
  EXPECT_EQ(third, "3/10  00:01:15");
  EXPECT_EQ(later, "10/10  100:01:15");
}

TEST_F(BatchDialogTest, TheFolderFromTheBrowserOrADropIsStoredForTheNextRun) {
  std::optional<std::string> answer;
  std::string preselected;
  afx::SetFolderBrowserHandlerForTesting(
      [&](const BROWSEINFOA&, const std::string& selected) -> std::optional<std::string> {
        preselected = selected;
        return answer;
      });
  Run("/start/here", [&](CBATDlg& dlg) {
    Press(dlg, IDC_BAT_BROWSE);  // cancelled
    EXPECT_EQ(preselected, "/start/here");
    EXPECT_EQ(Control<QLineEdit>(dlg, IDC_BAT_FOLDER)->text().toStdString(), "/start/here");
    answer = "/chosen/folder/";
    Press(dlg, IDC_BAT_BROWSE);
    EXPECT_EQ(Control<QLineEdit>(dlg, IDC_BAT_FOLDER)->text().toStdString(), "/chosen/folder");
  });
  EXPECT_EQ(app_->GetProfileString("data", "LASTDIR", ""), "/chosen/folder");

  // Several items dropped: the last one stays, whatever it is.
  {
    CBATDlg dlg(&main_, WM_BATSTART_AUDIO, IDC_STOP_BUTTON);
    afxtest::RunModal(dlg, [&] {
      dlg.OnDropFile("/dropped/one");
      dlg.OnDropFile("/dropped/two.wav");
      EXPECT_EQ(Control<QLineEdit>(dlg, IDC_BAT_FOLDER)->text().toStdString(), "/dropped/two.wav");
    });
  }
  // The program starts again: a new application object reads the stored folder.
  app_ = std::make_unique<CWinApp>("Wavro");
  app_->SetRegistryKey("TARN");
  CBATDlg dlg(&main_, WM_BATSTART_AUDIO, IDC_STOP_BUTTON);
  EXPECT_EQ(dlg.FolderPath(), "/dropped/two.wav");
}

}  // namespace
