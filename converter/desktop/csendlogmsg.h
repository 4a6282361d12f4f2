#pragma once
// Hands log lines to the log viewer: finds its main window by the start of its title, starts
// the viewer from this program's folder when there is none, and sends each line as WM_COPYDATA
// (dwData 0, the text and its NUL, cbData counting the NUL).

#include <string>

#include "converter/desktop/chwndlist.h"

class CSendLogMsg {
 public:
  CSendLogMsg() = default;
  virtual ~CSendLogMsg() = default;

  // True when a window was found and took the line; false also when it did not answer within
  // 2 s. The window found is kept for the next lines while its title still matches.
  bool SendLine(const std::string& text, const std::string& title);
  HWND FindByTitle(const std::string& title) { return m_hwndList.FindByTitle(title); }
  // Starts the program with no arguments and waits up to 10,000 ms until it is ready for input.
  static void LaunchAndWait(const std::string& programPath);

 private:
  enum class Sent { kTaken, kTimedOut, kGone };
  static Sent Send(HWND window, const std::string& text);

  CHWndList m_hwndList;
  HWND m_hwndLast = nullptr;  // the window that took the last line
};
