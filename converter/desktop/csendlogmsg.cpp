#include "converter/desktop/csendlogmsg.h"

#include "common/filefunctions.h"
#include "foundation/pathfunctions.h"
#include "platform/win/winbase.h"
#include "platform/win/winevent.h"
#include "platform/win/winprocess.h"

namespace {
constexpr DWORD kStartTimeoutMs = 10000;
}

bool CSendLogMsg::SendLine(const std::string& text, const std::string& title) {
  HWND window = FindByTitle(title);
  if (window == nullptr) {
    // "Jotter.exe" beside the converter is the program Jotter here.
    LaunchAndWait(GetModuleFolder() + title);
    window = FindByTitle(title);
  }
  if (window == nullptr) return false;
  std::string data = text;  // the NUL is part of the message
  COPYDATASTRUCT cds{0, static_cast<DWORD>(data.size() + 1), data.data()};
  // A viewer that does not take the line in time has not got it: the caller reports the error
  // itself then, as when there is no viewer.
  SetLastError(ERROR_SUCCESS);
  SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  return GetLastError() == ERROR_SUCCESS;
}

void CSendLogMsg::LaunchAndWait(const std::string& programPath) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(programPath.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return;
  WaitForInputIdle(process.hProcess, kStartTimeoutMs);
  CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
}
