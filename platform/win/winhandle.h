#pragma once
// The table behind HANDLE values: every kernel object of this layer (events, processes) derives
// from KernelObject and is reached through its handle. Operations take a shared reference, so an
// object closed while another thread waits on it stays alive until that wait ends.

#include <memory>

#include "platform/win/wintypes.h"

namespace winhandle {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // WAIT_OBJECT_0 or WAIT_TIMEOUT.
  virtual DWORD Wait(DWORD ms) = 0;
};

HANDLE Register(std::shared_ptr<KernelObject> object);
// Null when the handle is not open.
std::shared_ptr<KernelObject> Find(HANDLE handle);
// False when the handle is not open.
bool Close(HANDLE handle);

template <class T>
std::shared_ptr<T> FindAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(Find(handle));
}

}  // namespace winhandle
