/*
 * Checks the frame around the list: its window, bars and menus at start, the document commands,
 * the keyboard table, the About box and the exit. The tests run commands through the frame and
 * then compare titles, files and recorded dialogs with what is expected. Rows are added mainly to
 * show that a command on the document or a key leaves the list as it was.
 */
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include "viewer/resource.h"
#include "viewer/tests/jotterfixture.h"

namespace {

// Reads the title through the window handle, as another program would, and not from the frame
// object. The returned length leaves out the NUL, so a title of 260 or more characters would come
// back cut to 259.
std::string TitleSeenByOthers(HWND h) {
  char buffer[260];
  const int n = GetWindowTextA(h, buffer, sizeof buffer);
  return std::string(buffer, static_cast<std::size_t>(n));
}

using JotterFrame = JotterTest;

TEST_F(JotterFrame, StartsAsTheJotterWindowWithToolbarStatusBarAndMenu) {
  QMainWindow* window = frame->GetMainWindow();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle().toStdString(), "Jotter");
  EXPECT_EQ(TitleSeenByOthers(frame->GetSafeHwnd()), "Jotter");
  EXPECT_EQ(window->size(), QSize(600, 400));

  ASSERT_NE(frame->GetMessageBar(), nullptr);
  EXPECT_EQ(frame->GetMessageBar()->GetCount(), 1);
  EXPECT_EQ(frame->GetMessageBar()->GetPaneText(0), "レディ");

  QToolBar* toolbar = frame->m_wndToolBar.GetToolBar();
  EXPECT_EQ(window->toolBarArea(toolbar), Qt::TopToolBarArea);
  EXPECT_EQ(toolbar->allowedAreas(), Qt::AllToolBarAreas);
  EXPECT_TRUE(toolbar->isMovable());
  const QList<QAction*> buttons = toolbar->actions();
  // The separator is an action as well: three buttons and one separator make 4.
  ASSERT_EQ(buttons.size(), 4);
  EXPECT_EQ(buttons[0]->toolTip().toStdString(), "開く");
  EXPECT_EQ(buttons[1]->toolTip().toStdString(), "保存");
  EXPECT_TRUE(buttons[2]->isSeparator());
  EXPECT_EQ(buttons[3]->toolTip().toStdString(), "バージョン情報");
  EXPECT_EQ(buttons[0]->icon().pixmap(16, 15).size(), QSize(16, 15));
  // Fly-by: the prompt while the pointer is on a button, the idle text again afterwards.
  emit buttons[3]->hovered();
  EXPECT_EQ(frame->GetMessageBar()->GetPaneText(0),
            "プログラム情報、バージョン、著作権を表示します。");
  // The leave event is sent straight to the toolbar, so the result does not depend on where the
  // real pointer is.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(toolbar, &leave);
  EXPECT_EQ(frame->GetMessageBar()->GetPaneText(0), "レディ");

  std::vector<std::string> menus;
  // The entries of all menus go into one list in menu order: four of the first menu, three of the
  // second and one of the third. A separator has no text and appears as an empty string.
  std::vector<std::string> items;
  for (QAction* top : window->menuBar()->actions()) {
    menus.push_back(top->text().toStdString());
    for (QAction* item : top->menu()->actions()) items.push_back(item->text().toStdString());
  }
  EXPECT_EQ(menus, (std::vector<std::string>{"ファイル(&F)", "編集(&E)", "ヘルプ(&H)"}));
  EXPECT_EQ(items, (std::vector<std::string>{"名前を付けて保存(&A)...", "開く(&O)\tCtrl+O", "",
                                             "アプリケーションの終了(&X)", "コピー\tCtrl+C(&C)",
                                             "削除\tCtrl+D(&D)", "リセット\tCtrl+N(&N)",
                                             "バージョン情報 Jotter(&A)..."}));
  const auto columns = List().GetWidget()->model();
  EXPECT_EQ(columns->headerData(0, Qt::Horizontal).toString().toStdString(), "時間");
  EXPECT_EQ(columns->headerData(1, Qt::Horizontal).toString().toStdString(), "内容");
  EXPECT_EQ(List().GetColumnWidth(0), 100);
  EXPECT_EQ(List().GetColumnWidth(1), 400);
  // The mask makes the check ask only that these bits are set; further style bits do not fail it.
  EXPECT_EQ(List().GetExtendedStyle() & 0x971u, 0x971u);
  EXPECT_EQ(List().GetStyle() & 0x41u, 0x41u);  // report view, shared image lists

  // A look at the window: WAVRO_SCREENSHOT names the picture to write.
  const QPixmap picture = window->grab();
  EXPECT_FALSE(picture.isNull());
  if (const char* path = std::getenv("WAVRO_SCREENSHOT")) {
    Receive("ファイル C:\\music\\a.wav を変換できませんでした。");
    Receive("Error No.0003");
    // Position 1 is the line received first, because the later one went on top of it.
    List().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    // Lets the event loop run, so that the new rows and the selection are painted before the
    // picture is taken.
    QTest::qWait(200);
    window->grab().save(path);
  }
}

TEST_F(JotterFrame, DocumentCommandsRetitleTheWindowAndKeepTheList) {
  Receive("kept");
  // New gives the document a fresh title but does not touch the list; the row "kept" is checked
  // once more at the end, after Open and Save.
  frame->RunCommand(ID_FILE_NEW);
  EXPECT_EQ(TitleSeenByOthers(frame->GetSafeHwnd()), "Untitled - Jotter");
  EXPECT_EQ(frame->GetWindowText(), "Untitled - Jotter");

  // Open reads nothing and only names the document.
  const std::string somefile = wavro::test::TestPath("notes.csv");
  // The file has real content, so a row read from it would show up next to "kept". The temporary
  // stream closes at the end of the statement, before Open is run.
  std::ofstream(somefile) << "\"1\",\"x\"\r\n";
  nextFile = somefile;
  frame->RunCommand(ID_FILE_OPEN);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, "Open");
  EXPECT_EQ(dialogs[0].filter, "All Files (*.*)|*.*||");
  EXPECT_EQ(frame->GetWindowText(), "notes.csv - Jotter");

  // Save writes an empty file under the name chosen in "Save As".
  frame->RunCommand(ID_FILE_NEW);
  const std::string saved = wavro::test::TestPath("saved.jot");
  nextFile = saved;
  frame->RunCommand(ID_FILE_SAVE);
  // One dialog from Open and one from Save; New asked nothing.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].title, "Save As");
  EXPECT_NE(dialogs[1].flags & OFN_OVERWRITEPROMPT, 0u);
  EXPECT_EQ(std::filesystem::file_size(saved), 0u);
  EXPECT_EQ(frame->GetWindowText(), "saved.jot - Jotter");

  EXPECT_EQ(Column(1), std::vector<std::string>{"kept"});
  EXPECT_TRUE(messages.empty());
}

TEST_F(JotterFrame, SaveAfterOpenAsksBeforeItReplacesTheOpenedFile) {
  // Open only names the document; a save under that name would empty the user's file.
  const std::string log = wavro::test::TestPath("log.csv");
  std::ofstream(log) << "\"1\",\"x\"\r\n";
  // Nine bytes, taken before any command runs. An emptied file would give 0 in the checks below.
  const auto size = std::filesystem::file_size(log);
  nextFile = log;
  frame->RunCommand(ID_FILE_OPEN);
  // From here a dialog is cancelled. The save must then write nothing and leave the title as it
  // was.
  nextFile.reset();
  frame->RunCommand(ID_FILE_SAVE);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].title, "Save As");
  EXPECT_NE(dialogs[1].flags & OFN_OVERWRITEPROMPT, 0u);
  EXPECT_EQ(std::filesystem::file_size(log), size);
  EXPECT_EQ(frame->GetWindowText(), "log.csv - Jotter");

  // A file this document wrote itself is saved again under its name without a question.
  const std::string saved = wavro::test::TestPath("saved.jot");
  nextFile = saved;
  frame->RunCommand(ID_FILE_SAVE);
  // Open, the cancelled save and the accepted save make three dialogs. The next save must leave
  // the count at 3, because the document now has a name that it wrote itself.
  ASSERT_EQ(dialogs.size(), 3u);
  frame->RunCommand(ID_FILE_SAVE);
  EXPECT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(std::filesystem::file_size(saved), 0u);
  EXPECT_EQ(std::filesystem::file_size(log), size);
}

TEST_F(JotterFrame, KeysRunTheirCommandsOnlyThroughTheKeyboardTable) {
  // Key bindings work only in the active window, so the test waits for activation before it sends
  // a key.
  frame->GetWidget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame->GetWidget()));
  Receive("a");
  QTest::keyClick(List().GetWidget(), Qt::Key_D, Qt::ControlModifier);  // no binding
  EXPECT_EQ(List().GetItemCount(), 1);
  // The menu prints Ctrl+N beside Reset, yet the key runs New. The surviving row and the new title
  // tell the two apart, since Reset would empty the list.
  QTest::keyClick(List().GetWidget(), Qt::Key_N, Qt::ControlModifier);  // New, not Reset
  EXPECT_EQ(List().GetItemCount(), 1);
  EXPECT_EQ(frame->GetWindowText(), "Untitled - Jotter");
  QTest::keyClick(List().GetWidget(), Qt::Key_F6);
  EXPECT_EQ(List().GetItemCount(), 1);
}

TEST_F(JotterFrame, AboutShowsTheVersionBox) {
  std::string caption, text, button;
  // The box is modal and RunCommand returns only after it closes, so the checks inside it are
  // queued beforehand and run from the box's own event loop. The captured strings outlive the
  // callback for the same reason.
  QTimer::singleShot(100, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle().toStdString();
    // Labels without text are passed over; the last one with text is kept.
    for (QLabel* label : box->findChildren<QLabel*>())
      if (!label->text().isEmpty()) text = label->text().toStdString();
    // The button is found by its object name "1", which is also the value of IDOK.
    auto* ok = box->findChild<QPushButton*>("1");
    ASSERT_NE(ok, nullptr);
    button = ok->text().toStdString();
    EXPECT_TRUE(ok->isDefault());
    // Closes the box and lets RunCommand below return.
    ok->click();
  });
  frame->RunCommand(ID_APP_ABOUT);
  EXPECT_EQ(caption, "バージョン情報 Jotter");
  EXPECT_EQ(text, "Jotter Version 1.0");
  EXPECT_EQ(button, "OK");
}

TEST_F(JotterFrame, ExitClosesTheWindowAndOthersNoLongerFindIt) {
  // Kept from before the exit, so that the very handle that was valid can be shown to be gone
  // afterwards.
  const HWND handle = frame->GetSafeHwnd();
  ASSERT_TRUE(IsWindow(handle));
  frame->RunCommand(ID_APP_EXIT);
  EXPECT_FALSE(frame->GetMainWindow()->isVisible());
  EXPECT_FALSE(IsWindow(handle));
}

}  // namespace
