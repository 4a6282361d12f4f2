#pragma once
// A queued window message as the message filters see it, and the keys the programs name.

#include "platform/win/winmessages.h"

struct MSG {
  HWND hwnd = nullptr;  // the window the message is for (the focused control for keys)
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};
using LPMSG = MSG*;

inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;

// Virtual key codes.
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;  // Alt
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F10 = 0x79;

// The code a message filter gets for the keys of a dialog.
inline constexpr int MSGF_DIALOGBOX = 0;
