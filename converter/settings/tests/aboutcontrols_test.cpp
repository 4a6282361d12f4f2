// The about box's owner-drawn buttons, memory contexts, version line and jump frames, painted
// into pictures whose pixels are read back.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "converter/settings/ccolorbutton.h"
#include "converter/settings/ciconbutton.h"
#include "converter/settings/clinkbutton.h"
#include "converter/settings/cmemdc.h"
#include "converter/settings/jumpanimation.h"
#include "converter/settings/versionline.h"
#include "platform/afx/afxresource.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlue = 0xFF0000;  // 0x00BBGGRR
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kBlack = 0x000000;

int CountColour(const QImage& image, COLORREF colour) {
  const QRgb want = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) ++n;
  return n;
}

// The box around the pixels that differ from the background.
QRect InkBox(const QImage& image, COLORREF background) {
  const QRgb bg = qRgb(GetRValue(background), GetGValue(background), GetBValue(background));
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != (bg & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
  return box;
}

// Sharp glyphs, so text pixels carry exactly the text colour.
QFont SharpFont() {
  QFont f = QApplication::font();
  f.setPixelSize(14);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

// A push button taken over by an owner-drawn button object, as a dialog's control would be.
template <class Button>
struct Hosted {
  template <class... Args>
  explicit Hosted(const char* text, Args... args) : button(args...) {
    auto* w = new QPushButton(QString::fromUtf8(text));
    w->setFont(SharpFont());
    w->resize(120, 40);
    button.Attach(w);
    button.ModifyStyle(0, BS_OWNERDRAW);
    afx::HookControlPainting(w);
  }
  QPushButton* Widget() { return static_cast<QPushButton*>(button.GetWidget()); }
  QImage Render() { return Widget()->grab().toImage(); }
  Button button;
};

// A white memory picture with a sharp font selected.
struct Canvas {
  Canvas(int w, int h) {
    dc.Create(&screen, w, h);
    dc.FillSolidRect(0, 0, w, h, kWhite);
    dc.SelectObject(&font);
  }
  QImage Image() const { return *dc.Surface(); }
  CWindowDC screen{nullptr};
  CFont font{SharpFont()};
  CMemDC dc;
};

DRAWITEMSTRUCT Item(CWnd& button, CDC& dc, UINT state, int w, int h) {
  return DRAWITEMSTRUCT{
      ODT_BUTTON,       1, 0, ODA_DRAWENTIRE, state, button.GetSafeHwnd(), dc.GetSafeHdc(),
      RECT{0, 0, w, h}, 0};
}

}  // namespace

TEST(AboutControls, LinkButtonTextIsBlueMagentaWhileHoveredAndGreyWhenDisabled) {
  Hosted<CLinkButton> link("Wavro on the web", kWhite, kBlue, kGrey, kMagenta);

  QImage normal = link.Render();
  EXPECT_GT(CountColour(normal, kBlue), 20);
  EXPECT_EQ(CountColour(normal, kMagenta), 0);
  EXPECT_EQ(normal.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);  // its own background, no frame

  // The pointer moving over it, then leaving it, as the window system reports them.
  QMouseEvent move(QEvent::MouseMove, QPointF(12, 12), QPointF(12, 12), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(link.Widget(), &move);
  EXPECT_TRUE(link.button.m_bHover);
  QImage hovered = link.Render();
  EXPECT_GT(CountColour(hovered, kMagenta), 20);
  EXPECT_EQ(CountColour(hovered, kBlue), 0);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link.Widget(), &leave);
  EXPECT_FALSE(link.button.m_bHover);
  EXPECT_GT(CountColour(link.Render(), kBlue), 20);

  link.Widget()->setEnabled(false);
  QImage disabled = link.Render();
  EXPECT_GT(CountColour(disabled, kGrey), 20);
  EXPECT_EQ(CountColour(disabled, kBlue), 0);
}

TEST(AboutControls, LeavingWithoutAskedForLeaveNotificationChangesNothing) {
  Hosted<CLinkButton> link("Link", kWhite, kBlue, kGrey, kMagenta);
  link.button.m_bHover = TRUE;
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link.Widget(), &leave);
  EXPECT_TRUE(link.button.m_bHover);  // no TrackMouseEvent was asked for
}

TEST(AboutControls, FrameStylesDrawTheirEdges) {
  // Pixel (0, 0) is the outer edge's top-left, (1, 1) the inner one's, (4, 4) on the focus
  // rectangle.
  struct Case {
    int style;
    UINT state;
    bool hover;
    COLORREF outer;
    COLORREF inner;
    COLORREF focus;
  };
  const Case cases[] = {
      {0, 0, false, kColor3DLight, kColor3DHighlight, kWhite},
      {0, ODS_SELECTED, false, kColor3DShadow, kColor3DDarkShadow, kWhite},
      {0, ODS_FOCUS, false, kColor3DLight, kColor3DHighlight, kBlack},
      {1, 0, false, kWhite, kWhite, kWhite},
      {1, 0, true, kColor3DLight, kColor3DHighlight, kWhite},
      {1, ODS_SELECTED, true, kColor3DShadow, kColor3DDarkShadow, kWhite},
      {1, ODS_FOCUS, false, kWhite, kWhite, kWhite},
      {2, 0, true, kWhite, kWhite, kWhite},
      {2, ODS_SELECTED, false, kColor3DShadow, kColor3DDarkShadow, kWhite},
      {7, ODS_FOCUS, true, kWhite, kWhite, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style) + " state " + std::to_string(c.state));
    CColorButton button(kWhite, kBlack, kGrey, kMagenta, c.style);
    button.m_bHover = c.hover;
    Canvas canvas(40, 24);
    button.DrawFrame(&canvas.dc, c.state, CRect(0, 0, 40, 24));
    EXPECT_EQ(canvas.dc.GetPixel(0, 0), c.outer);
    EXPECT_EQ(canvas.dc.GetPixel(1, 1), c.inner);
    EXPECT_EQ(canvas.dc.GetPixel(4, 4), c.focus);
  }
  // The bottom-right of a raised edge is dark, of a sunken one light.
  CColorButton button(kWhite, kBlack, kGrey, kMagenta, 0);
  Canvas raised(40, 24);
  button.DrawFrame(&raised.dc, 0, CRect(0, 0, 40, 24));
  EXPECT_EQ(raised.dc.GetPixel(39, 23), kColor3DDarkShadow);
  Canvas sunken(40, 24);
  button.DrawFrame(&sunken.dc, ODS_SELECTED, CRect(0, 0, 40, 24));
  EXPECT_EQ(sunken.dc.GetPixel(38, 22), kColor3DLight);
}

TEST(AboutControls, PressedLabelMovesOnePixelAndTheFrameStays) {
  Hosted<CColorButton> hosted("OK", kWhite, kBlack, kGrey, kMagenta, 0);
  Canvas up(120, 40);
  Canvas down(120, 40);
  DRAWITEMSTRUCT a = Item(hosted.button, up.dc, 0, 120, 40);
  DRAWITEMSTRUCT b = Item(hosted.button, down.dc, ODS_SELECTED, 120, 40);
  hosted.button.DrawItem(&a);
  hosted.button.DrawItem(&b);
  // Inside the frame only the label differs, by one pixel right and down.
  const QRect inside(4, 4, 112, 32);
  const QRect inkUp = InkBox(up.Image().copy(inside), kWhite);
  const QRect inkDown = InkBox(down.Image().copy(inside), kWhite);
  ASSERT_FALSE(inkUp.isEmpty());
  EXPECT_EQ(inkDown.topLeft(), inkUp.topLeft() + QPoint(1, 1));
  EXPECT_EQ(inkDown.size(), inkUp.size());
  EXPECT_EQ(down.dc.GetPixel(0, 0), kColor3DShadow);
}

TEST(AboutControls, IconButtonDrawsItsIconSixteenPixelsInAndItsLabelAfterIt) {
  QImage green(32, 32, QImage::Format_RGB32);
  green.fill(QColor(0, 200, 0));
  const HICON icon = afx::MakeIcon(green);
  const COLORREF kGreen = RGB(0, 200, 0);
  Hosted<CIconButton> hosted("OK", icon, nullptr, kWhite, kBlack, kGrey, kMagenta, 0);

  Canvas normal(120, 40);
  DRAWITEMSTRUCT n = Item(hosted.button, normal.dc, 0, 120, 40);
  hosted.button.DrawItem(&n);
  EXPECT_EQ(normal.dc.GetPixel(16, 4), kGreen);  // (40 - 32) / 2 from the top
  EXPECT_EQ(normal.dc.GetPixel(47, 35), kGreen);
  EXPECT_EQ(normal.dc.GetPixel(15, 20), kWhite);
  EXPECT_EQ(normal.dc.GetPixel(48, 20), kWhite);
  EXPECT_EQ(normal.dc.GetPixel(16, 3), kWhite);
  // The label is centred in the part from 32 pixels on: right of the middle of the button.
  const QRect ink = InkBox(normal.Image().copy(QRect(49, 4, 67, 32)), kWhite);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_NEAR(49 + ink.center().x(), (32 + 120) / 2, 3);

  Canvas pressed(120, 40);
  DRAWITEMSTRUCT p = Item(hosted.button, pressed.dc, ODS_SELECTED, 120, 40);
  hosted.button.DrawItem(&p);
  EXPECT_EQ(pressed.dc.GetPixel(17, 5), kGreen);
  EXPECT_EQ(pressed.dc.GetPixel(16, 20), kWhite);

  // Disabled without a disabled icon: no icon, grey text.
  Canvas disabled(120, 40);
  DRAWITEMSTRUCT d = Item(hosted.button, disabled.dc, ODS_DISABLED, 120, 40);
  hosted.button.DrawItem(&d);
  EXPECT_EQ(CountColour(disabled.Image(), kGreen), 0);
  EXPECT_GT(CountColour(disabled.Image(), kGrey), 10);
}

TEST(AboutControls, OwnIconComesFromTheProgramsResources) {
  QImage red(32, 32, QImage::Format_RGB32);
  red.fill(Qt::red);
  afx::RegisterIcon(60001, red);
  CIconButton button(nullptr, nullptr, kWhite, kBlack, kGrey, kMagenta, 0);
  EXPECT_TRUE(button.LoadOwnIcon(60001));
  EXPECT_EQ(afx::IconImage(button.m_hIcon).pixel(0, 0), red.pixel(0, 0));
  EXPECT_FALSE(button.LoadOwnIcon(60002));
}

TEST(AboutControls, MemoryContextsStretchCopyAndKeepMonochromeBlackAndWhite) {
  CWindowDC screen(nullptr);
  CMemDC source;
  ASSERT_TRUE(source.Create(&screen, 2, 1));
  EXPECT_EQ(source.GetPixel(0, 0), kBlack);  // a new bitmap is black
  source.FillSolidRect(0, 0, 1, 1, RGB(255, 0, 0));
  source.FillSolidRect(1, 0, 1, 1, RGB(0, 0, 255));

  CMemDC wide;
  ASSERT_TRUE(wide.Create(&screen, 4, 1));
  EXPECT_TRUE(wide.Stretch(&source, CRect(0, 0, 4, 1), CRect(0, 0, 2, 1), SRCCOPY));
  EXPECT_EQ(wide.GetStretchBltMode(), COLORONCOLOR);
  // Whole pixels repeated, no blending.
  const COLORREF row[] = {RGB(255, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 0, 255)};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(wide.GetPixel(x, 0), row[x]) << x;

  CMemDC back;
  ASSERT_TRUE(back.Create(&screen, 1, 1));
  EXPECT_TRUE(wide.StretchTo(&back, CRect(0, 0, 1, 1), CRect(2, 0, 3, 1), SRCCOPY));
  EXPECT_EQ(back.GetStretchBltMode(), COLORONCOLOR);
  EXPECT_EQ(back.GetPixel(0, 0), RGB(0, 0, 255));

  // A second Create drops the first bitmap.
  ASSERT_TRUE(back.Create(&screen, 3, 2));
  EXPECT_EQ(back.GetPixel(2, 1), kBlack);
  EXPECT_EQ(back.GetPixel(3, 0), 0xFFFFFFFFu);

  CMemDC mono;
  ASSERT_TRUE(mono.CreateMono(&screen, 2, 1));
  mono.FillSolidRect(0, 0, 1, 1, RGB(200, 200, 200));
  mono.FillSolidRect(1, 0, 1, 1, RGB(50, 60, 70));
  EXPECT_EQ(mono.GetPixel(0, 0), kWhite);
  EXPECT_EQ(mono.GetPixel(1, 0), kBlack);

  CMemDC none;
  EXPECT_FALSE(none.Create(&screen, 0, 5));
}

TEST(AboutControls, DrawTextColorDrawsTransparentlyAndRestoresColourAndFont) {
  Canvas canvas(100, 30);
  CFont other(SharpFont());
  canvas.dc.SetTextColor(RGB(255, 0, 0));
  canvas.dc.SetBkMode(OPAQUE);
  canvas.dc.SetBkColor(RGB(0, 255, 0));
  DrawTextColor(&canvas.dc, "Wx", CRect(0, 0, 100, 30), kBlue,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE, &other);
  const QImage image = canvas.Image();
  EXPECT_GT(CountColour(image, kBlue), 10);
  EXPECT_EQ(CountColour(image, RGB(0, 255, 0)), 0);  // no background behind the text
  EXPECT_EQ(canvas.dc.GetTextColor(), RGB(255, 0, 0));
  EXPECT_EQ(canvas.dc.SelectObject(&other), &canvas.font);
  canvas.dc.SelectObject(&canvas.font);  // other goes first

  FillRectColor(&canvas.dc, CRect(10, 5, 20, 8), RGB(1, 2, 3));
  EXPECT_EQ(canvas.dc.GetPixel(10, 5), RGB(1, 2, 3));
  EXPECT_EQ(canvas.dc.GetPixel(19, 7), RGB(1, 2, 3));
  EXPECT_NE(canvas.dc.GetPixel(20, 7), RGB(1, 2, 3));
  EXPECT_NE(canvas.dc.GetPixel(19, 8), RGB(1, 2, 3));
}

TEST(AboutControls, TextFormatFlagsPlaceTheText) {
  struct Case {
    UINT format;
    int expectX;  // -1 left edge, 0 centre, 1 right edge
    int expectY;
  };
  const Case cases[] = {
      {DT_LEFT | DT_TOP | DT_SINGLELINE, -1, -1},
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0, 0},
      {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 1, 1},
      {DT_CENTER | DT_VCENTER, 0, -1},  // vertical centring needs a single line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Canvas canvas(200, 60);
    DrawTextColor(&canvas.dc, "Hi", CRect(0, 0, 200, 60), kBlack, c.format, nullptr);
    const QRect ink = InkBox(canvas.Image(), kWhite);
    ASSERT_FALSE(ink.isEmpty());
    if (c.expectX < 0) {
      EXPECT_LT(ink.left(), 5);
    }
    if (c.expectX == 0) {
      EXPECT_NEAR(ink.center().x(), 100, 4);
    }
    if (c.expectX > 0) {
      EXPECT_GT(ink.right(), 194);
    }
    if (c.expectY < 0) {
      EXPECT_LT(ink.top(), 8);
    }
    if (c.expectY == 0) {
      EXPECT_NEAR(ink.center().y(), 30, 5);
    }
    if (c.expectY > 0) {
      EXPECT_GT(ink.bottom(), 48);
    }
  }
  // "&" marks a mnemonic unless DT_NOPREFIX says otherwise.
  Canvas marked(200, 30);
  Canvas plain(200, 30);
  DrawTextColor(&marked.dc, "&&", CRect(0, 0, 200, 30), kBlack, DT_SINGLELINE, nullptr);
  DrawTextColor(&plain.dc, "&&", CRect(0, 0, 200, 30), kBlack, DT_SINGLELINE | DT_NOPREFIX,
                nullptr);
  EXPECT_LT(InkBox(marked.Image(), kWhite).width(), InkBox(plain.Image(), kWhite).width());
}

TEST(AboutControls, VersionLineFromTheFileVersion) {
  struct Case {
    DWORD ms;
    DWORD ls;
    const char* line;
  };
  const Case cases[] = {
      {(4u << 16) | 3u, (0u << 16) | 1u, "Wavro Version 4.30"},
      {(1u << 16) | 0u, 0u, "Wavro Version 1.00"},
      {(2u << 16) | 12u, (5u << 16) | 9u, "Wavro Version 2.125"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatVersionLine("Wavro", c.ms, c.ls), c.line);
  // The program's own: three parts of the build's version.
  const FileVersion own = ProgramFileVersion();
  EXPECT_EQ(own.dwFileVersionMS, (1u << 16) | 0u);
  EXPECT_EQ(own.dwFileVersionLS, 0u);
}

TEST(AboutControls, JumpFramesComeInRoundsOf41_14_5_2_1) {
  const int w = 300;
  const int h = 200;
  const std::vector<JumpFrame> frames = JumpFrames(w, h);
  ASSERT_EQ(frames.size(), 41u + 14u + 5u + 2u + 1u);
  // First and last: the window's picture at its own place, the shadow hidden under it.
  const CRect home(w / 2, h / 2, w / 2 + w, h / 2 + h);
  EXPECT_EQ(frames.front().image, home);
  EXPECT_EQ(frames.front().shadow, home);
  EXPECT_EQ(frames.back().image, home);
  EXPECT_EQ(frames.back().shadow, home);
  // The top of the first round: twice the size around the centre, the shadow a size away.
  EXPECT_EQ(frames[20].image, CRect(0, 0, 2 * w, 2 * h));
  EXPECT_EQ(frames[20].shadow, CRect(w / 2 + w, h / 2 + h, w / 2 + 2 * w, h / 2 + 2 * h));
  // The top of the second round (e 33, o -3): m = 30.
  EXPECT_EQ(frames[41 + 6].image,
            CRect(w / 2 - 45, h / 2 - 30, (3 * w + 90) / 2, (3 * h + 60) / 2));
  // Every frame stays inside the 3w by 3h area.
  for (const JumpFrame& f : frames) {
    EXPECT_GE(f.image.left, 0);
    EXPECT_LE(f.shadow.right, 3 * w);
    EXPECT_LE(f.shadow.bottom, 3 * h);
  }
}
