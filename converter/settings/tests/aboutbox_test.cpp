// The about box on the resource library's template: its shape, version line, buttons, dragging,
// the link, the closing jump and what happens without the library.

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "converter/dialogs/resdllhandle.h"
#include "converter/resources/resource.h"
#include "converter/settings/cmyaboutdlg.h"
#include "converter/settings/jumpanimation.h"
#include "converter/settings/versionline.h"
#include "platform/afx/tests/dialogfixture.h"
#include "platform/afxcore/cwinapp.h"
#include "platform/win/shellapi.h"
#include "platform/win/winbase.h"

namespace {

using afxtest::Control;
using afxtest::RunModal;

int CountColour(const QImage& image, COLORREF colour) {
  // COLORREF and QRgb order red and blue the opposite way, so 0xFF0000 has to become 0x0000FF; the
  // alpha byte is masked off. Only exact matches count, so blended edge pixels of text are left
  // out.
  const QRgb want = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)) & 0xFFFFFF;
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == want) ++n;
  return n;
}

// Top-level windows that show up, with their geometry and how often they paint.
class WindowWatcher : public QObject {
 public:
  // Installed on the application object, the filter sees the events of every widget, including
  // windows a test has no pointer to.
  WindowWatcher() { qApp->installEventFilter(this); }
  ~WindowWatcher() override { qApp->removeEventFilter(this); }
  struct Seen {
    // Kept for comparing addresses only, since the window may be gone when a test reads the list.
    QWidget* widget;
    // The geometry at the moment of showing; later moves are not recorded.
    QRect geometry;
    bool frameless;
    int paints = 0;
  };
  std::vector<Seen> seen;

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    // Child widgets get show and paint events too; only top-level windows are of interest.
    if (w == nullptr || !w->isWindow()) return false;
    if (event->type() == QEvent::Show)
      seen.push_back({w, w->geometry(), (w->windowFlags() & Qt::FramelessWindowHint) != 0});
    if (event->type() == QEvent::Paint)
      for (Seen& s : seen)
        if (s.widget == w) ++s.paints;
    // False lets the event go on to its widget, so watching changes nothing.
    return false;
  }
};

class AboutBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterWavroResources(); }
  void SetUp() override {
    // A failed assertion here keeps the test body from running, so the tests can rely on the
    // library being loaded.
    ASSERT_TRUE(TheResDll().m_hModule != nullptr) << "libUipack.so beside the tests";
    ASSERT_TRUE(config_.isValid());
    // Set before the registry key is chosen. The folder belongs to this fixture object, and each
    // test has its own, so settings kept there do not carry over.
    setenv("XDG_CONFIG_HOME", config_.path().toUtf8().constData(), 1);
    app_.SetRegistryKey("TARN");
  }
  // The link test's handler refers to local variables of that test, so it must not stay installed
  // after it.
  void TearDown() override { wavro::win::SetShellExecuteHandlerForTesting({}); }

  // The box on the library's template 100, as RunAbout runs it.
  static bool Prepare(CMyAboutDlg& dlg) {
    // Loads the template by hand instead of calling RunDialog, so that a test can keep the dialog
    // object and run its checks while the box is open. False means that the template was not found
    // or not accepted.
    HMODULE lib = TheResDll().m_hModule;
    HRSRC res = FindResourceA(lib, MAKEINTRESOURCE(IDD_ABOUTBOX), RT_DIALOG);
    return res != nullptr &&
           dlg.InitModalIndirect(static_cast<LPCDLGTEMPLATE>(LockResource(LoadResource(lib, res))));
  }

  // Declared before app_, so the folder outlives the application object.
  QTemporaryDir config_;
  CWinApp app_{"Wavro"};
};

}  // namespace

TEST_F(AboutBoxTest, BorderlessEllipseWithVersionLineIconAndColouredButtons) {
  CMyAboutDlg dlg(0xFFFFFF, 0, nullptr);
  ASSERT_TRUE(Prepare(dlg));
  RunModal(dlg, [&] {
    QWidget* box = dlg.GetWidget();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dlg.GetStyle() & WS_CAPTION, 0u);

    // The ellipse from x 2 to the right edge, over the whole height.
    const QRegion shape = dlg.GetWindowRegion();
    // The points below probe the ellipse: its middle, just inside its top and left ends, then x 1,
    // which lies left of its start at x 2, and two corners.
    const int w = box->width();
    const int h = box->height();
    EXPECT_TRUE(shape.contains(QPoint(w / 2, h / 2)));
    EXPECT_TRUE(shape.contains(QPoint(w / 2, 1)));
    EXPECT_TRUE(shape.contains(QPoint(6, h / 2)));
    EXPECT_FALSE(shape.contains(QPoint(1, h / 2)));
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(w - 1, h - 1)));

    // Both sides come from the same function, so this checks that the line reaches its control,
    // not how it is worded.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_ABOUT_VERSION), ProgramVersionLine());

    // Both buttons are the box's own objects, drawn by their owners.
    EXPECT_EQ(dlg.GetDlgItem(IDC_ABOUT_LINK), &dlg.m_btnLink);
    EXPECT_EQ(dlg.GetDlgItem(1), &dlg.m_btnOK);
    // The low four bits of a button's style hold its type, hence the mask.
    EXPECT_EQ(dlg.m_btnLink.GetStyle() & 0x0F, BS_OWNERDRAW);
    EXPECT_TRUE(dlg.m_btnLink.GetStyle() & 0x0100);
    ASSERT_NE(dlg.m_btnOK.m_hIcon, nullptr);  // icon 135 of the library

    auto* link = Control<QPushButton>(dlg, IDC_ABOUT_LINK);
    const QImage linkImage = link->grab().toImage();
    EXPECT_GT(CountColour(linkImage, 0xFF0000), 0);  // blue text
    EXPECT_EQ((linkImage.pixel(0, 0) & 0xFFFFFF), 0xFFFFFFu);
    // Sent straight to the widget, so the hover colour is tested without moving the real pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(link, &move);
    EXPECT_GT(CountColour(link->grab().toImage(), 0xFF00FF), 0);  // magenta while hovered
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(CountColour(link->grab().toImage(), 0xFF00FF), 0);

    // OK: raised frame, the icon 16 pixels in.
    auto* ok = Control<QPushButton>(dlg, 1);
    const QImage okImage = ok->grab().toImage();
    EXPECT_EQ(okImage.pixel(0, 0) & 0xFFFFFF, qRgb(227, 227, 227) & 0xFFFFFF);
    // Counts the pixels that are not pure white, which is everything drawn on the button's ground.
    const auto inked = [&](QRect r) {
      return r.width() * r.height() - CountColour(okImage.copy(r), 0xFFFFFF);
    };
    // The rectangles stay 2 pixels off the top and bottom to miss the frame. Columns 16 to 47 must
    // hold the icon, and columns 2 to 14 must be blank.
    EXPECT_GT(inked(QRect(16, 2, 32, ok->height() - 4)), 200);
    EXPECT_EQ(inked(QRect(2, 2, 13, ok->height() - 4)), 0);

    // The whole box: a white background, the program's icon where the placeholder was, which
    // is hidden.
    const QImage all = box->grab().toImage();
    EXPECT_EQ(all.pixel(w / 2, h - 6) & 0xFFFFFF, 0xFFFFFFu);
    CWnd* place = dlg.GetDlgItem(IDC_ABOUT_ICON);
    ASSERT_NE(place, nullptr);
    EXPECT_FALSE(place->IsWindowVisible());
    // A hidden widget keeps its geometry, so the placeholder still tells where the icon has to be.
    const QRect at = place->GetWidget()->geometry();
    // Scaled to 32 by 32, so that its pixel (16, 16) is the one drawn 16 pixels into the
    // placeholder.
    const QImage appIcon = afx::IconImage(LoadIconA(nullptr, MAKEINTRESOURCE(128))).scaled(32, 32);
    EXPECT_EQ(all.pixel(at.x() + 16, at.y() + 16), appIcon.pixel(16, 16));
  });
}

TEST_F(AboutBoxTest, ColouredDialogPaintsItsBackgroundAndLabelTextAndLeavesButtonsAlone) {
  // A template built in memory tests the colour base class alone, without the resource library's
  // box.
  afx::DialogTemplate t;
  t.caption = "Colours";
  t.cx = 120;
  t.cy = 60;
  t.controls = {
      {afx::DialogControl::Static, 1032, "Hello World", 10, 10, 100, 12},
      {afx::DialogControl::PushButton, 1, "OK", 10, 35, 50, 14},
  };
  const COLORREF navy = RGB(0, 0, 128);
  const COLORREF yellow = RGB(255, 255, 0);
  CBaseColorDialog dlg(0, nullptr, navy, yellow);
  ASSERT_TRUE(dlg.InitModalIndirect(t));
  RunModal(dlg, [&] {
    const QImage all = dlg.GetWidget()->grab().toImage();
    EXPECT_EQ(all.pixel(2, 2) & 0xFFFFFF, qRgb(0, 0, 128) & 0xFFFFFFu);
    const QRect label = dlg.GetDlgItem(1032)->GetWidget()->geometry();
    const QImage text = all.copy(label);
    EXPECT_GT(CountColour(text, yellow), 0);
    // Smoothed letter edges are neither navy nor yellow, so the two together only have to cover
    // more than half of the label.
    EXPECT_EQ(
        CountColour(text, navy) + CountColour(text, yellow) > text.width() * text.height() / 2,
        true);  // the label on the dialog's colour, not its own
    // A plain button keeps the framework's look: not the dialog's colour.
    const QImage button = dlg.GetDlgItem(1)->GetWidget()->grab().toImage();
    EXPECT_LT(CountColour(button, navy), button.width() * button.height() / 4);
  });
}

TEST_F(AboutBoxTest, EscapeLeavesItOpenAndOkJumpsThenEndsWithIdOk) {
  CMyAboutDlg dlg(0xFFFFFF, 0, nullptr);
  ASSERT_TRUE(Prepare(dlg));
  WindowWatcher watcher;
  RECT place{};
  bool stillOpen = false;
  const INT_PTR result = RunModal(dlg, [&] {
    QTest::keyClick(dlg.GetWidget(), Qt::Key_Escape);
    stillOpen = dlg.GetWidget() != nullptr && dlg.GetWidget()->isVisible();
    // Taken before the click, because OK closes the box and the expected place of the jump is
    // worked out from this rectangle.
    dlg.GetWindowRect(&place);
    QTest::mouseClick(Control<QAbstractButton>(dlg, 1), Qt::LeftButton);
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(result, static_cast<INT_PTR>(IDOK));
  // The jump's own window: three times the box, centred on it, gone again.
  const int w = place.right - place.left;
  const int h = place.bottom - place.top;
  // The same sums as in PlayJump: for a box 300 wide, the pop-up starts 150 pixels to its left and
  // is 900 wide.
  const QRect expected(place.left - w / 2, place.top - h / 2, 3 * w, 3 * h);
  const WindowWatcher::Seen* jump = nullptr;
  // The pop-up is recognised by its geometry alone, as PlayJump does not give out its window.
  for (const auto& s : watcher.seen)
    if (s.geometry == expected) jump = &s;
  ASSERT_NE(jump, nullptr);
  EXPECT_TRUE(jump->frameless);
  // Each frame has to reach the screen: the rounds of 41, 14, 5, 2 and 1 frames make 63 paints at
  // least.
  EXPECT_GE(jump->paints, static_cast<int>(JumpFrames(w, h).size()));
  // The widget may already be deleted, so the check goes through the windows that exist now.
  for (QWidget* top : QApplication::topLevelWidgets())
    EXPECT_FALSE(top->isVisible() && top->geometry() == expected);
}

TEST_F(AboutBoxTest, DraggingTheBackgroundMovesTheBoxWithThePointer) {
  CMyAboutDlg dlg(0xFFFFFF, 0, nullptr);
  ASSERT_TRUE(Prepare(dlg));
  RunModal(dlg, [&] {
    QWidget* box = dlg.GetWidget();
    // A known start away from the screen's edge; only differences are checked afterwards.
    box->move(100, 80);
    RECT before;
    dlg.GetWindowRect(&before);
    // Halfway down, x 20 lies on the box's background and inside the ellipse.
    const QPoint down(20, box->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, down, box->mapToGlobal(down), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    const QPoint to = down + QPoint(30, 12);
    // A move event names no changed button; the left button is passed as held, which is what
    // OnMouseMove looks at.
    QMouseEvent move(QEvent::MouseMove, to, box->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    RECT after;
    dlg.GetWindowRect(&after);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 12);
    // With another button held as well, nothing moves.
    QMouseEvent both(QEvent::MouseMove, to + QPoint(5, 5), box->mapToGlobal(to + QPoint(5, 5)),
                     Qt::NoButton, Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    // Two held buttons make the flags differ from MK_LBUTTON alone. Otherwise the pointer, now 35
    // pixels right of the press point, would have moved the box again.
    QApplication::sendEvent(box, &both);
    RECT still;
    dlg.GetWindowRect(&still);
    EXPECT_EQ(still.left, after.left);
  });
}

TEST_F(AboutBoxTest, LinkOpensTheWebPageThroughTheShell) {
  // The handler may be called from another thread and after the box has closed, so the list is
  // locked and waited for.
  std::mutex lock;
  std::vector<wavro::win::ShellExecuteCall> calls;
  wavro::win::SetShellExecuteHandlerForTesting([&](const wavro::win::ShellExecuteCall& c) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(c);
    // ShellExecute reports success with a value above 32.
    return 42;
  });
  // count is the total expected so far, not the number for this click, as calls is never cleared.
  const auto clickAndWait = [&](std::size_t count) {
    CMyAboutDlg dlg(0xFFFFFF, 0, nullptr);
    if (!Prepare(dlg)) return;
    RunModal(dlg, [&] {
      QTest::mouseClick(Control<QAbstractButton>(dlg, IDC_ABOUT_LINK), Qt::LeftButton);
      EXPECT_TRUE(dlg.GetWidget()->isVisible());  // the box stays
    });
    // Waits up to 500 times 10 ms, or 5 seconds. Running out of time reports nothing here; the
    // size check at the end then fails.
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> hold(lock);
        if (calls.size() >= count) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };

  // Runs before anything is stored, so the default address is expected.
  clickAndWait(1);
  app_.WriteProfileString(kAboutSection, kAboutHomePage, "https://example.org/wavro");
  clickAndWait(2);
  // Not a web address: our own page instead of whatever the shell would open for it.
  app_.WriteProfileString(kAboutSection, kAboutHomePage, "/usr/bin/xterm");
  clickAndWait(3);

  std::lock_guard<std::mutex> hold(lock);
  // Fatal on a mismatch, because the lines below index the list.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].file, kDefaultHomePage);
  EXPECT_EQ(calls[0].operation, "open");
  EXPECT_EQ(calls[0].showCmd, SW_SHOWNORMAL);
  EXPECT_EQ(calls[1].file, "https://example.org/wavro");
  EXPECT_EQ(calls[2].file, kDefaultHomePage);
}

TEST_F(AboutBoxTest, JumpFramesShowTheBoxGrowingOverItsShadow) {
  CMyAboutDlg dlg(0xFFFFFF, 0, nullptr);
  ASSERT_TRUE(Prepare(dlg));
  std::vector<QImage> frames;
  int w = 0;
  int h = 0;
  RunModal(dlg, [&] {
    // PlayJump copies the box from the screen, so the box has to be there before it starts.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
    w = dlg.GetWidget()->width();
    h = dlg.GetWidget()->height();
    PlayJump(dlg, [&](int index, CDC& frame) {
      // Index 20 is the middle of the first round's 41 frames, where o is 0 and the enlargement
      // 100 percent.
      if (index == 0 || index == 20) frames.push_back(*frame.Surface());
    });
  });
  ASSERT_EQ(frames.size(), 2u);
  // First frame: the box in its place, the white middle of the ellipse in the middle.
  EXPECT_EQ(frames[0].pixel(w / 2 + w / 2, h / 2 + h / 2) & 0xFFFFFF, 0xFFFFFFu);
  // Twice as large at the top of the first round, and the shadow out beyond it.
  EXPECT_EQ(frames[1].pixel(w, h) & 0xFFFFFF, 0xFFFFFFu);
  // In this frame the picture ends at 2w and the shadow runs from 1.5w to 2.5w, so 2.25w is shadow
  // alone; the height works the same way.
  EXPECT_EQ(frames[1].pixel(2 * w + w / 4, 2 * h + h / 4) & 0xFFFFFF, 0u);
}

TEST_F(AboutBoxTest, NothingAppearsWithoutTheResourceLibrary) {
  // Unloads the library that all tests share, so it has to be loaded again at the end, or the next
  // SetUp would fail.
  TheResDll().Free();
  WindowWatcher watcher;
  RunAbout();
  // Lets events still waiting reach the watcher before its list is checked.
  QApplication::processEvents();
  EXPECT_TRUE(watcher.seen.empty());
  EXPECT_TRUE(TheResDll().Load(kResourceLibraryName));
}
