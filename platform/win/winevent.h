#pragma once
// Event objects: auto-reset and manual-reset, waited on with a time-out in milliseconds.
// Events live in this process only; a name given to CreateEventA is not shared with other
// processes (nothing here signals across programs).

#include "platform/win/wintypes.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// A manual-reset event stays signalled until ResetEvent; an auto-reset event lets one waiter
// through and turns unsignalled again. Returns a null handle on failure.
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0 when signalled within ms milliseconds (INFINITE waits for ever), WAIT_TIMEOUT when
// not, WAIT_FAILED for a handle that is not open.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
// Closes any handle of this layer. A wait already running on the object finishes normally.
BOOL CloseHandle(HANDLE handle);
