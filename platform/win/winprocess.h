#pragma once
// Starting another program and waiting until it is ready for input. A process handle is a kernel
// object of this layer: WaitForSingleObject on it waits for the program to end, CloseHandle lets
// it run on.

#include "platform/win/wintypes.h"

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// applicationName is run as it is, never parsed; commandLine, when given, is split at blanks into
// the arguments (its first word stands for the program). Only default creation flags, a null
// environment (this program's) and a null current folder (this program's) are supported. The
// program runs in a session of its own, away from this program's terminal.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);

// 0 once the program's message loop runs (it called wavro::win::SignalInputIdle), WAIT_TIMEOUT
// after ms milliseconds, WAIT_FAILED when the handle is not a process or the program ended.
DWORD WaitForInputIdle(HANDLE process, DWORD ms);
