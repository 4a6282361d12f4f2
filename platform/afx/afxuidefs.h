/*
 * Supplies the numbers and plain records that window code shares: style bits, command ids,
 * colours, points, rectangles and notification headers. Styles are combined with | into one DWORD,
 * but some of the values are small fields or groups of bits, and those have to be compared as a
 * whole. CPoint and CRect add constructors, comparison and measuring to the plain records they
 * derive from, and so can be passed wherever the records are expected.
 */
#pragma once
// Values and small records of the framework's windows, with the platform's names and numbers.

#include <cstdint>

#include "platform/afxcore/afxdefs.h"
#include "platform/afxcore/ccmdtarget.h"
#include "platform/win/windowdirectory.h"
#include "platform/win/winmessages.h"
#include "platform/win/wintypes.h"

using COLORREF = DWORD;
// Red sits in the lowest byte, the reverse of the usual RRGGBB notation: RGB(255, 128, 0) is
// 0x0080FF. The casts widen each byte before it is shifted.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
  return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
  return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
  return static_cast<BYTE>((c >> 16) & 0xFF);
}

// ---- window styles ------------------------------------------------------------------------------
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
// Two bits, WS_BORDER and WS_DLGFRAME together. Test it with (style & WS_CAPTION) == WS_CAPTION,
// since a plain non-zero test is also true for a window with just a border.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// The same bit as WS_MINIMIZEBOX, as WS_TABSTOP is the same as WS_MAXIMIZEBOX. The meaning depends
// on the window: grouping and tab stops for a control, title-bar buttons for a top-level window.
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// The sum of WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX and WS_MAXIMIZEBOX: 0xC0 + 0x08
// + 0x04 + 0x02 + 0x01 = 0xCF in the third byte.
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD DS_SETFONT = 0x00000040;
inline constexpr DWORD DS_MODALFRAME = 0x00000080;
inline constexpr DWORD DS_CENTER = 0x00000800;

// ---- control styles -----------------------------------------------------------------------------
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
// A button's kind is a number in the low four bits, not a set of flags: 0x000B also contains the
// bit of BS_DEFPUSHBUTTON, so compare the four bits together.
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_NOTIFY = 0x0100;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
// Contains the bit of CBS_DROPDOWN. To tell the two apart, mask with CBS_DROPDOWNLIST and compare:
// 2 is the editable kind, 3 the plain list.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_SORT = 0x0100;

inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

struct POINT {
  LONG x;
  LONG y;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  // The platform's packing of a pointer position into lParam: x low, y high, both signed.
  explicit CPoint(LPARAM l)
      : POINT{static_cast<short>(LOWORD(static_cast<std::uintptr_t>(l))),
              static_cast<short>(HIWORD(static_cast<std::uintptr_t>(l)))} {}
  friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  // Right and bottom lie just outside the rectangle, so no 1 is added: CRect(10, 20, 110, 50) is
  // 100 wide and 30 high. The edges are not put in order, so swapped ones give a negative size.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CPoint TopLeft() const { return {left, top}; }
  friend bool operator==(const CRect& a, const CRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};

// A drop of files (WM_DROPFILES wParam), read with DragQueryFileA.
struct DropObject;
using HDROP = DropObject*;

// Icons: loaded once per module and number and kept for the whole run, as the platform's shared
// icons are; an icon handle is never destroyed by its user.
struct IconObject;
using HICON = IconObject*;
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// Height comes before width and y before x, which matters when the record is filled by position.
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// ---- control bars -------------------------------------------------------------------------------
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
// The four alignment bits together, useful as a mask for the side a bar is docked to.
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_BORDER_TOP = 0x0200;
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
// A bar at the top has its border line at the bottom, on the edge that faces the rest of the
// window; CBRS_BOTTOM is the mirror image.
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;

// ---- command and resource numbers of the framework ----------------------------------------------
inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;
// Equal to -1 only when cut to 16 bits. As an int it is 65535, so code that looks for unaddressed
// controls has to allow for both values.
inline constexpr UINT IDC_STATIC = 0xFFFF;  // a control no code addresses
inline constexpr UINT ID_SEPARATOR = 0;
inline constexpr UINT ID_FILE_NEW = 0xE100;
inline constexpr UINT ID_FILE_OPEN = 0xE101;
inline constexpr UINT ID_FILE_SAVE = 0xE103;
inline constexpr UINT ID_FILE_SAVE_AS = 0xE104;
inline constexpr UINT ID_EDIT_COPY = 0xE122;
inline constexpr UINT ID_EDIT_CUT = 0xE123;
inline constexpr UINT ID_EDIT_PASTE = 0xE125;
inline constexpr UINT ID_EDIT_UNDO = 0xE12B;
inline constexpr UINT ID_APP_ABOUT = 0xE140;
inline constexpr UINT ID_APP_EXIT = 0xE141;
inline constexpr UINT ID_HELP = 0xE146;
inline constexpr UINT ID_NEXT_PANE = 0xE150;
inline constexpr UINT ID_PREV_PANE = 0xE151;
inline constexpr UINT AFX_IDP_PARSE_INT = 0xF110;
inline constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

// ---- message boxes ------------------------------------------------------------------------------
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
// The icon is a number in the second hexadecimal digit: 0x30 holds the bits of both MB_ICONHAND
// and MB_ICONQUESTION, so compare the digit as a whole.
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// ---- notifications ------------------------------------------------------------------------------
struct NMHDR {
  HWND hwndFrom;
  // Normally the number of the control. For a tool tip request flagged TTF_IDISHWND it holds the
  // control's window handle.
  std::uintptr_t idFrom;
  UINT code;
};
