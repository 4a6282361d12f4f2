/*
 * Gives a heap copy of the path to a worker thread, which makes the shell call and then deletes
 * the copy.
 */
#include "converter/desktop/openinshell.h"

#include "platform/afxcore/cwinthread.h"
#include "platform/win/shellapi.h"

namespace {

UINT OpenProc(LPVOID param) {
  // The thread owns its copy of the path.
  auto* path = static_cast<std::string*>(param);
  ShellExecuteA(nullptr, "open", path->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  delete path;
  return 0;
}

}  // namespace

void OpenInShell(const std::string& path) {
  auto* copy = new std::string(path);
  // Without a thread nobody else owns the copy, so it is freed here.
  if (AfxBeginThread(OpenProc, copy, THREAD_PRIORITY_BELOW_NORMAL) == nullptr) delete copy;
}
