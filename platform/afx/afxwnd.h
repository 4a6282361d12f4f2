#pragma once
// The framework's window object over a Qt widget. Every window of the process (frame, view, bar,
// dialog, control) has a handle in the one handle table of platform/win, so GetSafeHwnd,
// CWnd::FromHandle, SendMessageA and PostMessageA agree on it. Messages go through WindowProc:
// the message map of the window's class first, then DefWindowProc, which does what the platform
// does by default.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afxmenu.h"
#include "platform/afx/afxuidefs.h"
#include "platform/win/windowhandles.h"

// Qt stays out of this header, which every window of the programs includes: the widget's guard
// and its connection live in afxwnd.cpp.
class QObject;
class QRegion;
class QTimer;
class QWidget;
template <typename T>
class QPointer;
class CDataExchange;
class CDC;
struct RegionObject;
using HRGN = RegionObject*;

class CWnd : public CCmdTarget, public wavro::win::WindowObject {
 public:
  CWnd();
  ~CWnd() override;

  // The window behind a handle of this process, or null.
  static CWnd* FromHandle(HWND hWnd);
  // The window object a widget belongs to, or null.
  static CWnd* FromWidget(const QWidget* widget);

  QWidget* GetWidget() const;
  // Null until the object has a window. Calling it through a null pointer is not defined in C++
  // (the compiler folds a test of this away), so callers test the pointer, as they do.
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Makes widget this object's window and gives it a handle. The widget goes with this object
  // unless Qt deletes it first (with its parent), which detaches it.
  BOOL Attach(QWidget* widget);
  QWidget* Detach();
  // Takes over an existing window of this process (a dialog's control): its handle then names
  // this object. The widget stays owned by its parent.
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT nID, CWnd* parent);
  // Called when this object has just taken over a window (SubclassWindow).
  virtual void PreSubclassWindow() {}

  // ---- messages ----
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  QObject* WindowQObject() const override;
  // Runs the message map entry of msg; FALSE when the map has none.
  virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // WM_COMMAND: a control's notification (map entries by code and id) or a command (OnCmdMsg).
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_NOTIFY: map entries by code and id.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The default answer of WM_COPYDATA.
  virtual BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);

  // A timer of this window: WM_TIMER with nIDEvent every elapse ms until KillTimer. Setting an
  // existing id restarts it with the new period. Returns nIDEvent, 0 without a window.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT elapse, void* timerProc = nullptr);
  BOOL KillTimer(UINT_PTR nIDEvent);

  // ---- window state ----
  virtual void SetWindowText(const std::string& text);
  virtual std::string GetWindowText() const;
  void GetWindowText(std::string& text) const { text = GetWindowText(); }
  int GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  void UpdateWindow();
  void Invalidate(BOOL erase = TRUE);
  CWnd* SetFocus();
  BOOL SetForegroundWindow();
  int GetDlgCtrlID() const;
  CWnd* GetParent() const;
  void GetWindowRect(LPRECT rect) const;  // screen coordinates
  void GetClientRect(LPRECT rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void ScreenToClient(POINT* point) const;
  void ClientToScreen(POINT* point) const;
  DWORD GetStyle() const { return m_dwStyle; }
  // Keeps the style bits; WS_CAPTION and WS_THICKFRAME change the frame of a top-level window.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;

  // ---- frame pieces ----
  // The window menu of a window with WS_SYSMENU (the platform's standard items until changed);
  // null without one. revert TRUE restores the standard items and returns null.
  CMenu* GetSystemMenu(BOOL revert);
  // The menu bar (dialogs); the window keeps using menu until another is set. FALSE when the
  // window has no menu bar of its own.
  virtual BOOL SetMenu(CMenu* menu);
  CMenu* GetMenu() const { return m_pMenu; }
  // Files dropped from the desktop arrive as WM_DROPFILES (read with DragQueryFileA).
  void DragAcceptFiles(BOOL accept = TRUE);
  // Pointing at a control asks this window for its tip (WM_NOTIFY TTN_NEEDTEXT, by handle).
  BOOL EnableToolTips(BOOL enable = TRUE);

  // ---- painting (afxdc.cpp) ----
  // A plain top-level window of the given size at (x, y) on the screen, shown at once with
  // WS_VISIBLE; it shows what is painted through GetDC. Class, parent and menu change nothing.
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                int width, int height, HWND parent, UINT menu = 0, void* param = nullptr);
  BOOL DestroyWindow();
  // The context of the whole window (see CWindowDC); give it back with ReleaseDC.
  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  // The window shows only inside region and takes it over (null: the whole window again).
  int SetWindowRgn(HRGN region, BOOL redraw);
  QRegion GetWindowRegion() const;
  // A message the parent passes on to the control it concerns (WM_DRAWITEM); TRUE when handled.
  virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // ---- child controls (by their numbers) ----
  CWnd* GetDlgItem(int nID) const;
  void SetDlgItemText(int nID, const std::string& text);
  std::string GetDlgItemText(int nID) const;
  void SetDlgItemInt(int nID, UINT value, BOOL isSigned = TRUE);
  UINT GetDlgItemInt(int nID, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void CheckDlgButton(int nID, UINT check);
  UINT IsDlgButtonChecked(int nID) const;

  // ---- data exchange ----
  // TRUE: the controls into the members (a failed check leaves the focus on the control and
  // answers FALSE); FALSE: the members into the controls.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* pDX);

  HWND m_hWnd = nullptr;

 private:
  // The widget's guard (null once Qt has deleted the widget) and the connection that tells this
  // object so.
  struct Hook;
  std::unique_ptr<Hook> m_pHook;

 protected:
  CMenu* m_pMenu = nullptr;

  // The handle stops naming this window (it was destroyed); the widget stays until this goes.
  void ReleaseHandle();

  QPointer<QWidget>& m_pWidget;  // the guard of m_pHook
  DWORD m_dwStyle = WS_CHILD | WS_VISIBLE;

 private:
  void Unhook();

  std::unique_ptr<CMenu> m_pSystemMenu;
  bool m_bOwnsWidget = true;
  std::map<UINT_PTR, QTimer*> m_timers;
  std::map<bool, HICON> m_icons;
};

// ---- message map entries of window messages -----------------------------------------------------
// Each names its handler as the framework does (OnTimer, OnClose, ...), with the framework's
// parameters.
#define ON_WM_TIMER()                                                                 \
  ::afx::WindowMessageEntry<ThisClass>(WM_TIMER, [](ThisClass* t, WPARAM w, LPARAM) { \
    t->OnTimer(static_cast<UINT_PTR>(w));                                             \
    return LRESULT{0};                                                                \
  }),
#define ON_WM_CLOSE()                                                               \
  ::afx::WindowMessageEntry<ThisClass>(WM_CLOSE, [](ThisClass* t, WPARAM, LPARAM) { \
    t->OnClose();                                                                   \
    return LRESULT{0};                                                              \
  }),
#define ON_WM_SYSCOMMAND()                                                                   \
  ::afx::WindowMessageEntry<ThisClass>(WM_SYSCOMMAND, [](ThisClass* t, WPARAM w, LPARAM l) { \
    t->OnSysCommand(static_cast<UINT>(w), l);                                                \
    return LRESULT{0};                                                                       \
  }),
#define ON_WM_SIZE()                                                                            \
  ::afx::WindowMessageEntry<ThisClass>(WM_SIZE, [](ThisClass* t, WPARAM w, LPARAM l) {          \
    t->OnSize(static_cast<UINT>(w), static_cast<short>(LOWORD(static_cast<std::uintptr_t>(l))), \
              static_cast<short>(HIWORD(static_cast<std::uintptr_t>(l))));                      \
    return LRESULT{0};                                                                          \
  }),
#define ON_WM_MOUSEMOVE()                                                                   \
  ::afx::WindowMessageEntry<ThisClass>(WM_MOUSEMOVE, [](ThisClass* t, WPARAM w, LPARAM l) { \
    t->OnMouseMove(static_cast<UINT>(w), CPoint(l));                                        \
    return LRESULT{0};                                                                      \
  }),
#define ON_WM_LBUTTONDOWN()                                                                   \
  ::afx::WindowMessageEntry<ThisClass>(WM_LBUTTONDOWN, [](ThisClass* t, WPARAM w, LPARAM l) { \
    t->OnLButtonDown(static_cast<UINT>(w), CPoint(l));                                        \
    return LRESULT{0};                                                                        \
  }),
#define ON_WM_CONTEXTMENU()                                                                   \
  ::afx::WindowMessageEntry<ThisClass>(WM_CONTEXTMENU, [](ThisClass* t, WPARAM w, LPARAM l) { \
    t->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(w)), CPoint(l));                 \
    return LRESULT{0};                                                                        \
  }),
#define ON_WM_DROPFILES()                                                                 \
  ::afx::WindowMessageEntry<ThisClass>(WM_DROPFILES, [](ThisClass* t, WPARAM w, LPARAM) { \
    t->OnDropFiles(reinterpret_cast<HDROP>(w));                                           \
    return LRESULT{0};                                                                    \
  }),
#define ON_WM_PAINT()                                                               \
  ::afx::WindowMessageEntry<ThisClass>(WM_PAINT, [](ThisClass* t, WPARAM, LPARAM) { \
    t->OnPaint();                                                                   \
    return LRESULT{0};                                                              \
  }),
#define ON_WM_MOUSELEAVE()                                                        \
  ::afx::WindowMessageEntry<ThisClass>(0x02A3, [](ThisClass* t, WPARAM, LPARAM) { \
    t->OnMouseLeave();                                                            \
    return LRESULT{0};                                                            \
  }),
// HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) for the dialog (CTLCOLOR_DLG), its
// static controls (CTLCOLOR_STATIC) and its buttons (CTLCOLOR_BTN).
#define WAVRO_CTLCOLOR_ENTRY(msg, kind)                                                         \
  ::afx::WindowMessageEntry<ThisClass>((msg), [](ThisClass* t, WPARAM w, LPARAM l) {            \
    return reinterpret_cast<LRESULT>(t->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(w)),   \
                                                   CWnd::FromHandle(reinterpret_cast<HWND>(l)), \
                                                   (kind)));                                    \
  }),
#define ON_WM_CTLCOLOR()          \
  WAVRO_CTLCOLOR_ENTRY(0x0135, 3) \
  WAVRO_CTLCOLOR_ENTRY(0x0136, 4) \
  WAVRO_CTLCOLOR_ENTRY(0x0138, 6)
// BOOL fn(UINT id, NMHDR* notification, LRESULT* result); FALSE lets the default run.
#define ON_NOTIFY_EX(code, id, fn)                                                               \
  ::afx::MessageEntry{::afx::MessageEntry::Notify,                                               \
                      WM_NOTIFY,                                                                 \
                      nullptr,                                                                   \
                      (code),                                                                    \
                      (id),                                                                      \
                      (id),                                                                      \
                      [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {                         \
                        auto* n = reinterpret_cast<NMHDR*>(l);                                   \
                        auto* r = reinterpret_cast<LRESULT*>(w);                                 \
                        return (static_cast<ThisClass*>(t)->*(fn))(static_cast<UINT>(n->idFrom), \
                                                                   n, r);                        \
                      }},

// ---- tooltips, drops, capture ---------------------------------------------------------------
inline constexpr UINT TTN_NEEDTEXTA = 0u - 520u;
inline constexpr UINT TTN_NEEDTEXT = TTN_NEEDTEXTA;
inline constexpr UINT TTF_IDISHWND = 0x0001;

struct NMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;
  char szText[80];
  void* hinst;
  UINT uFlags;
  LPARAM lParam;
};
using TOOLTIPTEXTA = NMTTDISPINFOA;
using TOOLTIPTEXT = NMTTDISPINFOA;

// The files of a drop, in the order the desktop listed them.
struct DropObject {
  std::vector<std::string> files;
};

// index 0xFFFFFFFF: the number of files. Otherwise copies at most size - 1 bytes of the path and
// a NUL and returns the bytes copied (the length needed with a null buffer).
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);
BOOL ReleaseCapture();
// The control number of a window of this process, 0 for none.
int GetDlgCtrlID(HWND hWnd);

// Sends a message to a window of this process or, for WM_COPYDATA, of another program.
inline LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageA(hWnd, msg, wParam, lParam);
}
inline BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  return PostMessageA(hWnd, msg, wParam, lParam);
}

// The message pump of a long task on the user-interface thread: dispatches every waiting event
// (posted messages, timers, input). FALSE once PostQuitMessage was called; the quit stays
// pending for the loops further out.
BOOL AfxPumpWaitingMessages();
// Ends every running loop (modal dialogs and the program's loop) with exitCode.
void PostQuitMessage(int exitCode);
