#pragma once
// The framework's message box, and the guard that turns a framework exception escaping a
// command or notification into the framework's standard error box.

#include <functional>
#include <string>

#include "platform/afx/afxuidefs.h"

// Shows text in a modal box titled with the application's title; returns the button pressed.
int AfxMessageBox(const std::string& text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = 0);
// A box with its own caption, owned by owner (the active window when null).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;

namespace afx {

// Tests answer message boxes instead of a user; an empty handler restores the real box.
using MessageBoxHandler = std::function<int(const std::string& text, UINT type)>;
void SetMessageBoxHandlerForTesting(MessageBoxHandler handler);
// Answers the boxes that have their own caption (MessageBoxA); without it they go to the handler
// above.
using CaptionedMessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, UINT type)>;
void SetCaptionedMessageBoxHandlerForTesting(CaptionedMessageBoxHandler handler);

// Runs work; a framework exception that escapes it ends it and is reported as the framework
// does for a command ("An invalid argument was encountered." and its siblings). True when work
// ran to its end.
bool CallAndReport(const std::function<void()>& work);

}  // namespace afx
