#pragma once
// Kernel odds and ends: the millisecond clock, the module file name, the temporary folder, the
// system language, run-time libraries and the thread's last error.

#include <functional>
#include <string>

#include "platform/win/wintypes.h"

struct ModuleObject;
// A loaded library (LoadLibraryA) or, as a null handle, the running program.
using HMODULE = ModuleObject*;
using HINSTANCE = HMODULE;

// ---- last error ---------------------------------------------------------------------------------
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- clock --------------------------------------------------------------------------------------
// Milliseconds since an arbitrary start, as a 32-bit counter that wraps after about 49.7 days.
DWORD timeGetTime();
// Makes timeGetTime return what source returns (tests of wrap-around); an empty function restores
// the real clock.
void SetTimeGetTimeSourceForTesting(std::function<DWORD()> source);

// ---- module file name ---------------------------------------------------------------------------
// The full path of the running program (module null) or of a library from LoadLibraryA. Copies at
// most size - 1 characters and a terminating zero; returns the number copied without the zero, or
// size (ERROR_INSUFFICIENT_BUFFER) when the name was cut; 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// Makes GetModuleFileNameA(nullptr, ...) give path, as if the program lay there (tests of files
// beside the program); an empty path restores the real one.
void SetModuleFileNameForTesting(const std::string& path);

// ---- temporary folder ---------------------------------------------------------------------------
// The user's temporary folder ($TMPDIR when it is an absolute path, else /tmp), ending in '/'.
// Returns the length without the terminating zero; when the buffer is too small it writes nothing
// and returns the size needed including the zero.
DWORD GetTempPathA(DWORD size, LPSTR buffer);

// ---- language -----------------------------------------------------------------------------------
inline constexpr WORD LANG_ID_JAPANESE = 0x0411;
inline constexpr WORD LANG_ID_ENGLISH_US = 0x0409;
// 0x0411 when the language of the locale (LC_ALL, then LC_MESSAGES, then LANG; the first that is
// set and not empty) is "ja", else 0x0409.
WORD GetSystemDefaultLangID();

// ---- run-time libraries -------------------------------------------------------------------------
// "X.dll" (or "X", without an extension) is looked up as "libX.so"; other names as they are. A
// name without a folder is looked up in the program's folder first (where the program really lies;
// SetModuleFileNameForTesting does not move it), then by the system's search (ld.so); never in the
// current folder. A name with a folder ('/' or '\\') is loaded from there, a relative folder taken
// from the program's folder. Null on failure (ERROR_MOD_NOT_FOUND).
HMODULE LoadLibraryA(LPCSTR name);
// Why this thread's last LoadLibraryA failed, naming the file: the loader's own message for a
// file that is there but does not load, else where it was looked for. Empty after a success.
std::string LastLoadLibraryError();
// Null when the library has no such entry point (ERROR_PROC_NOT_FOUND).
void* GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
