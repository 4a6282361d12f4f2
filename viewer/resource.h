/*
 * Gives menu, dialog and command code its shared ids; a dialog and a string can both be 100
 * because each kind registers separately.
 */
#pragma once
// Numbers of the viewer's resources and commands.

#include "platform/win/wintypes.h"

inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDP_OLE_INIT_FAILED = 100;
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDR_JOTTERTYPE = 129;
inline constexpr UINT ID_MENU_DELETE = 32771;
inline constexpr UINT ID_MENU_RESET = 32773;
inline constexpr UINT ID_MENU_OPEN = 32775;
inline constexpr UINT ID_MENU_SAVEAS = 32777;
