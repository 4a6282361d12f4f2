/*
 * Implements events as a flag guarded by a mutex and a condition variable, and offers them through
 * handles. CreateEventA registers the object, SetEvent and ResetEvent look it up as an event, and
 * WaitForSingleObject calls the virtual Wait of whatever kernel object the handle names. A handle
 * that is not found, or is of the wrong kind for the call, sets ERROR_INVALID_HANDLE.
 */
#include "platform/win/winevent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/win/winbase.h"
#include "platform/win/winhandle.h"

namespace {

class EventObject final : public winhandle::KernelObject {
 public:
  EventObject(bool manualReset, bool signalled)
      : manualReset_(manualReset), signalled_(signalled) {}

  // The flag changes under the mutex, so a waiter cannot miss it between its test and its sleep.
  // Signals are not counted: two calls before any wait still let only one auto-reset waiter
  // through.
  void Set() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    // An auto-reset event lets exactly one waiter through.
    if (manualReset_)
      changed_.notify_all();
    else
      changed_.notify_one();
  }

  void Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
  }

  DWORD Wait(DWORD ms) override {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return signalled_; };
    // INFINITE needs its own branch, as passing it on as a number would time out after about 49.7
    // days.
    if (ms == INFINITE) {
      changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
      return WAIT_TIMEOUT;
    }
    // The flag is consumed under the lock that saw it set, so two waiters cannot both take one
    // signal. With ms at 0, an event already set still returns WAIT_OBJECT_0.
    if (!manualReset_) signalled_ = false;
    return WAIT_OBJECT_0;
  }

 private:
  const bool manualReset_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
};

}  // namespace

HANDLE CreateEventA(void* /*security*/, BOOL manualReset, BOOL initialState, LPCSTR /*name*/) {
  return winhandle::Register(
      std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto object = winhandle::FindAs<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = winhandle::FindAs<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  auto object = winhandle::Find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(ms);
}

BOOL CloseHandle(HANDLE handle) {
  if (!winhandle::Close(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
