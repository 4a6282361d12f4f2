#pragma once
// The clipboard with the platform's calls: a global memory block handed over as CF_TEXT (bytes
// in the system code page, UTF-8 here, ending in a NUL) becomes the desktop clipboard's text.

#include <cstddef>

#include "platform/win/windowdirectory.h"
#include "platform/win/wintypes.h"

using HGLOBAL = HANDLE;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT CF_TEXT = 1;

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
// Null on success, as on the platform.
HGLOBAL GlobalFree(HGLOBAL block);

// Only one opener at a time; FALSE while it is open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes ownership of the block; the clipboard must be open.
HANDLE SetClipboardData(UINT format, HANDLE data);
// A block the clipboard owns, valid until the clipboard changes; the clipboard must be open.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
