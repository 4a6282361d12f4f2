/*
 * Implements Windows-style device contexts, brushes, fonts, bitmaps and regions over QPainter and
 * QImage, together with the window code that paints. A context either borrows a painter through
 * AttachPainter or opens its own on an image through BeginOn. Drawing methods go through
 * m_pPainter and finish in AfterDrawing, which lets a window context show its surface again. Reads
 * pass through ReadArea, which copies pixels into a fresh image for StretchBlt and GetPixel.
 * Shared tables record the living contexts, the painters of running paint events and the windows
 * waiting for a leave message.
 */
#include "platform/afx/afxdc.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "platform/afx/afxmsgbox.h"
#include "platform/afx/afxresource.h"
#include "platform/afx/afxwnd.h"

struct BrushObject {
  COLORREF color;
};

struct RegionObject {
  QRegion region;
};

namespace {

// Every context alive, so a handle can be checked before it is used.
std::set<const CDC*>& LivingContexts() {
  // Built on first use, so a context constructed during static initialisation already finds the
  // set, and the set outlives that context.
  static std::set<const CDC*> contexts;
  return contexts;
}

// The painter of each widget whose paint event runs.
std::map<const QWidget*, QPainter*>& PaintingWidgets() {
  static std::map<const QWidget*, QPainter*> painting;
  return painting;
}

// Windows that asked for WM_MOUSELEAVE.
std::set<HWND>& LeaveTracking() {
  static std::set<HWND> tracking;
  return tracking;
}

// RECT excludes its right and bottom edges, so plain differences give the size: {10, 20, 30, 25}
// becomes 20 by 5 at (10, 20).
QRect ToQRect(const RECT& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Monochrome bitmaps keep 32-bit pixels; what is read from them is black or white.
QImage Monochrome(const QImage& image) {
  // Converting to the same format may only share the pixels; the non-const scanLine call detaches
  // them, so the caller's image stays as it was.
  QImage out = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    // qGray weighs red, green and blue 11:16:5, so pure green gives 127 and turns black, while
    // yellow gives 215 and turns white.
    for (int x = 0; x < out.width(); ++x)
      line[x] = qGray(line[x]) >= 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
  }
  return out;
}

// Masked drawing relies on these: SRCAND keeps the destination where the source is white and
// blackens it where black, and SRCPAINT then leaves it alone where the source is black. The
// default also catches unknown codes, so StretchBlt asks KnownRop first; keep the two in step.
QPainter::CompositionMode ModeOf(DWORD rop) {
  switch (rop) {
    case SRCAND:
      return QPainter::RasterOp_SourceAndDestination;
    case SRCPAINT:
      return QPainter::RasterOp_SourceOrDestination;
    case SRCINVERT:
      return QPainter::RasterOp_SourceXorDestination;
    default:
      return QPainter::CompositionMode_Source;
  }
}

bool KnownRop(DWORD rop) {
  return rop == SRCCOPY || rop == SRCAND || rop == SRCPAINT || rop == SRCINVERT;
}

// A window of the platform's plain kind: it shows what its context painted on its surface.
class SurfaceWindow : public QWidget {
 public:
  SurfaceWindow(int width, int height, Qt::WindowFlags flags) : QWidget(nullptr, flags) {
    // paintEvent covers the exposed area itself, so Qt need not erase it first.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    surface.fill(Qt::black);
    resize(width, height);
  }
  // Starts as one pixel rather than a null image, because BeginOn refuses a null one; resizeEvent
  // brings it to the window's size.
  QImage surface{1, 1, QImage::Format_RGB32};

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (surface.size() == size()) return;
    // Old pixels keep their place at the top left. Growing from 100 to 120 wide adds 20 black
    // columns on the right; shrinking crops.
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(Qt::black);
    QPainter p(&grown);
    p.drawImage(0, 0, surface);
    // The painter must let go of grown before it is assigned to surface.
    p.end();
    surface = grown;
  }
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.drawImage(event->rect(), surface, event->rect());
  }
};

// The region a window took over with SetWindowRgn goes with the window.
class RegionHolder : public QObject {
 public:
  // Takes ownership of region, so no CRgn may still hold it.
  RegionHolder(HRGN region, QObject* parent) : QObject(parent), region_(region) {
    // SetWindowRgn finds the earlier holder by this exact name. The class has no Q_OBJECT of its
    // own, so the type alone does not tell it from other child objects.
    setObjectName("wavro.region");
  }
  ~RegionHolder() override { delete region_; }

 private:
  HRGN region_;
};

// Reads the buttons held down, not the one that caused the event, since a move has no causing
// button.
WPARAM KeyStateOf(const QMouseEvent* e) {
  WPARAM state = 0;
  if (e->buttons() & Qt::LeftButton) state |= MK_LBUTTON;
  if (e->buttons() & Qt::RightButton) state |= MK_RBUTTON;
  if (e->modifiers() & Qt::ShiftModifier) state |= MK_SHIFT;
  if (e->modifiers() & Qt::ControlModifier) state |= MK_CONTROL;
  return state;
}

// Going through short keeps negative coordinates in two's complement: (-3, 5) packs as 0x0005FFFD.
// The receiver must sign-extend each half to get -3 back.
LPARAM PointParamOf(QPoint p) {
  return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())),
                    static_cast<WORD>(static_cast<short>(p.y())));
}

class ControlPaintHook : public QObject {
 public:
  explicit ControlPaintHook(QObject* parent) : QObject(parent) {}

  // Returning true swallows the event, which happens just for the paint of an owner-drawn button.
  // Everything else is observed and then handled by the widget as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    CWnd* window = CWnd::FromWidget(widget);
    if (widget == nullptr || window == nullptr) return false;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      switch (event->type()) {
        case QEvent::Paint:
          return DrawOwnerButton(button, window);
        case QEvent::MouseMove: {
          const auto* e = static_cast<QMouseEvent*>(event);
          Send(window, WM_MOUSEMOVE, KeyStateOf(e), PointParamOf(e->position().toPoint()));
          return false;
        }
        case QEvent::Leave:
          // A request is good for one message. It is erased before sending, so a handler that
          // calls TrackMouseEvent again keeps its new request.
          if (LeaveTracking().erase(window->GetSafeHwnd()) > 0) Send(window, WM_MOUSELEAVE, 0, 0);
          return false;
        default:
          return false;
      }
    }
    if (event->type() == QEvent::Paint && qobject_cast<QLabel*>(widget) != nullptr)
      AskLabelColours(static_cast<QLabel*>(widget), window);
    return false;
  }

 private:
  static void Send(CWnd* window, UINT msg, WPARAM w, LPARAM l) {
    afx::CallAndReport([&] { window->SendMessage(msg, w, l); });
  }

  static bool DrawOwnerButton(QAbstractButton* button, CWnd* window) {
    // The low four bits hold the button type as a number, not as separate flags, hence the mask
    // and the equality test.
    if ((window->GetStyle() & 0x0F) != BS_OWNERDRAW) return false;
    QPainter painter(button);
    // Declared after painter so that it is destroyed first and does not outlast the painter it
    // borrows.
    CDC dc;
    dc.AttachPainter(&painter);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(window->GetDlgCtrlID());
    item.itemAction = ODA_DRAWENTIRE;
    // States combine: a pressed button with the focus gives 0x0001 | 0x0010 = 0x0011.
    if (button->isDown()) item.itemState |= ODS_SELECTED;
    if (button->hasFocus()) item.itemState |= ODS_FOCUS;
    if (!button->isEnabled()) item.itemState |= ODS_DISABLED;
    item.hwndItem = window->GetSafeHwnd();
    // The handle is good only while the message is handled; once dc is gone, CDC::FromHandle
    // returns null for it.
    item.hDC = dc.GetSafeHdc();
    item.rcItem = RECT{0, 0, button->width(), button->height()};
    CWnd* parent = CWnd::FromWidget(button->parentWidget());
    afx::CallAndReport([&] {
      if (parent != nullptr)
        parent->SendMessage(WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
      else
        window->OnChildNotify(WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item), nullptr);
    });
    // Reported as handled whether or not anyone drew, so Qt does not paint its own button look on
    // top.
    return true;
  }

  static void AskLabelColours(QLabel* label, CWnd* window) {
    CWnd* parent = CWnd::FromWidget(label->parentWidget());
    if (parent == nullptr) return;
    COLORREF text = 0;
    {
      // This block ends the painter before the palette changes and before the label paints itself,
      // since a widget takes one active painter at a time.
      QPainter painter(label);
      CDC dc;
      dc.AttachPainter(&painter);
      LRESULT brush = 0;
      afx::CallAndReport([&] {
        brush = parent->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                                    reinterpret_cast<LPARAM>(window->GetSafeHwnd()));
      });
      // Without a brush in the answer, the label keeps its own colours, and a text colour set by
      // the handler is ignored too.
      if (brush == 0) return;
      painter.fillRect(label->rect(),
                       afx::ToQColor(CBrush::ColorOf(reinterpret_cast<HBRUSH>(brush))));
      // The handler sets the colour through the handle; if it did not, this is the context's
      // initial black.
      text = dc.GetTextColor();
    }
    QPalette palette = label->palette();
    // setPalette schedules another paint, which would come back here. Setting it only on a real
    // change stops an endless repaint.
    if (palette.color(QPalette::WindowText) != afx::ToQColor(text)) {
      palette.setColor(QPalette::WindowText, afx::ToQColor(text));
      label->setPalette(palette);
    }
  }
};

}  // namespace

// ---- colours ------------------------------------------------------------------------------------

QColor afx::ToQColor(COLORREF color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

// Alpha is dropped, as a COLORREF has no place for it.
COLORREF afx::FromQColor(const QColor& color) {
  return RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()),
             static_cast<BYTE>(color.blue()));
}

// ---- drawing objects ----------------------------------------------------------------------------

CBrush::CBrush() = default;

CBrush::CBrush(COLORREF color) {
  CreateSolidBrush(color);
}

CBrush::~CBrush() {
  DeleteObject();
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  // An existing brush is not replaced; call DeleteObject first, or the old colour stays.
  if (m_hBrush != nullptr) return FALSE;
  m_hBrush = new BrushObject{color};
  return TRUE;
}

// Handles given out are this same pointer, so none may be used after this call.
BOOL CBrush::DeleteObject() {
  if (m_hBrush == nullptr) return FALSE;
  delete m_hBrush;
  m_hBrush = nullptr;
  return TRUE;
}

COLORREF CBrush::ColorOf(HBRUSH brush) {
  return brush != nullptr ? brush->color : 0;
}

CFont::CFont() : m_font(std::make_unique<QFont>()) {}
CFont::CFont(const QFont& font) : m_font(std::make_unique<QFont>(font)), m_bCreated(true) {}
CFont::~CFont() = default;

BOOL CFont::CreatePointFont(int pointSize10, LPCSTR faceName) {
  *m_font = QFont(QString::fromUtf8(faceName != nullptr ? faceName : ""));
  // Tenths of a point: 95 gives 9.5 points. Zero or less leaves the font's default size.
  if (pointSize10 > 0) m_font->setPointSizeF(pointSize10 / 10.0);
  m_bCreated = true;
  return TRUE;
}

CBitmap::CBitmap() : m_image(std::make_unique<QImage>()) {}
CBitmap::~CBitmap() = default;

bool CBitmap::IsCreated() const {
  return !m_image->isNull();
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
  if (width <= 0 || height <= 0 || IsCreated()) return FALSE;
  *m_image = QImage(width, height, QImage::Format_RGB32);
  // A new QImage has undefined pixels until it is filled.
  m_image->fill(Qt::black);
  m_bMono = false;
  return TRUE;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                           const void* bits) {
  // Only empty bitmaps are made here; nothing passes initial bits.
  if (width <= 0 || height <= 0 || planes != 1 || bits != nullptr || IsCreated()) return FALSE;
  *m_image = QImage(width, height, QImage::Format_RGB32);
  m_image->fill(Qt::black);
  // The depth only sets this flag. With 1, ReadArea reduces what it reads to black and white;
  // other depths give an ordinary 32-bit bitmap.
  m_bMono = bitsPerPixel == 1;
  return TRUE;
}

// Select another bitmap or call DeleteDC first, because a context with this one selected keeps a
// painter open on its image.
BOOL CBitmap::DeleteObject() {
  if (!IsCreated()) return FALSE;
  *m_image = QImage();
  m_bMono = false;
  return TRUE;
}

CRgn::~CRgn() {
  DeleteObject();
}

BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom) {
  if (m_hRgn != nullptr) return FALSE;
  m_hRgn =
      new RegionObject{QRegion(QRect(left, top, right - left, bottom - top), QRegion::Ellipse)};
  return TRUE;
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  if (m_hRgn != nullptr) return FALSE;
  m_hRgn = new RegionObject{QRegion(QRect(left, top, right - left, bottom - top))};
  return TRUE;
}

HRGN CRgn::Detach() {
  HRGN region = m_hRgn;
  m_hRgn = nullptr;
  return region;
}

BOOL CRgn::DeleteObject() {
  if (m_hRgn == nullptr) return FALSE;
  delete m_hRgn;
  m_hRgn = nullptr;
  return TRUE;
}

const QRegion* CRgn::RegionOf(HRGN region) {
  return region != nullptr ? &region->region : nullptr;
}

// ---- device contexts ----------------------------------------------------------------------------

CDC::CDC() : m_hDC(reinterpret_cast<HDC>(this)), m_baseFont(std::make_unique<QFont>()) {
  LivingContexts().insert(this);
}

CDC::~CDC() {
  EndPainting();
  LivingContexts().erase(this);
}

CDC* CDC::FromHandle(HDC hDC) {
  // The handle is the context's address. It is only compared with the living ones here, so a stale
  // or null handle is not dereferenced.
  auto* dc = reinterpret_cast<CDC*>(hDC);
  return LivingContexts().count(dc) > 0 ? dc : nullptr;
}

void CDC::AttachPainter(QPainter* painter) {
  EndPainting();
  m_pPainter = painter;
  // Remembered so that SelectObject(nullptr) can go back to the painter's own font.
  if (painter != nullptr) *m_baseFont = painter->font();
}

void CDC::BeginOn(QImage* image) {
  // The old painter must end before the new one starts: an image accepts one painter at a time,
  // and the same bitmap may be selected again.
  EndPainting();
  if (image == nullptr || image->isNull()) return;
  m_pOwnTarget = image;
  m_pOwnPainter = std::make_unique<QPainter>(image);
  m_pPainter = m_pOwnPainter.get();
  *m_baseFont = m_pPainter->font();
  // A new painter starts with a default font, so a font selected earlier is carried over to it.
  if (m_pFont != nullptr) m_pPainter->setFont(m_pFont->Font());
}

// Ends and destroys a painter the context opened itself; a borrowed one is merely forgotten and
// stays active for its owner.
void CDC::EndPainting() {
  if (m_pOwnPainter) {
    m_pOwnPainter->end();
    m_pOwnPainter.reset();
  }
  m_pOwnTarget = nullptr;
  m_pPainter = nullptr;
}

BOOL CDC::CreateCompatibleDC(CDC*) {
  if (m_pPainter != nullptr || m_bMemory) return FALSE;
  m_bMemory = true;
  m_pStockBitmap = std::make_unique<CBitmap>();
  m_pStockBitmap->CreateBitmap(1, 1, 1, 1, nullptr);
  // Points either to the stock bitmap or to a caller's bitmap, which must outlive its selection.
  // The first SelectObject returns the stock one, so callers can select it back.
  m_pBitmap = m_pStockBitmap.get();
  BeginOn(&m_pBitmap->Image());
  return TRUE;
}

BOOL CDC::DeleteDC() {
  // Must come before the stock bitmap is released, since the painter may be open on it.
  EndPainting();
  const bool had = m_bMemory;
  m_bMemory = false;
  m_pBitmap = nullptr;
  m_pStockBitmap.reset();
  return had ? TRUE : FALSE;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!m_bMemory || bitmap == nullptr || !bitmap->IsCreated()) return nullptr;
  CBitmap* previous = m_pBitmap;
  m_pBitmap = bitmap;
  BeginOn(&bitmap->Image());
  return previous;
}

CFont* CDC::SelectObject(CFont* font) {
  CFont* previous = m_pFont;
  m_pFont = font;
  // The painter gets a copy, while DrawText asks CurrentFont for the selected object each time;
  // font must therefore stay alive while selected.
  if (m_pPainter != nullptr) m_pPainter->setFont(font != nullptr ? font->Font() : *m_baseFont);
  return previous;
}

// With no font selected this needs a painter, which DrawText has checked by then.
QFont CDC::CurrentFont() const {
  return m_pFont != nullptr ? m_pFont->Font() : m_pPainter->font();
}

COLORREF CDC::SetTextColor(COLORREF color) {
  const COLORREF previous = m_textColor;
  m_textColor = color;
  return previous;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  const COLORREF previous = m_bkColor;
  m_bkColor = color;
  return previous;
}

int CDC::SetBkMode(int mode) {
  const int previous = m_bkMode;
  if (mode == TRANSPARENT || mode == OPAQUE) m_bkMode = mode;
  return previous;
}

// Stores the mode unchecked. StretchBlt only distinguishes HALFTONE, so the other modes scale
// alike.
int CDC::SetStretchBltMode(int mode) {
  const int previous = m_stretchMode;
  m_stretchMode = mode;
  return previous;
}

QImage* CDC::Surface() const {
  return m_pOwnTarget;
}

void CDC::AfterDrawing() {
  Flushed();
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  if (rect == nullptr) return;
  // The platform fills with the background colour, which the fill leaves set.
  SetBkColor(color);
  // The background colour has changed even when there is nothing to paint on.
  if (m_pPainter == nullptr) return;
  m_pPainter->fillRect(ToQRect(*rect), afx::ToQColor(color));
  AfterDrawing();
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  const RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}

int CDC::FillRect(LPCRECT rect, CBrush* brush) {
  if (rect == nullptr || brush == nullptr || m_pPainter == nullptr) return 0;
  // A CBrush without a created brush has a null handle, which ColorOf turns into black.
  m_pPainter->fillRect(ToQRect(*rect), afx::ToQColor(CBrush::ColorOf(*brush)));
  AfterDrawing();
  return 1;
}

int CDC::DrawText(LPCSTR text, int count, LPRECT rect, UINT format) {
  if (text == nullptr) return 0;
  // count is in bytes of UTF-8, not characters, and must not exceed the length of text.
  return DrawText(count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count)),
                  rect, format);
}

int CDC::DrawText(const std::string& text, LPRECT rect, UINT format) {
  if (rect == nullptr || m_pPainter == nullptr) return 0;
  // DT_CENTER wins when DT_RIGHT is given as well.
  int flags = (format & DT_CENTER)  ? Qt::AlignHCenter
              : (format & DT_RIGHT) ? Qt::AlignRight
                                    : Qt::AlignLeft;
  // As on the platform, vertical placement other than the top needs a single line.
  if (format & DT_SINGLELINE) {
    flags |= Qt::TextSingleLine;
    flags |= (format & DT_VCENTER)  ? Qt::AlignVCenter
             : (format & DT_BOTTOM) ? Qt::AlignBottom
                                    : Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  }
  if ((format & DT_NOPREFIX) == 0) flags |= Qt::TextShowMnemonic;
  const QString t = QString::fromStdString(text);
  const QRect box = ToQRect(*rect);
  // The painter may belong to a paint event, so the font and pen set here must not leak into its
  // later drawing.
  m_pPainter->save();
  m_pPainter->setFont(CurrentFont());
  // Measured from the laid-out text, so it may be taller than box; a caller wrapping words learns
  // the needed height from the return value.
  const QRect bound = m_pPainter->boundingRect(box, flags, t);
  // Only the area behind the text is filled, not the whole rectangle.
  if (m_bkMode == OPAQUE) m_pPainter->fillRect(bound, afx::ToQColor(m_bkColor));
  m_pPainter->setPen(afx::ToQColor(m_textColor));
  m_pPainter->drawText(box, flags, t);
  m_pPainter->restore();
  AfterDrawing();
  return bound.height();
}

BOOL CDC::DrawEdge(LPRECT rect, UINT edge, UINT flags) {
  if (rect == nullptr || m_pPainter == nullptr) return FALSE;
  // A copy, shrunk by each pass; the caller's rectangle stays unchanged.
  RECT r = *rect;
  // One pass per border: top-left colour over the top row and left column, bottom-right colour
  // over the bottom row and right column, then the next border one pixel further in.
  const auto border = [&](COLORREF topLeft, COLORREF bottomRight) {
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    const QColor tl = afx::ToQColor(topLeft);
    const QColor br = afx::ToQColor(bottomRight);
    // The top and left lines stop one pixel short so the bottom and right lines own the shared
    // corners. In a 10 by 10 rectangle the top covers x 0 to 8 and the right column covers y 0 to
    // 9.
    if (flags & BF_TOP) m_pPainter->fillRect(r.left, r.top, w - 1, 1, tl);
    if (flags & BF_LEFT) m_pPainter->fillRect(r.left, r.top, 1, h - 1, tl);
    if (flags & BF_BOTTOM) m_pPainter->fillRect(r.left, r.bottom - 1, w, 1, br);
    if (flags & BF_RIGHT) m_pPainter->fillRect(r.right - 1, r.top, 1, h, br);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  };
  // Raised wins over sunken if both bits are set. EDGE_RAISED draws greys 227 and 105 outside,
  // then 255 and 160 one pixel in. Without an outer bit, the inner border sits on the outermost
  // pixels.
  if (edge & BDR_RAISEDOUTER)
    border(kColor3DLight, kColor3DDarkShadow);
  else if (edge & BDR_SUNKENOUTER)
    border(kColor3DShadow, kColor3DHighlight);
  if (edge & BDR_RAISEDINNER)
    border(kColor3DHighlight, kColor3DShadow);
  else if (edge & BDR_SUNKENINNER)
    border(kColor3DDarkShadow, kColor3DLight);
  AfterDrawing();
  return TRUE;
}

void CDC::DrawFocusRect(LPCRECT rect) {
  if (rect == nullptr || m_pPainter == nullptr) return;
  const QRect r = ToQRect(*rect);
  if (r.width() <= 0 || r.height() <= 0) return;
  // Every other pixel of the outline, inverted: drawing it again restores what was there.
  std::vector<QPoint> points;
  // Parity uses absolute coordinates. For a 4 by 3 rectangle at (0, 0) the points are (0,0),
  // (2,0), (0,2), (2,2) and (3,1).
  const auto add = [&](int x, int y) {
    if ((x + y) % 2 == 0) points.emplace_back(x, y);
  };
  for (int x = r.left(); x <= r.right(); ++x) {
    add(x, r.top());
    // A point added twice would be inverted twice and vanish, so a rectangle one pixel high adds
    // its row once. The loop below skips the corners for the same reason.
    if (r.bottom() != r.top()) add(x, r.bottom());
  }
  for (int y = r.top() + 1; y < r.bottom(); ++y) {
    add(r.left(), y);
    if (r.right() != r.left()) add(r.right(), y);
  }
  m_pPainter->save();
  // Blended edge pixels could not be undone exactly by a second drawing.
  m_pPainter->setRenderHint(QPainter::Antialiasing, false);
  // XOR with white flips each colour bit: 0x102030 becomes 0xEFDFCF, and then 0x102030 again.
  m_pPainter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  m_pPainter->setPen(QPen(Qt::white, 0));
  m_pPainter->drawPoints(points.data(), static_cast<int>(points.size()));
  m_pPainter->restore();
  AfterDrawing();
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  const QImage image = afx::IconImage(icon);
  if (image.isNull() || m_pPainter == nullptr) return FALSE;
  m_pPainter->save();
  m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  m_pPainter->drawImage(QRect(x, y, 32, 32), image);
  m_pPainter->restore();
  AfterDrawing();
  return TRUE;
}

bool CDC::ReadArea(int x, int y, int width, int height, QImage& out) const {
  if (width <= 0 || height <= 0) return false;
  out = QImage(width, height, QImage::Format_RGB32);
  // Whatever the source does not cover stays black, so out has the requested size even when the
  // area hangs over an edge.
  out.fill(Qt::black);
  const QRect want(x, y, width, height);
  if (m_bScreen) {
    QPainter p(&out);
    for (QScreen* screen : QGuiApplication::screens()) {
      const QRect g = screen->geometry();
      const QRect part = want.intersected(g);
      if (part.isEmpty()) continue;
      // want is in desktop coordinates, but grabWindow counts from the screen's own corner. With
      // screens meeting at x = 1920, a 100-wide area from 1900 takes 20 columns from the first and
      // 80 from the second, placed at offset 20.
      const QPixmap grab =
          screen->grabWindow(0, part.x() - g.x(), part.y() - g.y(), part.width(), part.height());
      if (!grab.isNull()) p.drawPixmap(QRect(part.topLeft() - want.topLeft(), part.size()), grab);
    }
    return true;
  }
  const QImage* source = m_pOwnTarget;
  // A borrowed painter can be read only when it paints on an image; on a widget there are no
  // pixels to fetch and the read fails.
  if (source == nullptr && m_pPainter != nullptr && m_pPainter->device() != nullptr &&
      m_pPainter->device()->devType() == QInternal::Image)
    source = static_cast<const QImage*>(m_pPainter->device());
  if (source == nullptr) return false;
  const QRect part = want.intersected(source->rect());
  if (!part.isEmpty()) {
    QPainter p(&out);
    // Copies pixels as they are instead of blending them onto the black.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(part.topLeft() - want.topLeft(), *source, part);
  }
  if (m_bMemory && m_pBitmap != nullptr && m_pBitmap->IsMonochrome()) out = Monochrome(out);
  return true;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) {
  return StretchBlt(x, y, width, height, source, xSrc, ySrc, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                     int widthSrc, int heightSrc, DWORD rop) {
  if (m_pPainter == nullptr || source == nullptr || !KnownRop(rop) || width <= 0 || height <= 0)
    return FALSE;
  QImage area;
  // The source is copied before anything is drawn, so overlapping areas of one context come out
  // right. An empty or negative source size fails here.
  if (!source->ReadArea(xSrc, ySrc, widthSrc, heightSrc, area)) return FALSE;
  m_pPainter->save();
  m_pPainter->setCompositionMode(ModeOf(rop));
  // COLORONCOLOR drops rows and columns; HALFTONE averages them.
  m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, m_stretchMode == HALFTONE);
  m_pPainter->drawImage(QRect(x, y, width, height), area);
  m_pPainter->restore();
  AfterDrawing();
  return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const {
  QImage one;
  if (m_bScreen || !ReadArea(x, y, 1, 1, one)) return 0xFFFFFFFF;
  const QImage* source = m_pOwnTarget;
  // ReadArea pads with black, so without this test a point outside the surface would look like a
  // black pixel.
  if (source != nullptr && !source->rect().contains(x, y)) return 0xFFFFFFFF;
  return afx::FromQColor(QColor(one.pixel(0, 0)));
}

CPaintDC::CPaintDC(CWnd* window) {
  if (window == nullptr) return;
  // The painter is there only while a PaintScope for this widget exists; otherwise the drawing
  // calls do nothing.
  const auto it = PaintingWidgets().find(window->GetWidget());
  if (it != PaintingWidgets().end()) AttachPainter(it->second);
}

CWindowDC::CWindowDC(CWnd* window) {
  if (window == nullptr) {
    // The screen context gets no painter, so drawing on it does nothing, while ReadArea switches
    // to grabbing.
    m_bScreen = true;
    return;
  }
  if (auto* surface = dynamic_cast<SurfaceWindow*>(window->GetWidget())) {
    // Kept as a plain pointer, so the window must outlive this context.
    m_pSurfaceWindow = surface;
    BeginOn(&surface->surface);
  }
}

CWindowDC::~CWindowDC() {
  EndPainting();
}

// repaint draws before it returns, so each drawing call on a visible window costs a full paint. A
// hidden window just keeps the pixels in its surface.
void CWindowDC::Flushed() {
  // What was painted shows at once, as painting on a window does on the platform.
  if (m_pSurfaceWindow != nullptr && m_pSurfaceWindow->isVisible()) m_pSurfaceWindow->repaint();
}

LPCSTR AfxRegisterWndClass(UINT, void*, HBRUSH, HICON) {
  return "AfxWnd";
}

afx::PaintScope::PaintScope(QWidget* widget, QPainter* painter) : widget_(widget) {
  auto& painting = PaintingWidgets();
  const auto it = painting.find(widget);
  // Nested paints of one widget restore the outer painter, which requires scopes to end in reverse
  // order.
  previous_ = it != painting.end() ? it->second : nullptr;
  painting[widget] = painter;
}

afx::PaintScope::~PaintScope() {
  if (previous_ != nullptr)
    PaintingWidgets()[widget_] = previous_;
  else
    PaintingWidgets().erase(widget_);
}

void afx::HookControlPainting(QWidget* control) {
  if (control == nullptr) return;
  // Without tracking, Qt delivers moves only while a button is held.
  if (qobject_cast<QAbstractButton*>(control) != nullptr) control->setMouseTracking(true);
  // The control owns the hook and deletes it. Call this once per control, since a second hook
  // would report each move twice.
  control->installEventFilter(new ControlPaintHook(control));
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (track == nullptr || CWnd::FromHandle(track->hwndTrack) == nullptr) return FALSE;
  // Other requests, such as hovering, are accepted without effect.
  if ((track->dwFlags & TME_LEAVE) == 0) return TRUE;
  if (track->dwFlags & TME_CANCEL)
    LeaveTracking().erase(track->hwndTrack);
  else
    LeaveTracking().insert(track->hwndTrack);
  return TRUE;
}

// ---- window pieces that paint -------------------------------------------------------------------

BOOL CWnd::CreateEx(DWORD, LPCSTR, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND, UINT, void*) {
  if (m_pWidget || width <= 0 || height <= 0) return FALSE;
  Qt::WindowFlags flags =
      Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
  auto* window = new SurfaceWindow(width, height, flags);
  window->setWindowTitle(QString::fromUtf8(windowName != nullptr ? windowName : ""));
  window->move(x, y);
  // Attached before show, so events delivered while showing already find the widget tied to this
  // object.
  Attach(window);
  m_dwStyle = style;
  if (style & WS_VISIBLE) {
    window->show();
    // A window is ready for painting as soon as it is made; wait for it to be on the screen.
    if (QWindow* handle = window->windowHandle()) {
      // Waits at most 50 rounds of about 10 ms, half a second in all, and creation succeeds even
      // if the window is not exposed by then. User input is held back, but other events can run
      // handlers here.
      for (int i = 0; i < 50 && !handle->isExposed(); ++i)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
  }
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  QWidget* widget = m_pWidget.data();
  if (widget == nullptr) return FALSE;
  // Read before Unhook, like the widget pointer, so the steps below do not depend on what it
  // leaves in the members. A widget not owned is only hidden.
  const bool owns = m_bOwnsWidget;
  Unhook();
  widget->hide();
  if (owns) delete widget;
  return TRUE;
}

CDC* CWnd::GetDC() {
  return new CWindowDC(this);
}

// Deletes the context, so pass only one that came from GetDC.
int CWnd::ReleaseDC(CDC* dc) {
  if (dc == nullptr) return 0;
  delete dc;
  return 1;
}

int CWnd::SetWindowRgn(HRGN region, BOOL redraw) {
  if (!m_pWidget) return 0;
  // Frees the region set earlier, so region must not be that same one.
  delete m_pWidget->findChild<RegionHolder*>("wavro.region", Qt::FindDirectChildrenOnly);
  if (region == nullptr) {
    m_pWidget->clearMask();
  } else {
    m_pWidget->setMask(region->region);
    // The window owns region from here on, and the caller must Detach it from its CRgn. On the 0
    // return above it still belongs to the caller.
    new RegionHolder(region, m_pWidget.data());
  }
  if (redraw) m_pWidget->update();
  return 1;
}

QRegion CWnd::GetWindowRegion() const {
  return m_pWidget ? m_pWidget->mask() : QRegion();
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
  return FALSE;
}

// ---- the shared drawing helpers -----------------------------------------------------------------

void FillRectColor(CDC* pDC, const CRect& rect, COLORREF color) {
  if (pDC != nullptr) pDC->FillSolidRect(&rect, color);
}

void DrawTextColor(CDC* pDC, const std::string& text, CRect rect, COLORREF color, UINT format,
                   CFont* pFont) {
  if (pDC == nullptr) return;
  CFont* previousFont = pFont != nullptr ? pDC->SelectObject(pFont) : nullptr;
  const COLORREF previousColor = pDC->SetTextColor(color);
  // Only the colour and font are put back below; the background mode stays TRANSPARENT.
  pDC->SetBkMode(TRANSPARENT);
  pDC->DrawText(text, &rect, format);
  pDC->SetTextColor(previousColor);
  // Tests pFont, not previousFont: a null previous font is a valid state and selects the painter's
  // own font again.
  if (pFont != nullptr) pDC->SelectObject(previousFont);
}
