#pragma once
// The one table of this process's window handles: every window (a frame, a dialog, a control, or a
// window published for other programs) gets its HWND here and is reached through it, so the
// framework, the window directory and the codec manager's chooser agree on what a handle means.
// A handle carries the owning process in its upper bits, (process id << 24) | serial, so a handle
// received from another program can be told from one of ours and names its program.

#include <sys/types.h>

#include <cstdint>

#include "platform/win/wintypes.h"

class QObject;

namespace wavro::win {

// What a window handle of this process stands for.
class WindowObject {
 public:
  // The window's message procedure; a send inside the process calls it directly.
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // The Qt object that shows the window (a widget, in the window library); null when none.
  virtual QObject* WindowQObject() const { return nullptr; }

 protected:
  ~WindowObject() = default;
};

// A new handle of this process for object (never null for a non-null object).
HWND RegisterWindow(WindowObject* object);
// Points an existing handle at another object (a dialog's control taken over by a member);
// false when the handle is not one of this process's windows.
bool RebindWindow(HWND handle, WindowObject* object);
// The handle stops naming a window; a later send to it does nothing.
void UnregisterWindow(HWND handle);
// The object behind a handle of this process; null for ended windows and other programs'.
WindowObject* FindWindowObject(HWND handle);
// The handle under which object is registered, or null.
HWND FindWindowHandle(const WindowObject* object);

// The process a handle belongs to, and the handle with given parts (the window directory names
// its entries by them).
pid_t HandleProcess(HWND handle);
std::uint32_t HandleSerial(HWND handle);
HWND MakeWindowHandle(pid_t pid, std::uint32_t serial);

}  // namespace wavro::win
