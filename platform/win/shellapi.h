#pragma once
// The shell's "open": hands a file or a web address to the desktop's default program for it
// (xdg-open). The target goes to that program as one argument; no command line is ever built
// from it.

#include <functional>
#include <string>

#include "platform/win/winbase.h"

// Results below or equal to 32 are failures.
inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_OOM = 8;
inline constexpr int SE_ERR_NOASSOC = 31;

// operation: "open" or null (the default verb, also "open"); other verbs and parameters are not
// supported (SE_ERR_NOASSOC). A relative file is taken from directory, or from the current folder
// when directory is null. The window and the show command are the desktop's to decide. Returns
// when the opener has handed the target over: a value above 32 on success, else an SE_ERR_ value
// (SE_ERR_FNF when the opener found no such file). Any thread may call it.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int showCmd);

namespace wavro::win {

// What a test sees instead of a started program; the handler's result is the call's result.
struct ShellExecuteCall {
  std::string operation;
  std::string file;
  std::string parameters;
  std::string directory;
  int showCmd = 0;
};
// The handler runs on the calling thread; an empty handler restores the real opener.
void SetShellExecuteHandlerForTesting(std::function<int(const ShellExecuteCall&)> handler);

}  // namespace wavro::win
