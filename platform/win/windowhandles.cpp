#include "platform/win/windowhandles.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include "foundation/mbstring.h"
#include "platform/win/winmessages.h"

namespace wavro::win {
namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<HWND, WindowObject*> objects;
};

Table& TheTable() {
  static Table table;
  return table;
}

std::atomic<std::uint32_t> g_serial{0};

}  // namespace

// The process id is widened before the shift so its upper bits survive, and the serial is cut to
// 24 bits so it cannot spill into them. Process 0x1234 with serial 5 gives 0x1234000005; serial
// 0x1000005 would give the same handle.
HWND MakeWindowHandle(pid_t pid, std::uint32_t serial) {
  const auto value = (static_cast<std::uintptr_t>(pid) << 24) | (serial & 0xFFFFFFu);
  return reinterpret_cast<HWND>(value);
}

pid_t HandleProcess(HWND handle) {
  return static_cast<pid_t>(reinterpret_cast<std::uintptr_t>(handle) >> 24);
}

std::uint32_t HandleSerial(HWND handle) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle) & 0xFFFFFFu);
}

HWND RegisterWindow(WindowObject* object) {
  if (object == nullptr) return nullptr;
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  for (;;) {
    // Serial 0 is skipped, so no handle of ours is the bare process id.
    std::uint32_t serial = ++g_serial & 0xFFFFFFu;
    if (serial == 0) serial = ++g_serial & 0xFFFFFFu;
    const HWND handle = MakeWindowHandle(::getpid(), serial);
    // After the 24-bit serial wraps, a number may still belong to a live window; emplace then
    // inserts nothing and the loop tries the next one.
    if (t.objects.emplace(handle, object).second) return handle;
  }
}

bool RebindWindow(HWND handle, WindowObject* object) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  const auto it = t.objects.find(handle);
  if (it == t.objects.end() || object == nullptr) return false;
  it->second = object;
  return true;
}

void UnregisterWindow(HWND handle) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  t.objects.erase(handle);
}

WindowObject* FindWindowObject(HWND handle) {
  if (handle == nullptr) return nullptr;
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  const auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second;
}

// A linear search, since the map is keyed by handle. An object registered twice has two handles,
// and either may be returned.
HWND FindWindowHandle(const WindowObject* object) {
  if (object == nullptr) return nullptr;
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  for (const auto& [handle, o] : t.objects)
    if (o == object) return handle;
  return nullptr;
}

}  // namespace wavro::win

using namespace wavro::win;

UINT RegisterWindowMessageA(LPCSTR name) {
  if (name == nullptr || name[0] == '\0') return 0;
  // Names compare without case.
  const std::string key = AsciiLowerCase(name);
  static std::mutex mutex;
  static std::map<std::string, UINT> numbers;
  std::lock_guard lock(mutex);
  const auto [it, added] = numbers.emplace(key, 0xC000u + static_cast<UINT>(numbers.size()));
  return it->second;
}

BOOL PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowObject* object = FindWindowObject(hWnd);
  QCoreApplication* app = QCoreApplication::instance();
  if (object == nullptr || app == nullptr) return FALSE;
  // Delivered on the thread of the window's Qt object, else the application's; the handle is
  // looked up again then, so a window that has ended meanwhile is not called.
  QObject* context = object->WindowQObject();
  if (context == nullptr) context = app;
  // The queued connection defers the call even when the caller is already on the target thread, so
  // TRUE means queued, not handled. The table's mutex is free while WindowProc runs, so the
  // procedure may register or look up windows itself.
  QMetaObject::invokeMethod(
      context,
      [hWnd, msg, wParam, lParam] {
        if (WindowObject* target = FindWindowObject(hWnd)) target->WindowProc(msg, wParam, lParam);
      },
      Qt::QueuedConnection);
  return TRUE;
}
