/*
 * These tests put rows into a Jotter view, by window messages or by AddRow, then act on it through
 * header clicks, the keyboard and frame commands, and read back the list, the row store, the
 * clipboard and the collected messages. Position 0 is the newest row until a sort changes the
 * order, so expected columns read in reverse order of arrival. The list and the store are checked
 * apart, because deleting or resetting takes rows off the list while the store keeps them. One
 * test starts this program again as a sender and must keep handling events until that process
 * ends. The last test exercises the row store without a window.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <QClipboard>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "viewer/resource.h"
#include "viewer/tests/jotterfixture.h"

extern char** environ;

namespace {

// A COLORREF holds blue in the high byte and red in the low one, so this is red 0xDC, green 0xEA,
// blue 0xF5: a pale blue.
constexpr COLORREF kTinted = 0xF5EADC;
constexpr COLORREF kWhite = 0xFFFFFF;

// Reads the stripes in display order. GetCellColors gives the text colour first and the background
// second, and the background of column 1 stands for the whole row.
std::vector<COLORREF> Backgrounds(CListCtrl& list) {
  std::vector<COLORREF> out;
  for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetCellColors(i, 1).second);
  return out;
}

using JotterList = JotterTest;

TEST_F(JotterList, ReceivedLinesGoOnTopWithTheirTimeAndStripesFollowDisplayPositions) {
  Receive("one");
  // An empty line still makes a row of its own, so three calls give three rows.
  Receive("");
  Receive("two\r\nlines");
  EXPECT_EQ(Column(1), (std::vector<std::string>{"two\r\nlines", "", "one"}));
  for (const std::string& time : Column(0)) {
    // Must be an ASSERT: the next check reads positions 0, 2 and 5, which a shorter text might not
    // have.
    ASSERT_EQ(time.size(), 8u);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(time[0])) && time[2] == ':' &&
                time[5] == ':')
        << time;
  }
  // The tint belongs to even positions, not to rows: the newest row is at 0 and tinted, and it
  // moves the others down one stripe.
  EXPECT_EQ(Backgrounds(List()), (std::vector<COLORREF>{kTinted, kWhite, kTinted}));
  EXPECT_EQ(List().GetCellColors(1, 0).first, RGB(0, 0, 0));
  // Only column 0 is held by the control; the content comes from the row store.
  EXPECT_EQ(view->GetStoreSize(), 3);

  // On a black list the control keeps its own colours.
  List().SetBkColor(0);
  EXPECT_EQ(Backgrounds(List()), (std::vector<COLORREF>{0, 0, 0}));
}

TEST_F(JotterList, ABufferWithoutNulIsTakenWholeAndAnEmptyBufferGivesAnEmptyText) {
  // The array has no terminator, so the receiver has to stop at the stated 3 bytes; reading on to
  // a NUL would run past the array.
  char bytes[] = {'a', 'b', 'c'};
  COPYDATASTRUCT whole{0, 3, bytes};
  SendMessageA(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&whole));
  // Here a NUL comes before the stated length. The text ends there, giving "x", and the 'y' is
  // dropped.
  char cut[] = {'x', '\0', 'y'};
  COPYDATASTRUCT stopped{0, 3, cut};
  SendMessageA(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&stopped));
  // No data at all: the reply is FALSE, yet a row with empty text is still added, as the first
  // entry of the column below shows.
  COPYDATASTRUCT none{0, 0, nullptr};
  EXPECT_EQ(SendMessageA(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&none)),
            FALSE);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"", "x", "abc"}));
}

TEST_F(JotterList, HeaderClicksSortIgnoringCaseFlipTheOrderAndKeepTheStripes) {
  AddRow({"10:00:01", "banana"});
  AddRow({"10:00:03", "Apple"});
  AddRow({"10:00:02", "cherry"});
  AddRow({"10:00:04", "apple2"});
  // A real click on the header of column 1.
  QHeaderView* header = List().GetWidget()->header();
  // The point is 10 pixels inside the section, since a press close to its border could take hold
  // of the resize handle instead of sorting.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Apple", "apple2", "banana", "cherry"}));
  EXPECT_EQ(Backgrounds(List()), (std::vector<COLORREF>{kTinted, kWhite, kTinted, kWhite}));
  // A second click on the same column reverses it. The click on column 0 that follows starts
  // ascending again rather than keeping the reversed order.
  List().ClickColumn(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"cherry", "banana", "apple2", "Apple"}));
  List().ClickColumn(0);
  EXPECT_FALSE(view->IsDescending());
  EXPECT_EQ(Column(0), (std::vector<std::string>{"10:00:01", "10:00:02", "10:00:03", "10:00:04"}));

  // A row arriving while sorted goes on top, out of order; the next Delete sorts again.
  AddRow({"09:00:00", "late"});
  EXPECT_EQ(Column(1).front(), "late");
  // The late row pushed the others down by one, so position 4 is now 10:00:04. It was the last
  // row, which is why the selection ends on the new last position, 3.
  Select({4});
  frame->RunCommand(ID_MENU_DELETE);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"09:00:00", "10:00:01", "10:00:02", "10:00:03"}));
  EXPECT_EQ(Selected(), std::vector<int>{3});
}

// In UTF-8 these two kana share their first two bytes (E3 82) and differ in the third, A2 for ア
// and A8 for エ. Comparing whole characters puts ア first and both after the Latin words.
TEST_F(JotterList, MultibyteTextsSortWholeByCharacter) {
  AddRow({"t", "エラー"});
  AddRow({"t", "Zebra"});
  AddRow({"t", "zeta"});
  AddRow({"t", "ア"});
  List().ClickColumn(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Zebra", "zeta", "ア", "エラー"}));
}

// Rows are added r0 to r4, so r4 stands at position 0. Deleting positions 1 and 2 removes r3 and
// r2, and r1, formerly at 3, is selected at 1.
TEST_F(JotterList, DeleteSelectsTheRowAfterTheBlockOrTheNewLastRow) {
  struct Case {
    std::vector<int> selected;
    std::vector<std::string> remaining;
    std::vector<int> selectedAfter;
  };
  const std::vector<Case> cases = {
      {{1, 2}, {"r4", "r1", "r0"}, {1}},  // the row formerly at 3 takes position 1
      {{3, 4}, {"r4", "r3", "r2"}, {2}},  // the block reached the end: the new last row
      {{0, 1, 2, 3, 4}, {}, {}},          // every row: nothing left to select
  };
  for (const Case& c : cases) {
    // The cases share one view. This clears the list but not the store, which is why the store
    // holds 3 times 5 rows at the end.
    List().DeleteAllItems();
    for (int i = 0; i < 5; ++i) AddRow({"t", "r" + std::to_string(i)});
    Select(c.selected);
    ASSERT_TRUE(frame->IsCommandEnabled(ID_MENU_DELETE));
    frame->RunCommand(ID_MENU_DELETE);
    EXPECT_EQ(Column(1), c.remaining);
    EXPECT_EQ(Selected(), c.selectedAfter);
    if (!c.selectedAfter.empty()) {
      // Focus has to move along with the selection, so that keyboard navigation continues from the
      // selected row.
      EXPECT_EQ(List().GetItemState(c.selectedAfter[0], LVIS_FOCUSED), LVIS_FOCUSED);
      EXPECT_EQ(Backgrounds(List()).front(), kTinted);
    }
  }
  // Deleted rows stay in the store.
  EXPECT_EQ(view->GetStoreSize(), 15);
}

TEST_F(JotterList, ScatteredAndLargeSelectionsAreDeletedInOnePassWithTheSameOutcome) {
  struct Case {
    const char* what;
    int rows;
    std::vector<int> selected;
    int selectedAfter;  // the row's own position before the delete
    // Expected count of rowsRemoved signals from the widget's model, one for each run of
    // neighbouring rows. A model reset does not emit that signal and so counts as 0.
    int widgetRemovals;
  };
  const auto range = [](int from, int to, int step) {
    std::vector<int> out;
    for (int i = from; i < to; i += step) out.push_back(i);
    return out;
  };
  // Positions 1, 4 and 7 are three runs, hence three removals; 100 to 199 is a single run; every
  // other row of 200 makes 100 runs. In the second case no row follows the block, so the last
  // survivor, 99, is selected.
  const Case cases[] = {
      {"three apart", 10, {1, 4, 7}, 8, 3},  // stands at 7 - 2 afterwards: the row formerly at 8
      {"the bottom half", 200, range(100, 200, 1), 99, 1},
      {"every other row", 200, range(0, 200, 2), 199, 0},  // many runs: one reset instead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    List().DeleteAllItems();
    // Adding from the highest number down leaves each row's text equal to its position, so a text
    // still tells where the row stood before the delete.
    for (int i = c.rows - 1; i >= 0; --i) AddRow({"t", std::to_string(i)});
    Select(c.selected);
    // Created after the list is filled and the selection made, so that the signals counted come
    // from the delete.
    QSignalSpy removals(List().GetWidget()->model(), &QAbstractItemModel::rowsRemoved);
    frame->RunCommand(ID_MENU_DELETE);
    std::vector<std::string> remaining;
    for (int i = 0; i < c.rows; ++i)
      if (std::find(c.selected.begin(), c.selected.end(), i) == c.selected.end())
        remaining.push_back(std::to_string(i));
    EXPECT_EQ(Column(1), remaining);
    ASSERT_EQ(Selected().size(), 1u);
    // Compares the row's text and not its new position: in the first case the row "8" now stands
    // at 5, because three rows above it went.
    EXPECT_EQ(Column(1)[static_cast<std::size_t>(Selected()[0])], std::to_string(c.selectedAfter));
    EXPECT_EQ(List().GetItemState(Selected()[0], LVIS_FOCUSED), LVIS_FOCUSED);
    EXPECT_EQ(removals.count(), c.widgetRemovals);
  }
}

// Copy needs exactly one selected row, Delete at least one, and Reset a list that is not empty,
// whatever is selected.
TEST_F(JotterList, CommandsAreEnabledByTheSelection) {
  EXPECT_FALSE(frame->IsCommandEnabled(ID_EDIT_COPY));
  EXPECT_FALSE(frame->IsCommandEnabled(ID_MENU_DELETE));
  EXPECT_FALSE(frame->IsCommandEnabled(ID_MENU_RESET));
  AddRow({"t", "a"});
  AddRow({"t", "b"});
  EXPECT_TRUE(frame->IsCommandEnabled(ID_MENU_RESET));
  Select({0, 1});
  EXPECT_FALSE(frame->IsCommandEnabled(ID_EDIT_COPY));
  EXPECT_TRUE(frame->IsCommandEnabled(ID_MENU_DELETE));
  Select({1});
  EXPECT_TRUE(frame->IsCommandEnabled(ID_EDIT_COPY));
  // Undo, Cut and Paste have no handler.
  EXPECT_FALSE(frame->IsCommandEnabled(ID_EDIT_UNDO));
  EXPECT_FALSE(frame->IsCommandEnabled(ID_EDIT_PASTE));
}

TEST_F(JotterList, CopyPutsTheContentAloneOnTheClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // A known text beforehand, so that the check after the key press cannot pass on leftovers.
  clipboard->setText("before");
  AddRow({"10:00:00", ""});
  AddRow({"10:00:01", "ファイル \"x\""});
  Select({0});
  // The shortcut is looked up for the active window, so the key press has to wait until the frame
  // is active.
  frame->GetWidget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame->GetWidget()));
  QTest::keyClick(List().GetWidget(), Qt::Key_C, Qt::ControlModifier);  // the keyboard table
  EXPECT_EQ(clipboard->text().toStdString(), "ファイル \"x\"");

  clipboard->setText("kept");
  Select({1});
  frame->RunCommand(ID_EDIT_COPY);  // an empty content leaves the clipboard alone
  EXPECT_EQ(clipboard->text().toStdString(), "kept");

  // The content would be field 1, which this row lacks. The failure reaches the user as a message,
  // and both the clipboard and the list stay as they were. The exact match on messages also shows
  // that copying the empty content reported nothing.
  AddRow({"only time"});  // a loaded row with one field
  Select({0});
  frame->RunCommand(ID_EDIT_COPY);
  EXPECT_EQ(messages, std::vector<std::string>{"An invalid argument was encountered."});
  EXPECT_EQ(clipboard->text().toStdString(), "kept");
  EXPECT_EQ(List().GetItemCount(), 3);
}

// Error messages have line breaks; on top of the list, such a row would make every row that
// many lines tall.
TEST_F(JotterList, ARowWithLineBreaksKeepsOneLinesHeightAndShowsItsBreaksAsMarks) {
  AddRow({"10:00:00", "one line"});
  QTreeView* widget = List().GetWidget();
  List().GetItemState(0, LVIS_SELECTED);  // hands the row to the widget
  const int lineHeight = widget->sizeHintForRow(0);
  // Holds all three kinds of line break. CR LF must become one mark, not two, so three marks are
  // expected.
  const std::string text = "Error No.0001\r\nThe file cannot be read.\nCheck it.\rThen retry.";
  Receive(text);
  List().GetItemState(0, LVIS_SELECTED);
  const QModelIndex top = widget->model()->index(0, 1);
  EXPECT_EQ(widget->sizeHintForRow(0), lineHeight);
  EXPECT_EQ(widget->visualRect(top).height(), widget->visualRect(top.siblingAtRow(1)).height());
  EXPECT_EQ(top.data(Qt::DisplayRole).toString(),
            QString::fromUtf8("Error No.0001↵The file cannot be read.↵Check it.↵Then retry."));
  EXPECT_EQ(top.data(Qt::ToolTipRole).toString().toStdString(), text);
  // The tooltip exists to show the full text of a row with breaks; the plain row below has none.
  EXPECT_FALSE(top.siblingAtRow(1).data(Qt::ToolTipRole).isValid());

  // The row itself keeps the breaks, and so do Copy and Save As.
  EXPECT_EQ(List().GetItemText(0, 1), text);
  Select({0});
  frame->RunCommand(ID_EDIT_COPY);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
}

// A line can be 1 MB: the list draws a bounded prefix of it, cut between characters, while the
// row and Copy keep the whole text.
TEST_F(JotterList, AVeryLongTextIsDrawnAsAPrefixAndCopiedWhole) {
  // The word is 12 bytes in UTF-8, so the loop stops at 1,048,584 bytes, the first multiple of 12
  // that reaches 1 MB.
  std::string text;
  while (text.size() < 1024 * 1024) text += "ファイル";
  Receive(text);
  const std::string drawn = List().GetItemText(0, 1);
  EXPECT_LE(drawn.size(), CListViewEx::kDrawnBytes);
  // Backing up to a character boundary costs at most 2 bytes here, as each character takes 3. A
  // shorter prefix would mean that too much was cut.
  EXPECT_GT(drawn.size(), CListViewEx::kDrawnBytes - 3);
  EXPECT_EQ(text.compare(0, drawn.size(), drawn), 0);
  EXPECT_EQ(drawn.size() % std::string("フ").size(), 0u);
  // The item data is the row's index in the store, which is how the whole text is reached from a
  // list position, even after sorting.
  EXPECT_EQ(view->GetRow(static_cast<INT_PTR>(List().GetItemData(0))).GetAt(1), text);
  Select({0});
  frame->RunCommand(ID_EDIT_COPY);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
}

// An underscore is drawn at the foot of a line's glyphs, where a row no taller than the text, or
// its grid line, would hide it.
TEST_F(JotterList, RowsShowTheirWholeGlyphsAtEveryFontSize) {
  AddRow({"10:00:00", "__________"});
  QTreeView* widget = List().GetWidget();
  widget->resize(600, 300);
  List().GetItemState(0, LVIS_SELECTED);
  for (const int points : {6, 7, 8, 9, 10, 11, 12, 14, 16, 20, 26}) {
    SCOPED_TRACE(points);
    QFont font = widget->font();
    font.setPointSize(points);
    widget->setFont(font);
    // Row heights depend on the font, so the layout must be redone before the cell's rectangle is
    // read.
    widget->doItemsLayout();
    const QRect cell = widget->visualRect(widget->model()->index(0, 1));
    const QImage shown = widget->viewport()->grab().toImage();
    // Inside the cell, leaving out its grid lines at the right and the bottom.
    int ink = 0;
    // QRect's bottom and right are the last pixels inside the rectangle, so comparing with <
    // leaves out exactly one pixel row and one column.
    for (int y = cell.top(); y < cell.bottom(); ++y)
      for (int x = cell.left(); x < cell.right(); ++x)
        if (qGray(shown.pixel(x, y)) < 128) ++ink;
    // At least a line of the underscores' width.
    EXPECT_GE(ink, QFontMetrics(font).horizontalAdvance("__________") * 3 / 4);
  }
}

TEST_F(JotterList, ResetEmptiesTheListAndLaterRowsAppearNormally) {
  AddRow({"t1", "a"});
  AddRow({"t2", "b"});
  List().ClickColumn(1);
  frame->RunCommand(ID_MENU_RESET);
  EXPECT_EQ(List().GetItemCount(), 0);
  // Sorting an empty list must do nothing and report nothing, which the check on messages at the
  // end confirms.
  List().ClickColumn(0);
  Receive("c");
  EXPECT_EQ(Column(1), std::vector<std::string>{"c"});
  EXPECT_EQ(view->GetStoreSize(), 3);
  EXPECT_TRUE(messages.empty());
}

TEST_F(JotterList, ARowWithoutFieldsIsStoredButNotListed) {
  AddRow({"t", "a"});
  // The row is stored before the exception is thrown: it takes index 1, the store grows to 2, and
  // index 2 is the first one out of range.
  EXPECT_THROW(view->AddRow(CStringArrayData(), 0), CInvalidArgException);
  EXPECT_EQ(view->GetStoreSize(), 2);
  EXPECT_EQ(List().GetItemCount(), 1);
  EXPECT_THROW(view->GetRow(2), CInvalidArgException);
}

TEST_F(JotterList, SortingRowsThatLackTheColumnIsAnInvalidArgumentAndKeepsTheOrder) {
  AddRow({"t1", "b"});
  AddRow({"t2"});
  AddRow({"t3", "a"});
  QHeaderView* header = List().GetWidget()->header();
  // The error arises while Qt delivers the click, so it is observed as a message and not as an
  // exception here. One row without the column is enough to call off the sort, leaving newest
  // first.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
  EXPECT_EQ(messages, std::vector<std::string>{"An invalid argument was encountered."});
  EXPECT_EQ(Column(0), (std::vector<std::string>{"t3", "t2", "t1"}));
}

}  // namespace

// Lines sent by another program (this test program run again as a sender) are rows of the view's
// own widget, the frame's central window, in the order the view shows them.
TEST_F(JotterList, LinesFromAnotherProgramAreRowsOfTheViewItself) {
  ::setenv("WAVRO_JOTTER_LINES", "first\x1fsecond line\x1f", 1);
  const std::string self = (wavro::test::ProgramDir() / "viewer_tests").string();
  // Limits the second process to the sender; without it, the child would run this test again and
  // start further children.
  std::string filter = "--gtest_filter=JotterSender.Helper";
  char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
  pid_t pid = 0;
  // The child receives the lines through the environment. The variable is removed right
  // afterwards, so that the sender test is skipped when this process comes to it.
  ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ), 0);
  ::unsetenv("WAVRO_JOTTER_LINES");
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // SendMessage in the child waits for this process to handle the message. Blocking in waitpid
  // would leave both waiting for each other, so the loop polls and handles events in between.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the sender did not end";
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  QTreeView* shown = List().GetWidget();
  EXPECT_EQ(frame->GetMainWindow()->centralWidget(), shown);
  // Reading the model directly, and not through the list control, proves that the rows reached the
  // widget on screen.
  const QAbstractItemModel* model = shown->model();
  // The control hands new rows to its widget in batches; they must arrive there.
  EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 2; }, 5000));
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->data(model->index(0, 1)).toString().toStdString(), "second line");
  EXPECT_EQ(model->data(model->index(1, 1)).toString().toStdString(), "first");
  EXPECT_EQ(model->data(model->index(0, 0)).toString().size(), 8);  // the arrival time
}

// The sending half of the test above. It finds the viewer by its window title and sends each line
// as a separate message; without the variable it is skipped.
TEST(JotterSender, Helper) {
  const char* lines = std::getenv("WAVRO_JOTTER_LINES");
  if (lines == nullptr) GTEST_SKIP() << "run by the test above";
  HWND viewer = nullptr;
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        char title[260];
        GetWindowTextA(h, title, sizeof title);
        if (std::string(title).find("Jotter") == std::string::npos) return TRUE;
        *reinterpret_cast<HWND*>(p) = h;
        // Returning FALSE ends the enumeration, so the first window with a matching title is used.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&viewer));
  ASSERT_NE(viewer, nullptr);
  const std::string all = lines;
  // The separator ends each line, so "first" and "second line" are both sent, and text after the
  // last separator would not be.
  for (std::size_t start = 0, end; (end = all.find('\x1f', start)) != std::string::npos;
       start = end + 1) {
    std::string line = all.substr(start, end - start);
    // The length counts the terminating NUL, which std::string keeps right after its characters.
    COPYDATASTRUCT cds{0, static_cast<DWORD>(line.size() + 1), line.data()};
    SendMessageA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }
}

namespace {

TEST(CRowStore, KeepsEveryFieldWhereItIsAsRowsAreAdded) {
  // Covers a row without fields, empty fields and a long one. The 10 is needed to get "inside"
  // into the string; without a length it would end at "nul".
  const std::vector<std::vector<std::string>> rows = {{"10:00:00", "two\r\nlines"},
                                                      {},
                                                      {"", ""},
                                                      {"a", std::string("nul\0inside", 10), "c"},
                                                      {std::string(300, 'x')}};
  CRowStore store;
  // Addresses of each row's first field as first stored, compared again after the store has grown.
  // A null stands for the row that has no fields.
  std::vector<const char*> first;
  for (const auto& fields : rows) {
    CStringArrayData row;
    for (const auto& f : fields) row.Add(f);
    store.Add(row);
    first.push_back(fields.empty() ? nullptr : store.GetField(store.GetSize() - 1, 0).data());
  }
  for (int i = 0; i < 10000; ++i) store.Add(CStringArrayData());  // the store grows
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto index = static_cast<INT_PTR>(r);
    ASSERT_EQ(store.GetFieldCount(index), std::ssize(rows[r]));
    const CStringArrayData copy = store.GetRow(index);
    for (std::size_t f = 0; f < rows[r].size(); ++f) {
      const std::string_view field = store.GetField(index, static_cast<INT_PTR>(f));
      EXPECT_EQ(field, rows[r][f]);
      // Each field is followed by a NUL outside its length, so its data can also be passed on as a
      // C string.
      EXPECT_EQ(field.data()[field.size()], '\0');
      EXPECT_EQ(copy.GetAt(static_cast<INT_PTR>(f)), rows[r][f]);
    }
    if (!rows[r].empty()) {
      EXPECT_EQ(store.GetField(index, 0).data(), first[r]);
    }
    // The index one past the last field. For the row without fields that is 0, so even its first
    // field is refused.
    EXPECT_THROW(store.GetField(index, std::ssize(rows[r])), CInvalidArgException);
  }
  EXPECT_THROW(store.GetFieldCount(store.GetSize()), CInvalidArgException);
  EXPECT_THROW(store.GetRow(-1), CInvalidArgException);
}

}  // namespace
