/*
 * Runs a function on a detached thread that owns its CWinThread object and sets its own priority
 * before the function starts.
 */
#include "platform/afxcore/cwinthread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

namespace {

void ApplyPriority(int basePriority, int priority) {
  if (priority == THREAD_PRIORITY_NORMAL) return;
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  // On Linux a thread's nice value is its own; a higher nice value is a lower priority.
  ::setpriority(PRIO_PROCESS, tid, basePriority - priority);
}

}  // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority) {
  if (proc == nullptr) return nullptr;
  errno = 0;
  // Read on the caller's thread, as the base for the new one: with base 0, THREAD_PRIORITY_LOWEST
  // (-2) gives nice value 2.
  const int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  auto thread = std::make_unique<CWinThread>(proc, param);
  CWinThread* raw = thread.get();
  try {
    std::thread([raw, base, priority] {
      // Deletes the object when the thread function ends.
      std::unique_ptr<CWinThread> self(raw);
      ApplyPriority(base, priority);
      self->m_pfnThreadProc(self->m_pThreadParams);
    }).detach();
  } catch (const std::system_error&) {
    // The thread never ran, so the local pointer still owns the object and frees it.
    return nullptr;
  }
  // release does not touch the object, which the new thread may already have deleted.
  return thread.release();
}
