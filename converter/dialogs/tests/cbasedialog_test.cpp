/*
 * Drives dialogs built from templates registered in memory and checks how the base dialog answers
 * user actions and messages. RunModal takes a lambda that acts on the open dialog through Qt
 * events, widget calls or SendMessage; values needed after the dialog has ended are copied into
 * locals. TestDialog logs what reaches its window procedure, so a test can tell which path an
 * action took. Popup menus go to a test handler that plays the user: it receives the menu and
 * returns the chosen command.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include "converter/control/tests/testlocale.h"
#include "converter/dialogs/cbasedialog.h"
#include "platform/afx/afxresource.h"
#include "platform/afx/tests/dialogfixture.h"
#include "platform/afxcore/cwinapp.h"

namespace {

using afx::DialogControl;
using afxtest::Control;
using afxtest::RunModal;

constexpr UINT kMain = 9301;
constexpr UINT kChild = 9302;

void RegisterTemplates() {
  afx::DialogTemplate main;
  main.caption = "Main";
  main.cx = 200;
  main.cy = 90;
  main.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // The tooltip test relies on 1207 being empty and on 1201 and 1220 having text. The caption of
  // button 2 is the one that the Japanese locale replaces.
  main.controls = {
      {DialogControl::Edit, 1200, "", 10, 10, 120, 14},
      {DialogControl::PushButton, 1201, "...", 134, 10, 30, 14},
      {DialogControl::Static, 1207, "", 10, 30, 100, 9},
      {DialogControl::Static, 1220, "Folder", 10, 44, 100, 9},
      {DialogControl::DefPushButton, 1, "OK", 90, 70, 50, 14},
      {DialogControl::PushButton, 2, "Cancel", 144, 70, 50, 14},
  };
  afx::RegisterDialog(kMain, main);
  // The copy keeps style and controls, so parent and child differ only in number and caption.
  afx::DialogTemplate child = main;
  child.caption = "Child";
  afx::RegisterDialog(kChild, child);
  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(Qt::blue);
  afx::RegisterIcon(IDR_APPICON, icon);
  afx::RegisterMenu(9310, {{"バッチ処理", 32771, {}}});
}

class TestDialog : public CBaseDialog {
 public:
  TestDialog(UINT id, CWnd* parent, BOOL sysMenu) : CBaseDialog(id, parent, sysMenu) {}
  std::vector<std::string> dropped;
  std::vector<std::pair<UINT, WPARAM>> messages;  // as they reached the window
  std::function<void()> whileOpen;
  std::string path;

  // Ties edit 1200 to path, which lets a test see whether closing saved the controls.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 1200, path); }
  void OnDropFile(const std::string& file) override { dropped.push_back(file); }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Logged before the base class handles it, so a message that is then ignored still counts as
    // seen.
    messages.emplace_back(msg, wParam);
    return CBaseDialog::WindowProc(msg, wParam, lParam);
  }
  // Message and wParam must both match exactly; lParam is not logged.
  bool Saw(UINT msg, WPARAM wParam) const {
    return std::find(messages.begin(), messages.end(), std::make_pair(msg, wParam)) !=
           messages.end();
  }
};

// Item texts in menu order; a separator appears as an empty string.
std::vector<std::string> Texts(const CMenu& menu) {
  std::vector<std::string> out;
  for (const CMenu::Item& item : menu.Items()) out.push_back(item.text);
  return out;
}

class BaseDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTemplates(); }
  // The handlers capture locals of their test by reference, so none may stay installed after the
  // test has ended.
  void TearDown() override { afx::SetPopupHandlerForTesting({}); }
};

TEST_F(BaseDialogTest, TheSystemMenuGetsHelpAndAboutInTheSystemsLanguageAndShowsOnRightClick) {
  struct Case {
    const char* locale;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {wavro::test::kEnglish,
       {"Help\tF1", "About...\tF10", "", "&Move", "Mi&nimize", "&Close\tAlt+F4"}},
      {wavro::test::kJapanese,
       {"ﾍﾙﾌﾟ\tF1", "バージョン情報...\tF10", "", "移動(&M)", "最小化(&N)", "閉じる(&C)\tAlt+F4"}},
  };
  for (const Case& c : cases) {
    wavro::test::ScopedLocale locale(c.locale);
    TestDialog dialog(kMain, nullptr, TRUE);
    std::vector<std::string> menu, popup;
    std::vector<UINT> ids;
    std::string cancel;
    // The popup is compared with the system menu read below: both must hold the same items.
    afx::SetPopupHandlerForTesting([&](const CMenu& shown) {
      popup = Texts(shown);
      return SC_MINIMIZE;  // the user picks Minimize
    });
    RunModal(dialog, [&] {
      CMenu* sys = dialog.GetSystemMenu(FALSE);
      // A failed ASSERT leaves only this lambda, not the test, so the checks after RunModal still
      // run.
      ASSERT_NE(sys, nullptr);
      menu = Texts(*sys);
      for (int i = 0; i < sys->GetMenuItemCount(); ++i) ids.push_back(sys->GetMenuItemID(i));
      cancel = dialog.GetDlgItemText(2);
      // The first point is relative to the dialog and lies on its background; the second is the
      // same click in screen coordinates.
      QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 60), QPoint(105, 160));
      QApplication::sendEvent(dialog.GetWidget(), &click);
    });
    EXPECT_EQ(menu, c.texts) << c.locale;
    // The command numbers do not change with the language; 0 is the separator between the added
    // items and the standard ones.
    EXPECT_EQ(ids, (std::vector<UINT>{57670, 57664, 0, SC_MOVE, SC_MINIMIZE, SC_CLOSE}));
    EXPECT_EQ(popup, c.texts) << c.locale;
    EXPECT_TRUE(dialog.Saw(WM_SYSCOMMAND, SC_MINIMIZE));  // a menu item does what it says
    EXPECT_EQ(cancel, c.locale == wavro::test::kJapanese ? "キャンセル" : "Cancel");
  }
}

// Alt+Space opens the same menu as the window menu; Close chosen there goes the close path.
TEST_F(BaseDialogTest, AltSpaceOpensTheWindowMenuAndItsCloseClosesTheDialog) {
  wavro::test::ScopedLocale locale(wavro::test::kEnglish);
  TestDialog dialog(kMain, nullptr, TRUE);
  std::vector<std::string> shown;
  // Answers with Close, so that one key press covers the whole chain from the menu to the end of
  // the dialog.
  afx::SetPopupHandlerForTesting([&](const CMenu& menu) {
    shown = Texts(menu);
    return SC_CLOSE;
  });
  const INT_PTR result = RunModal(
      dialog, [&] { QTest::keyClick(dialog.GetWidget(), Qt::Key_Space, Qt::AltModifier); });
  // Stops the test when no menu was shown, because front() on an empty vector is undefined.
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown.front(), "Help\tF1");
  // The choice arrives as a system command, which leads to WM_CLOSE, which ends the dialog with
  // IDCANCEL. Checking all three shows that the menu takes no shortcut past the close step.
  EXPECT_TRUE(dialog.Saw(WM_SYSCOMMAND, SC_CLOSE));
  EXPECT_TRUE(dialog.Saw(WM_CLOSE, 0));
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(BaseDialogTest, WithoutTheFlagTheMenuStaysStandardAndNoPopupShows) {
  TestDialog dialog(kMain, nullptr, FALSE);
  bool shown = false;
  afx::SetPopupHandlerForTesting([&](const CMenu&) {
    shown = true;
    return 0u;
  });
  std::size_t items = 0;
  RunModal(dialog, [&] {
    items = static_cast<std::size_t>(dialog.GetSystemMenu(FALSE)->GetMenuItemCount());
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 60), QPoint(105, 160));
    QApplication::sendEvent(dialog.GetWidget(), &click);
  });
  // Seven is the untouched standard menu; the customised one has six items, of which three are
  // standard.
  EXPECT_EQ(items, 7u);
  EXPECT_FALSE(shown);
}

// Logs Help and About in the order in which they reach the application, through its own message
// map.
class CommandApp : public CWinApp {
 public:
  CommandApp() : CWinApp("CommandApp") {}
  std::vector<UINT> commands;
  void OnHelp() { commands.push_back(57670); }
  void OnAbout() { commands.push_back(57664); }

 protected:
  DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(CommandApp, CWinApp)
  ON_COMMAND(57670, &CommandApp::OnHelp)
  ON_COMMAND(57664, &CommandApp::OnAbout)
END_MESSAGE_MAP()
// clang-format on

TEST_F(BaseDialogTest, HelpAndAboutArePostedToTheDialogAndReachTheApplicationAfterwards) {
  CommandApp app;
  TestDialog dialog(kMain, nullptr, TRUE);
  std::vector<UINT> atOnce;
  RunModal(dialog, [&] {
    dialog.SendMessage(WM_SYSCOMMAND, 57670, 0);
    // About is 0xE140, so this sends 0x1E140, which must still be taken as About.
    dialog.SendMessage(WM_SYSCOMMAND, 57664 | 0x10000, 0);  // only the low 16 bits count
    // Copied before any events are processed. The copy must be empty, since the commands are
    // posted and not handled within SendMessage; processEvents then delivers both in order.
    atOnce = app.commands;
    QApplication::processEvents();
  });
  EXPECT_TRUE(atOnce.empty());
  EXPECT_EQ(app.commands, (std::vector<UINT>{57670, 57664}));
}

TEST_F(BaseDialogTest, CloseIsIgnoredWhileNotAllowedAndEndsWithCancelOnceItIs) {
  TestDialog dialog(kMain, nullptr, FALSE);
  bool openWhileBlocked = false;
  const INT_PTR result = RunModal(dialog, [&] {
    dialog.m_bCloseAllowed = FALSE;
    dialog.GetWidget()->close();  // the close box and Alt+F4
    // The second way to close: the system command itself, which must be blocked just like the
    // window's own close.
    dialog.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    // Both conditions are needed, as a dialog that was only hidden would still have its handle.
    openWhileBlocked = dialog.GetSafeHwnd() != nullptr && dialog.GetWidget()->isVisible();
    // Typed after the blocked attempts, so only the allowed close can have carried this text into
    // path.
    Control<QLineEdit>(dialog, 1200)->setText("/music/typed.wav");
    dialog.m_bCloseAllowed = TRUE;
    dialog.GetWidget()->close();
  });
  EXPECT_TRUE(openWhileBlocked);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dialog.path, "/music/typed.wav");  // Close saved the controls first
}

TEST_F(BaseDialogTest, EnterEscapeAndButtonsOneAndTwoLeaveTheDialogOpen) {
  TestDialog dialog(kMain, nullptr, FALSE);
  bool open = false;
  RunModal(dialog, [&] {
    QTest::keyClick(dialog.GetWidget(), Qt::Key_Return);
    QTest::keyClick(dialog.GetWidget(), Qt::Key_Escape);
    Control<QPushButton>(dialog, 1)->click();
    Control<QPushButton>(dialog, 2)->click();
    open = dialog.GetSafeHwnd() != nullptr && dialog.GetWidget()->isVisible();
  });
  EXPECT_TRUE(open);
  // The commands did arrive, so the dialog stayed open because its handlers do nothing and not
  // because the input was lost.
  EXPECT_TRUE(dialog.Saw(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)));
  EXPECT_TRUE(dialog.Saw(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)));
}

TEST_F(BaseDialogTest, AMinimisedChildHidesItsParentAndRestoreOrCloseShowsIt) {
  TestDialog main(kMain, nullptr, TRUE);
  bool hiddenWhileMinimised = false, shownAfterRestore = false, shownAfterClose = false;
  RunModal(main, [&] {
    // The child runs modally inside the parent's own modal run, so both windows exist while the
    // parent's visibility is read.
    TestDialog child(kChild, &main, FALSE);
    RunModal(child, [&] {
      child.GetWidget()->showMinimized();
      hiddenWhileMinimised = !main.GetWidget()->isVisible();
      child.GetWidget()->showNormal();
      shownAfterRestore = main.GetWidget()->isVisible();
      // Minimised again so that the parent is hidden when the close comes; without this the last
      // check would pass on the earlier restore alone.
      child.GetWidget()->showMinimized();
      child.GetWidget()->close();
      shownAfterClose = main.GetWidget()->isVisible();
    });
    QApplication::processEvents();  // the parent's posted WM_SIZE
  });
  EXPECT_TRUE(hiddenWhileMinimised);
  EXPECT_TRUE(shownAfterRestore);
  EXPECT_TRUE(shownAfterClose);
  EXPECT_TRUE(main.Saw(WM_SIZE, SIZE_RESTORED));
}

TEST_F(BaseDialogTest, DroppedFilesGiveOneCallEachInTheirOrder) {
  TestDialog dialog(kMain, nullptr, FALSE);
  // 7 + 300 + 6 = 313 characters, more than the 260 of MAX_PATH, so a fixed buffer of that size
  // would cut it.
  const std::string deep = "/music/" + std::string(300, 'd') + "/c.ogg";
  RunModal(dialog, [&] {
    QMimeData data;
    // Four addresses but only three local files: the web address must give no call. The second
    // name has a space, which must come back as a space and not in its encoded form.
    data.setUrls({QUrl::fromLocalFile("/music/b.flac"), QUrl::fromLocalFile("/music/a b.wav"),
                  QUrl::fromLocalFile(QString::fromStdString(deep)),
                  QUrl("https://example.org/not-a-file")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.GetWidget(), &enter);
    // Qt offers a drop only to a widget that accepted the drag, so the drop below would mean
    // little without this.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.GetWidget(), &drop);
  });
  EXPECT_EQ(dialog.dropped, (std::vector<std::string>{"/music/b.flac", "/music/a b.wav", deep}));
}

TEST_F(BaseDialogTest, AControlsTooltipIsItsTextAndAnEmptyControlHasNone) {
  TestDialog dialog(kMain, nullptr, FALSE);
  RunModal(dialog, [&] {
    struct Case {
      int id;
      BOOL shown;
      const char* text;
    };
    for (const Case& c :
         {Case{1201, TRUE, "..."}, Case{1207, FALSE, ""}, Case{1220, TRUE, "Folder"}}) {
      NMTTDISPINFOA info{};
      // With TTF_IDISHWND set, idFrom carries the control's window handle instead of its number.
      info.hdr.idFrom = reinterpret_cast<std::uintptr_t>(dialog.GetDlgItem(c.id)->GetSafeHwnd());
      info.hdr.code = TTN_NEEDTEXT;
      info.uFlags = TTF_IDISHWND;
      EXPECT_EQ(
          dialog.SendMessage(WM_NOTIFY, static_cast<WPARAM>(c.id), reinterpret_cast<LPARAM>(&info)),
          c.shown);
      // Compared within the loop because the text handed out is valid only until the next request.
      EXPECT_STREQ(info.lpszText, c.text);
    }
    // A tool not named by its handle gets nothing.
    NMTTDISPINFOA byId{};
    // The number belongs to an existing control, but uFlags stays 0, so the request is refused for
    // the missing flag alone.
    byId.hdr.idFrom = 1201;
    byId.hdr.code = TTN_NEEDTEXT;
    EXPECT_EQ(dialog.SendMessage(WM_NOTIFY, 1201, reinterpret_cast<LPARAM>(&byId)), FALSE);

    // Resting the pointer on the button shows its text.
    QWidget* button = Control<QPushButton>(dialog, 1201);
    QHelpEvent help(QEvent::ToolTip, QPoint(3, 3), button->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(button, &help);
    EXPECT_EQ(QToolTip::text(), "...");
    QHelpEvent none(QEvent::ToolTip, QPoint(3, 3), QPoint(0, 0));
    QApplication::sendEvent(Control<QLabel>(dialog, 1207), &none);
    // A tooltip may take a moment to disappear, so this polls for up to three seconds instead of
    // checking once.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
  });
}

TEST_F(BaseDialogTest, ItemTextsIconsMenusAndDraggingByTheBackground) {
  TestDialog dialog(kMain, nullptr, TRUE);
  RunModal(dialog, [&] {
    dialog.SetItemText(1220, "フォルダ");
    dialog.SetItemText(4711, "nothing");  // no such control: nothing happens
    EXPECT_EQ(dialog.GetDlgItemText(1220), "フォルダ");
    EXPECT_NE(dialog.GetIcon(TRUE), nullptr);
    // The large and the small icon are one and the same handle.
    EXPECT_EQ(dialog.GetIcon(TRUE), dialog.GetIcon(FALSE));
    EXPECT_FALSE(dialog.GetWidget()->windowIcon().isNull());

    dialog.SetMenuResource(9310);
    auto* bar = dialog.GetWidget()->findChild<QMenuBar*>("menubar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->actions().front()->text().toStdString(), "バッチ処理");

    // Drops the messages logged so far, so that the check sees only what the mouse move causes.
    dialog.messages.clear();
    dialog.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 20));
    // A move with the left button held is turned into a press on the title bar, which lets the
    // system drag the window.
    EXPECT_TRUE(dialog.Saw(WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION)));
    dialog.messages.clear();
    // Left button with Shift, or no button at all, must not start a drag. The log was cleared
    // again, since the drag above would otherwise be found.
    dialog.SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(20, 20));
    dialog.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    EXPECT_FALSE(dialog.Saw(WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION)));
  });
}

}  // namespace
