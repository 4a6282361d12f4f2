/*
 * Tests the framework's dialog layer against the Qt widgets behind it: data exchange,
 * notifications, timers, sent and posted messages, keys, the message pump and Qt's translated
 * texts. The MessagesTest cases open a SettingsDialog through RunModal and act on it from a lambda
 * inside its modal loop. The dialog's handlers only record what reached them, so many checks wait
 * until the loop has ended. Tests switch sides on purpose, acting on the Qt widget and reading the
 * framework object, or the reverse. Message-box texts are collected in the fixture's boxes.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/afx/afxapp.h"
#include "platform/afx/afxdialog.h"
#include "platform/afx/afxfiledialog.h"
#include "platform/afx/afxmsgbox.h"
#include "platform/afx/tests/dialogfixture.h"

namespace {

using afx::DialogControl;
using afxtest::Control;
using afxtest::RunModal;

constexpr UINT kTemplate = 9101;
// The number is known only at run time. The message map keeps this variable's address and reads it
// when a message arrives, so the order of static initialisation does not matter.
const UINT kPing = RegisterWindowMessageA("WM_AFXTEST_PING");

void RegisterSettingsTemplate() {
  afx::DialogTemplate t;
  t.caption = "Settings";
  t.cx = 220;
  t.cy = 120;
  // These ids must agree with DoDataExchange, the message map and the lookups in the tests. Stop
  // starts disabled, which several tests rely on.
  t.controls = {
      {DialogControl::Edit, 4004, "", 10, 10, 60, 14},
      {DialogControl::Edit, 1200, "", 10, 30, 150, 14, ES_AUTOHSCROLL},
      {DialogControl::CheckBox, 1005, "VBR", 10, 50, 60, 10},
      {DialogControl::ComboBox, 1021, "", 10, 66, 60, 80, CBS_DROPDOWNLIST},
      {DialogControl::Progress, 1208, "", 10, 86, 100, 10},
      {DialogControl::PushButton, 1206, "Stop", 120, 10, 50, 14, WS_DISABLED},
      {DialogControl::DefPushButton, 1, "OK", 110, 100, 50, 14},
      {DialogControl::PushButton, 2, "Cancel", 164, 100, 50, 14},
  };
  afx::RegisterDialog(kTemplate, t);
}

class SettingsDialog : public CDialog {
 public:
  SettingsDialog() : CDialog(kTemplate) {}

  int volume = 100;
  std::string path = "/music/a.wav";
  // A check state, not a bit rate: 1 is checked, 0 unchecked.
  int vbr = 1;
  CComboBox rates;
  std::vector<int> selections;  // item data at each selection change
  std::vector<UINT_PTR> ticks;
  std::vector<std::pair<WPARAM, LPARAM>> pings;
  int stops = 0;

  // The same calls serve both directions: they fill the controls when the dialog opens and read
  // them back on OK. The combo box is only bound to its member and transfers no value.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, 1021, rates);
    DDX_Text(pDX, 4004, volume);
    DDX_Text(pDX, 1200, path);
    DDX_Check(pDX, 1005, vbr);
  }
  BOOL OnInitDialog() override {
    // Has to run first: it performs the exchange that binds rates to its control, and the lines
    // below need that control.
    CDialog::OnInitDialog();
    // The rate is stored as item data under the index AddString returns, so handlers get the
    // number without parsing the text.
    for (int kbps : {128, 160, 192})
      rates.SetItemData(rates.AddString(std::to_string(kbps) + "kbps"), kbps);
    // Selects 160kbps. As the program makes this selection, OnRateChange does not run and
    // selections stays empty.
    rates.SetCurSel(1);
    return TRUE;
  }
  void OnRateChange() {
    selections.push_back(static_cast<int>(rates.GetItemData(rates.GetCurSel())));
  }
  void OnStop() { ++stops; }
  void OnTimer(UINT_PTR id) { ticks.push_back(id); }
  LRESULT OnPing(WPARAM w, LPARAM l) {
    pings.emplace_back(w, l);
    // The doubled value proves that the sender gets the handler's own result: 21 comes back as 42.
    return static_cast<LRESULT>(w * 2);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(SettingsDialog, CDialog)
  ON_CBN_SELCHANGE(1021, &SettingsDialog::OnRateChange)
  ON_BN_CLICKED(1206, &SettingsDialog::OnStop)
  ON_WM_TIMER()
  ON_REGISTERED_MESSAGE(kPing, &SettingsDialog::OnPing)
END_MESSAGE_MAP()
// clang-format on

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSettingsTemplate();
    // The handler captures the fixture, so TearDown has to remove it before the fixture is
    // destroyed. It answers OK at once, without waiting for a user.
    afx::SetMessageBoxHandlerForTesting([this](const std::string& text, UINT) {
      boxes.push_back(text);
      return static_cast<int>(IDOK);
    });
  }
  void TearDown() override { afx::SetMessageBoxHandlerForTesting({}); }
  std::vector<std::string> boxes;
};

TEST_F(MessagesTest, DataExchangeFillsTheControlsAndReadsThemBack) {
  SettingsDialog dialog;
  std::string shownVolume, shownPath;
  bool checked = false, stopEnabled = true;
  const INT_PTR result = RunModal(dialog, [&] {
    shownVolume = Control<QLineEdit>(dialog, 4004)->text().toStdString();
    shownPath = Control<QLineEdit>(dialog, 1200)->text().toStdString();
    checked = Control<QCheckBox>(dialog, 1005)->isChecked();
    stopEnabled = Control<QPushButton>(dialog, 1206)->isEnabled();
    EXPECT_EQ(dialog.GetDlgItem(1021), &dialog.rates);  // the bound member is the control
    EXPECT_EQ(dialog.rates.GetItemData(dialog.rates.GetCurSel()), 160u);
    // The typed digit goes after the existing 100. The result only happens to equal the check
    // box's id.
    QTest::keyClicks(Control<QLineEdit>(dialog, 4004), "5");  // "1005"
    Control<QLineEdit>(dialog, 1200)->setText("/music/b.flac");
    Control<QCheckBox>(dialog, 1005)->click();
    // OK comes last because it starts the exchange back into the members; the edits above must be
    // in place by then.
    Control<QPushButton>(dialog, 1)->click();
  });
  EXPECT_EQ(shownVolume, "100");
  EXPECT_EQ(shownPath, "/music/a.wav");
  EXPECT_TRUE(checked);
  EXPECT_FALSE(stopEnabled);  // disabled by its template
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.volume, 1005);
  EXPECT_EQ(dialog.path, "/music/b.flac");
  EXPECT_EQ(dialog.vbr, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MessagesTest, ATextThatIsNoIntegerShowsTheMessageAndKeepsTheDialogOpen) {
  struct Case {
    const char* text;
    bool accepted;
    int value;
  };
  // Letters, an empty text, trailing letters and a number beyond the int range are refused, and
  // volume keeps its 100. Spaces around a number are accepted, so " -25 " gives -25.
  for (const Case& c :
       {Case{"abc", false, 100}, Case{"", false, 100}, Case{"12abc", false, 100},
        Case{"99999999999", false, 100}, Case{" -25 ", true, -25}, Case{"150", true, 150}}) {
    // The fixture lives through the whole loop, so texts from the previous case have to go.
    boxes.clear();
    SettingsDialog dialog;
    bool openAfterOk = false;
    bool focusOnEdit = false;
    const INT_PTR result = RunModal(dialog, [&] {
      Control<QLineEdit>(dialog, 4004)->setText(c.text);
      Control<QPushButton>(dialog, 1)->click();
      // Read right after the click, before RunModal's fallback ends a dialog that is still open.
      openAfterOk = dialog.GetSafeHwnd() != nullptr && dialog.GetWidget()->isVisible();
      focusOnEdit = dialog.GetWidget()->focusWidget() == Control<QLineEdit>(dialog, 4004);
    });
    if (c.accepted) {
      EXPECT_EQ(result, IDOK) << c.text;
      EXPECT_TRUE(boxes.empty()) << c.text;
    } else {
      EXPECT_TRUE(openAfterOk) << c.text;
      EXPECT_TRUE(focusOnEdit) << c.text;
      EXPECT_EQ(boxes, std::vector<std::string>{"整数を入力してください。"}) << c.text;
      EXPECT_EQ(result, -5) << c.text;  // ended by the fixture, not by OK
    }
    EXPECT_EQ(dialog.volume, c.value) << c.text;
  }
}

TEST_F(MessagesTest, ControlNotificationsCommandsTimersAndRegisteredMessagesReachTheMap) {
  SettingsDialog dialog;
  LRESULT sent = 0;
  // A start value that no correct run produces, so a lambda that never got this far shows up in
  // the check.
  std::size_t pingsRightAfterPost = 99;
  int stopsAfterSend = 0;
  RunModal(dialog, [&] {
    // A user's selection is a selection change; one made by the program is not.
    auto* combo = Control<QComboBox>(dialog, 1021);
    combo->setFocus();
    // Moves from index 1 to index 2, so the handler records 192, the one selection expected at the
    // end.
    QTest::keyClick(combo, Qt::Key_Down);
    dialog.rates.SetCurSel(0);
    EXPECT_EQ(dialog.rates.GetCurSel(), 0);
    // The list has three items, so 7 is out of range: the call fails and also clears the
    // selection.
    EXPECT_EQ(dialog.rates.SetCurSel(7), CB_ERR);
    EXPECT_EQ(dialog.rates.GetCurSel(), CB_ERR);

    // A disabled button does nothing; WM_COMMAND sent reaches its handler at once.
    Control<QPushButton>(dialog, 1206)->click();
    // The low word carries the control id and the high word the notification code. The message
    // goes to the dialog, not the button, so the disabled state does not stop it and stops becomes
    // 1.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1206, BN_CLICKED), 0);
    stopsAfterSend = dialog.stops;
    // A posted command waits for the event loop. It runs during qWaitFor below and brings stops to
    // 2.
    EXPECT_TRUE(dialog.PostMessage(WM_COMMAND, MAKEWPARAM(1206, BN_CLICKED), 0));

    sent = SendMessageA(dialog.GetSafeHwnd(), kPing, 21, 5);
    PostMessageA(dialog.GetSafeHwnd(), kPing, 1, 2);
    // Only the sent ping has been handled here; the posted one is still queued, hence 1 and not 2.
    pingsRightAfterPost = dialog.pings.size();

    dialog.SetTimer(1, 20);
    dialog.SetTimer(7, 30);
    // With periods of 20 and 30 ms, six ticks take about 80 ms and include both timers. The long
    // limit is for slow machines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.ticks.size() >= 6; }, 5000));
    dialog.KillTimer(1);
    dialog.KillTimer(7);
    const std::size_t stopped = dialog.ticks.size();
    // Longer than either period, so a timer still running would add a tick.
    QTest::qWait(100);
    EXPECT_EQ(dialog.ticks.size(), stopped);
    EXPECT_FALSE(dialog.KillTimer(1));
  });
  EXPECT_EQ(dialog.selections, std::vector<int>{192});
  EXPECT_EQ(stopsAfterSend, 1);
  EXPECT_EQ(dialog.stops, 2);  // the posted one, later
  EXPECT_EQ(sent, 42);
  EXPECT_EQ(pingsRightAfterPost, 1u);
  EXPECT_EQ(dialog.pings, (std::vector<std::pair<WPARAM, LPARAM>>{{21, 5}, {1, 2}}));
  EXPECT_GE(std::count(dialog.ticks.begin(), dialog.ticks.end(), 1u), 1);
  EXPECT_GE(std::count(dialog.ticks.begin(), dialog.ticks.end(), 7u), 1);
}

TEST_F(MessagesTest, TheStateOfControlsIsSetAndReadThroughTheirWindows) {
  SettingsDialog dialog;
  RunModal(dialog, [&] {
    CWnd* stop = dialog.GetDlgItem(1206);
    EXPECT_FALSE(stop->IsWindowEnabled());
    // The change goes in through the framework's window and is read from the Qt button, which
    // shows that both are the same control.
    stop->EnableWindow(TRUE);
    EXPECT_TRUE(Control<QPushButton>(dialog, 1206)->isEnabled());
    dialog.SetDlgItemText(1206, "停止");
    EXPECT_EQ(Control<QPushButton>(dialog, 1206)->text().toStdString(), "停止");
    dialog.SetWindowText("設定");
    EXPECT_EQ(dialog.GetWidget()->windowTitle().toStdString(), "設定");

    // The box starts checked because vbr is 1, so this is a real change.
    dialog.CheckDlgButton(1005, BST_UNCHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(1005), 0u);
    EXPECT_EQ(static_cast<CButton*>(dialog.GetDlgItem(1005))->GetCheck(), BST_UNCHECKED);

    auto* progress = static_cast<CProgressCtrl*>(dialog.GetDlgItem(1208));
    int low = -1, high = -1;
    progress->GetRange(low, high);
    EXPECT_EQ(std::make_pair(low, high), std::make_pair(0, 100));
    progress->SetPos(40);
    EXPECT_EQ(Control<QProgressBar>(dialog, 1208)->value(), 40);
    // SetPos returns the previous position, 40, while the new one is limited to the range: 250
    // becomes 100.
    EXPECT_EQ(progress->SetPos(250), 40);
    EXPECT_EQ(progress->GetPos(), 100);

    // The cast wraps -3 to a large unsigned value. The control's text is treated as signed by
    // default, so reading it and casting back gives -3 again.
    dialog.SetDlgItemInt(4004, static_cast<UINT>(-3));
    BOOL ok = FALSE;
    EXPECT_EQ(static_cast<int>(dialog.GetDlgItemInt(4004, &ok)), -3);
    EXPECT_TRUE(ok);
  });
}

TEST_F(MessagesTest, EnterAndEscapeAreTheCommandsOneAndTwo) {
  struct Case {
    Qt::Key key;
    INT_PTR result;
  };
  for (const Case& c : {Case{Qt::Key_Return, IDOK}, Case{Qt::Key_Escape, IDCANCEL}}) {
    SettingsDialog dialog;
    // The key goes to the dialog itself, not to a button. If it did nothing, RunModal would end
    // the dialog with -5 and the check would fail.
    const INT_PTR result = RunModal(dialog, [&] { QTest::keyClick(dialog.GetWidget(), c.key); });
    EXPECT_EQ(result, c.result);
  }
  // The close box is Cancel for a plain dialog.
  SettingsDialog dialog;
  EXPECT_EQ(RunModal(dialog, [&] { dialog.GetWidget()->close(); }), IDCANCEL);
}

// The pump of a long task: between blocks it delivers what the user and the timers did.
TEST_F(MessagesTest, ThePumpDispatchesWaitingMessagesBetweenBlocks) {
  SettingsDialog dialog;
  int blocks = 0;
  RunModal(dialog, [&] {
    dialog.SetTimer(1, 5);
    PostMessageA(dialog.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(1206, BN_CLICKED), 0);
    // The lambda does not return to the event loop while it works, so the posted command and the
    // timer can arrive only through the pump. The loop needs one of each.
    while (dialog.stops == 0 || dialog.ticks.empty()) {
      ASSERT_TRUE(AfxPumpWaitingMessages());
      QTest::qSleep(2);  // one block of work
      // Gives up after 5000 blocks, at least 10 seconds of sleeping, instead of hanging.
      ASSERT_LT(++blocks, 5000);
    }
    dialog.KillTimer(1);
  });
  EXPECT_EQ(dialog.stops, 1);
  EXPECT_FALSE(dialog.ticks.empty());
}

// Qt's own texts, in its file dialogs and on message-box buttons, speak the programs' language.
TEST(QtTranslations, FileDialogsAndMessageBoxButtonsSpeakTheProgramsLanguage) {
  struct Case {
    const char* locale;
    const char* cancel;
    const char* open;
    const char* openTitle;
    const char* saveTitle;
  };
  // Stays empty when LC_ALL was not set, so the end can tell unset from set to an empty text. The
  // value is copied because setenv may invalidate the pointer from getenv.
  std::optional<std::string> saved;
  if (const char* old = std::getenv("LC_ALL")) saved = old;
  // German stands for a language without texts of its own here: it gets the English ones.
  for (const Case& c : {Case{"ja_JP.UTF-8", "キャンセル", "開く", "開く", "名前を付けて保存"},
                        Case{"en_US.UTF-8", "Cancel", "&Open", "Open", "Save As"},
                        Case{"de_DE.UTF-8", "Cancel", "&Open", "Open", "Save As"}}) {
    SCOPED_TRACE(c.locale);
    ::setenv("LC_ALL", c.locale, 1);
    // Comes after the locale is set and before the widgets are built, as they take their button
    // texts on creation.
    afx::InstallQtTranslations();
    QMessageBox box(QMessageBox::Warning, "Wavro", "text", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), c.cancel);
    QFileDialog files;
    // Qt's own dialog is made of widgets, so its button box can be found as a child; a native one
    // would offer none.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptOpen);
    auto* buttons = files.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    std::string accept;
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = b->text().toStdString();
    EXPECT_NE(accept.find(c.open), std::string::npos) << accept;
    // The framework's file dialogs without a title of their own.
    std::vector<std::string> titles;
    for (const BOOL openDialog : {TRUE, FALSE}) {
      CFileDialog dialog(openDialog);
      // Queued beforehand because DoModal blocks. It fires inside the dialog's loop, notes the
      // title and rejects the dialog so that DoModal returns.
      QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        titles.push_back(shown != nullptr ? shown->windowTitle().toStdString() : "");
        if (auto* d = qobject_cast<QDialog*>(shown)) d->reject();
      });
      dialog.DoModal();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{c.openTitle, c.saveTitle}));
  }
  if (saved)
    ::setenv("LC_ALL", saved->c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  // Goes back to the texts of the restored locale for tests that run later in this process.
  afx::InstallQtTranslations();
}

}  // namespace
