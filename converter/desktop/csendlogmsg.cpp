#include "converter/desktop/csendlogmsg.h"

#include "common/filefunctions.h"
#include "foundation/pathfunctions.h"
#include "platform/win/winbase.h"
#include "platform/win/winevent.h"
#include "platform/win/winprocess.h"

namespace {
constexpr DWORD kStartTimeoutMs = 10000;
}

namespace {

// A viewer that does not take a line within this time is taken for hung: its line counts as not
// sent, and the caller tells the user itself.
constexpr UINT kLineTimeoutMs = 2000;

}  // namespace

CSendLogMsg::Sent CSendLogMsg::Send(HWND window, const std::string& text) {
  std::string data = text;  // the NUL is part of the message
  COPYDATASTRUCT cds{0, static_cast<DWORD>(data.size() + 1), data.data()};
  std::uintptr_t result = 0;
  if (SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_BLOCK,
                          kLineTimeoutMs, &result) != 0)
    return Sent::kTaken;
  return GetLastError() == ERROR_TIMEOUT ? Sent::kTimedOut : Sent::kGone;
}

bool CSendLogMsg::SendLine(const std::string& text, const std::string& title) {
  // The window of the previous line, while it keeps its title: a run of lines looks the
  // viewer up once, and again only when it has gone or been renamed.
  if (m_hwndLast != nullptr && m_hwndList.TitleMatches(m_hwndLast, title)) {
    const Sent sent = Send(m_hwndLast, text);
    if (sent == Sent::kTaken) return true;
    if (sent == Sent::kTimedOut) return false;  // hung: neither a second try nor a new viewer
  }
  m_hwndLast = nullptr;
  HWND window = FindByTitle(title);
  if (window == nullptr) {
    // "Jotter.exe" beside the converter is the program Jotter here.
    LaunchAndWait(GetModuleFolder() + title);
    window = FindByTitle(title);
  }
  if (window == nullptr || Send(window, text) != Sent::kTaken) return false;
  m_hwndLast = window;
  return true;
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
