#pragma once
// Keys before the dialogs see them: the application's message filter (ProcessMessageFilter),
// keyboard tables (accelerators) and F1 as the help request.

#include "platform/afx/afxresource.h"
#include "platform/afxcore/afxmsg.h"

using HACCEL = const std::vector<afx::Accelerator>*;

// A keyboard table of the program's resources, or null.
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
// When msg is a key of table, sends hwnd WM_COMMAND with the entry's command (notification 1)
// and answers non-zero; else 0.
int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg);
// Whether a key is held while the key message being handled arrived: the high bit is set (the
// result is negative) for Shift, Control (VK_CONTROL) and Alt (VK_MENU).
short GetKeyState(int virtualKey);

namespace afx {

// From now on every key press of every window goes to the current application's
// ProcessMessageFilter first (MSGF_DIALOGBOX); a key it does not take and that is F1 without
// Shift, Ctrl or Alt becomes WM_HELP for its top-level window, whose default sends the command
// ID_HELP to the application's main window. Call once the Qt application exists.
void InstallKeyboardFilter();

}  // namespace afx
