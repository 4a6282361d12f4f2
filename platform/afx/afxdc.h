#pragma once
// Device contexts and drawing objects over Qt painting. A context paints through a QPainter:
// the one of a paint event (CPaintDC, owner drawing), one on a bitmap selected into a memory
// context, or one on the surface of a plain window made with CWnd::CreateEx (CWnd::GetDC). The
// screen's context (CWindowDC of no window) is read only: copying from it grabs the screen.
// Colours are COLORREF values (0x00BBGGRR).

#include <memory>
#include <string>

#include "platform/afx/afxuidefs.h"

// Qt stays out of this header: the fonts, images and painters live behind pointers.
class QColor;
class QFont;
class QImage;
class QPainter;
class QRegion;
class QWidget;
class CDC;
class CWnd;

struct DeviceContextObject;
using HDC = DeviceContextObject*;
struct BrushObject;
using HBRUSH = BrushObject*;
struct RegionObject;
using HRGN = RegionObject*;

// ---- text format flags (DrawText) ---------------------------------------------------------------
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOPREFIX = 0x0800;

// ---- background modes, raster operations, stretch modes ----------------------------------------
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// ---- edges (DrawEdge) ---------------------------------------------------------------------------
inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;

// The system's three-dimensional element colours, as the platform's standard scheme gives them.
inline constexpr COLORREF kColor3DHighlight = RGB(255, 255, 255);
inline constexpr COLORREF kColor3DLight = RGB(227, 227, 227);
inline constexpr COLORREF kColor3DShadow = RGB(160, 160, 160);
inline constexpr COLORREF kColor3DDarkShadow = RGB(105, 105, 105);
inline constexpr COLORREF kColor3DFace = RGB(240, 240, 240);

// ---- owner drawing ------------------------------------------------------------------------------
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT CTLCOLOR_BTN = 3;
inline constexpr UINT CTLCOLOR_DLG = 4;
inline constexpr UINT CTLCOLOR_STATIC = 6;
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  std::uintptr_t itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// A request for WM_MOUSELEAVE when the pointer leaves hwndTrack.
inline constexpr DWORD TME_LEAVE = 0x0002;
inline constexpr DWORD TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
// FALSE for a window that is not one of this process's.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

using LPCRECT = const RECT*;

// ---- drawing objects ----------------------------------------------------------------------------

class CGdiObject {
 public:
  virtual ~CGdiObject() = default;
};

class CBrush : public CGdiObject {
 public:
  CBrush();
  explicit CBrush(COLORREF color);
  ~CBrush() override;
  BOOL CreateSolidBrush(COLORREF color);
  BOOL DeleteObject();
  operator HBRUSH() const { return m_hBrush; }
  HBRUSH GetSafeHandle() const { return m_hBrush; }
  // The colour of a solid brush; black for a null one.
  static COLORREF ColorOf(HBRUSH brush);

 private:
  HBRUSH m_hBrush = nullptr;
};

class CFont : public CGdiObject {
 public:
  CFont();
  explicit CFont(const QFont& font);
  ~CFont() override;
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;
  // Size in tenths of a point, as the framework takes it.
  BOOL CreatePointFont(int pointSize10, LPCSTR faceName);
  const QFont& Font() const { return *m_font; }
  bool IsCreated() const { return m_bCreated; }

 private:
  std::unique_ptr<QFont> m_font;
  bool m_bCreated = false;
};

class CBitmap : public CGdiObject {
 public:
  CBitmap();
  ~CBitmap() override;
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;
  // A bitmap of the reference context's colour format (32-bit colour here), black at first.
  BOOL CreateCompatibleBitmap(CDC* reference, int width, int height);
  // bitsPerPixel 1: a monochrome bitmap, white at first; drawing on it keeps black and white.
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  BOOL DeleteObject();
  bool IsCreated() const;
  bool IsMonochrome() const { return m_bMono; }
  QImage& Image() { return *m_image; }
  const QImage& Image() const { return *m_image; }

 private:
  std::unique_ptr<QImage> m_image;
  bool m_bMono = false;
};

class CRgn : public CGdiObject {
 public:
  CRgn() = default;
  ~CRgn() override;
  // The ellipse bounded by the rectangle (right and bottom outside it).
  BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
  BOOL CreateRectRgn(int left, int top, int right, int bottom);
  operator HRGN() const { return m_hRgn; }
  // Lets go of the region without deleting it (after a window took it over).
  HRGN Detach();
  BOOL DeleteObject();
  static const QRegion* RegionOf(HRGN region);

 private:
  HRGN m_hRgn = nullptr;
};

// ---- device contexts ----------------------------------------------------------------------------

class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  // The context behind a handle of a context that still lives.
  static CDC* FromHandle(HDC hDC);

  // Paints through painter, which must outlive this context's use (a paint event's).
  void AttachPainter(QPainter* painter);
  // A memory context: it paints on the bitmap selected into it (a 1 by 1 one at first).
  BOOL CreateCompatibleDC(CDC* reference);
  BOOL DeleteDC();

  // Each returns the object it replaced (null for none).
  CBitmap* SelectObject(CBitmap* bitmap);
  CFont* SelectObject(CFont* font);

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return m_bkColor; }
  int SetBkMode(int mode);
  int GetBkMode() const { return m_bkMode; }
  int SetStretchBltMode(int mode);
  int GetStretchBltMode() const { return m_stretchMode; }

  void FillSolidRect(LPCRECT rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  int FillRect(LPCRECT rect, CBrush* brush);
  // The text (count bytes of it, -1: up to its end) in the rectangle with the format flags, in
  // the text colour and the selected font; without DT_NOPREFIX "&" marks a mnemonic. Returns
  // the height of the text.
  int DrawText(const std::string& text, LPRECT rect, UINT format);
  int DrawText(LPCSTR text, int count, LPRECT rect, UINT format);
  BOOL DrawEdge(LPRECT rect, UINT edge, UINT flags);
  // The dotted rectangle of the keyboard focus, drawn by inverting: drawing it twice removes it.
  void DrawFocusRect(LPCRECT rect);
  // At the icon's standard size, 32 by 32.
  BOOL DrawIcon(int x, int y, HICON icon);
  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
  BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                  int widthSrc, int heightSrc, DWORD rop);
  // 0xFFFFFFFF outside the surface or for a context that cannot be read.
  COLORREF GetPixel(int x, int y) const;

  // What this context paints on, when it is a bitmap or a window's surface; else null.
  QImage* Surface() const;

 protected:
  friend class CWnd;
  // Reads the pixels of a rectangle of this context (a grab for the screen).
  bool ReadArea(int x, int y, int width, int height, QImage& out) const;
  QPainter* Painter() const { return m_pPainter; }
  // Called after each drawing operation (a window context shows its surface again).
  virtual void Flushed() {}
  void BeginOn(QImage* image);
  void EndPainting();

  HDC m_hDC;
  bool m_bScreen = false;
  QWidget* m_pSurfaceWindow = nullptr;

 private:
  void AfterDrawing();
  QFont CurrentFont() const;

  QPainter* m_pPainter = nullptr;
  std::unique_ptr<QPainter> m_pOwnPainter;
  QImage* m_pOwnTarget = nullptr;
  bool m_bMemory = false;
  std::unique_ptr<CBitmap> m_pStockBitmap;
  CBitmap* m_pBitmap = nullptr;
  CFont* m_pFont = nullptr;
  std::unique_ptr<QFont> m_baseFont;  // the painter's own font, used while no font is selected
  COLORREF m_textColor = 0;
  COLORREF m_bkColor = RGB(255, 255, 255);
  int m_bkMode = OPAQUE;
  int m_stretchMode = BLACKONWHITE;
};

// The context of a window's paint event (WM_PAINT); it paints nowhere outside one.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
};

// The context of a whole window: the screen for no window (read only), the surface of a plain
// window made with CWnd::CreateEx, nothing for other windows.
class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* window);
  ~CWindowDC() override;

 protected:
  void Flushed() override;
};
using CClientDC = CWindowDC;

// The class name of a plain window class with these values (they change nothing here).
LPCSTR AfxRegisterWndClass(UINT classStyle, void* cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);

namespace afx {

// Paint events: while one runs, CPaintDC of its widget paints through its painter.
class PaintScope {
 public:
  PaintScope(QWidget* widget, QPainter* painter);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  QWidget* widget_;
  QPainter* previous_;
};

// The dialog's part of owner drawing and colours for one control widget: a push button whose
// window has BS_OWNERDRAW is painted by WM_DRAWITEM to its parent, a push button reports the
// pointer's moves and (when asked with TrackMouseEvent) its leaving, and a label asks its parent
// for its colours (WM_CTLCOLORSTATIC).
void HookControlPainting(QWidget* control);

// The colour of a COLORREF and back.
QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);

}  // namespace afx

// The solid fill of a rectangle of the context.
void FillRectColor(CDC* pDC, const CRect& rect, COLORREF color);
// Draws text in the rectangle with the format flags in the colour, on a transparent background,
// in font when one is given; the context's text colour and font are as they were afterwards.
void DrawTextColor(CDC* pDC, const std::string& text, CRect rect, COLORREF color, UINT format,
                   CFont* pFont);
