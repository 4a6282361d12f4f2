#include "platform/win/winhandle.h"

#include <mutex>
#include <unordered_map>

namespace winhandle {
namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

HANDLE Register(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  // The object's address is unique while it lives, and it lives at least as long as its entry.
  HANDLE handle = object.get();
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  t.objects.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<KernelObject> Find(HANDLE handle) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second;
}

bool Close(HANDLE handle) {
  std::shared_ptr<KernelObject> last;  // destroyed outside the lock
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(handle);
  if (it == t.objects.end()) return false;
  last = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace winhandle
