// The application's start-up pieces: the keyboard table every dialog's keys meet first, F1 and
// the Help command opening the help document beside the program, and the registry root.

#include "converter/app/cwavroapp.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "common/cinicreate.h"
#include "common/filefunctions.h"
#include "converter/control/tests/testlocale.h"
#include "converter/resources/resource.h"
#include "converter/window/cwavrodlg.h"
#include "foundation/pathfunctions.h"
#include "platform/afx/afxkeyboard.h"
#include "platform/afx/tests/dialogfixture.h"
#include "platform/win/shellapi.h"
#include "tests/support/testdirs.h"

extern const UINT WM_BATSTART_AUDIO;
const UINT WM_BATSTART_AUDIO = RegisterWindowMessageA("WM_BATSTART_AUDIO");

namespace {

// The main window, noting the commands it is sent before routing them on as usual.
class WatchedDlg : public CWavroDlg {
 public:
  std::vector<UINT> commands;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back(LOWORD(wParam));
    return CWavroDlg::OnCommand(wParam, lParam);
  }
};

// Keeps what the shell was asked to open.
class ShellWatch {
 public:
  ShellWatch() {
    wavro::win::SetShellExecuteHandlerForTesting([this](const wavro::win::ShellExecuteCall& c) {
      opened_.set_value(c);
      return 42;
    });
  }
  ~ShellWatch() { wavro::win::SetShellExecuteHandlerForTesting({}); }
  std::optional<wavro::win::ShellExecuteCall> Opened() {
    auto f = opened_.get_future();
    if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return f.get();
  }

 private:
  std::promise<wavro::win::ShellExecuteCall> opened_;
};

// Closes the about box with its OK button once it shows, noting its version line.
class AboutCloser {
 public:
  AboutCloser() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* line = top->findChild<QLabel*>("1032");
        auto* ok = top->findChild<QAbstractButton*>("1");
        if (!top->isVisible() || line == nullptr || ok == nullptr) continue;
        timer_.stop();
        versionLine = line->text().toStdString();
        QTest::mouseClick(ok, Qt::LeftButton);
        return;
      }
    });
    timer_.start();
  }
  std::string versionLine;

 private:
  QTimer timer_;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterWavroResources();
    afx::InstallKeyboardFilter();
    app_.InitApp(IDR_ACCELERATOR);
  }
  CWavroApp app_;
};

TEST_F(AppTest, F10InAnyDialogSendsTheAboutCommandToTheMainWindow) {
  WatchedDlg dlg;
  app_.m_pMainWnd = &dlg;
  std::vector<UINT> seen;
  AboutCloser closer;
  afxtest::RunModal(dlg, [&] {
    auto* input = afxtest::Control<QLineEdit>(dlg, IDC_INPUT_PATH);
    QTest::keyClick(input, Qt::Key_F10);
    // With Shift the table has no entry: the key goes on to the field.
    QTest::keyClick(input, Qt::Key_F10, Qt::ShiftModifier);
    seen = dlg.commands;
  });
  app_.m_pMainWnd = nullptr;
  EXPECT_EQ(seen, (std::vector<UINT>{ID_APP_ABOUT}));
  // The command reached the application, which ran the about box.
  EXPECT_NE(closer.versionLine.find(" Version "), std::string::npos);
}

TEST_F(AppTest, F1AndTheHelpCommandOpenTheHelpDocumentBesideTheProgram) {
  WatchedDlg dlg;
  app_.m_pMainWnd = &dlg;
  std::optional<wavro::win::ShellExecuteCall> byKey;
  std::optional<wavro::win::ShellExecuteCall> byMenu;
  std::vector<UINT> seen;
  afxtest::RunModal(dlg, [&] {
    auto* input = afxtest::Control<QLineEdit>(dlg, IDC_INPUT_PATH);
    {
      // Ctrl+F1 is no help request.
      ShellWatch shell;
      QTest::keyClick(input, Qt::Key_F1, Qt::ControlModifier);
      QTest::keyClick(input, Qt::Key_F1);
      byKey = shell.Opened();
    }
    {
      ShellWatch shell;
      dlg.SendMessage(WM_COMMAND, ID_HELP, 0);
      byMenu = shell.Opened();
    }
    seen = dlg.commands;
  });
  app_.m_pMainWnd = nullptr;
  EXPECT_EQ(seen, (std::vector<UINT>{ID_HELP, ID_HELP}));
  for (const auto& opened : {byKey, byMenu}) {
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->operation, "open");
    EXPECT_EQ(opened->file, GetModuleFolder() + "wavro.html");
    EXPECT_EQ(opened->showCmd, SW_SHOWNORMAL);
  }
  // The document itself is shipped there.
  EXPECT_TRUE(std::filesystem::exists(GetModuleFolder() + "wavro.html"));
}

// The document holds both languages, English first.
TEST_F(AppTest, OnAJapaneseSystemF1OpensTheHelpAtItsJapanesePart) {
  wavro::test::ScopedLocale locale(wavro::test::kJapanese);
  WatchedDlg dlg;
  app_.m_pMainWnd = &dlg;
  std::optional<wavro::win::ShellExecuteCall> opened;
  afxtest::RunModal(dlg, [&] {
    ShellWatch shell;
    QTest::keyClick(afxtest::Control<QLineEdit>(dlg, IDC_INPUT_PATH), Qt::Key_F1);
    opened = shell.Opened();
  });
  app_.m_pMainWnd = nullptr;
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->file, "file://" + GetModuleFolder() + "wavro.html#ja");
  std::ifstream help(GetModuleFolder() + "wavro.html");
  const std::string text((std::istreambuf_iterator<char>(help)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<section id=\"ja\" lang=\"ja\">"), std::string::npos);
}

TEST_F(AppTest, TheRegistryKeyIsTheRootFromTheSettingsFileAndTheApplicationName) {
  EXPECT_STREQ(app_.m_pszAppName, "Wavro");
  ASSERT_NE(app_.m_pszRegistryKey, nullptr);
  EXPECT_STREQ(app_.m_pszRegistryKey, GetRegistryRoot().c_str());
  EXPECT_NE(app_.m_hAccel, nullptr);
}

}  // namespace

TEST(WavroAppCommandLine, TheFirstArgumentIsTheStartFileMadeAbsolute) {
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(CWavroApp::StartFile({}), "");
  EXPECT_EQ(CWavroApp::StartFile({"/m/a.flac", "/m/b.flac"}), "/m/a.flac");
  EXPECT_EQ(CWavroApp::StartFile({"", "x/../a b.wav"}), here + "/a b.wav");
}
