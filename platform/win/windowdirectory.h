#pragma once
// Top-level windows that other programs of the same user can find by title and send
// WM_COPYDATA to. Each published window is a local socket plus a title file in a per-user folder
// (mode 0700); EnumWindows lists that folder, SendMessageA connects to the socket and waits for
// the receiver's answer, so a send returns only after the receiver's handler has run.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/wintypes.h"

using ULONG_PTR = std::uintptr_t;

inline constexpr UINT WM_GETTEXT = 0x000D;  // wParam: buffer size, lParam: the buffer
inline constexpr UINT WM_COPYDATA = 0x004A;

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  void* lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Calls proc for every published top-level window, newest first, until it returns FALSE.
// Entries left behind by programs that have ended are removed on the way.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// Copies at most maxCount - 1 bytes of the title and a NUL; returns the bytes copied.
int GetWindowTextA(HWND hWnd, LPSTR text, int maxCount);
// Only WM_COPYDATA crosses to another program; other messages return 0 there. A message that
// could not be delivered returns 0 with the cause in GetLastError (ERROR_TIMEOUT when the
// receiver did not take it or answer in time, ERROR_INVALID_WINDOW_HANDLE when it has gone);
// a delivered one sets ERROR_SUCCESS.
LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// SendMessageA that waits at most timeoutMs (and never longer than SendMessageA would) for the
// receiver to take and answer the message: nonzero with the result in *result when it did, 0
// with the cause in GetLastError when it did not (ERROR_TIMEOUT for a receiver that hangs).
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
LRESULT SendMessageTimeoutA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, std::uintptr_t* result);
BOOL IsWindow(HWND hWnd);
DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* processId);

namespace wavro::win {

// Largest COPYDATASTRUCT payload a receiver accepts.
inline constexpr std::size_t kMaxCopyDataBytes = 1u << 20;

// A top-level window of this program as other programs see it. Messages arrive on the thread
// that created it, through the Qt event loop of that thread.
class TopLevelWindow {
 public:
  using Procedure = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

  // A window with a handle of its own, whose messages go to procedure.
  TopLevelWindow(const std::string& title, Procedure procedure);
  // Publishes handle, a window of this process already in the handle table (a frame): sends
  // inside the process reach that window's own procedure, sends from other programs procedure.
  TopLevelWindow(HWND handle, const std::string& title, Procedure procedure);
  ~TopLevelWindow();
  TopLevelWindow(const TopLevelWindow&) = delete;
  TopLevelWindow& operator=(const TopLevelWindow&) = delete;

  // False when the folder or the socket could not be set up; the window is then invisible.
  bool IsPublished() const;
  HWND Handle() const;
  const std::string& Title() const;
  // Visible to other programs as soon as this returns.
  void SetTitle(const std::string& title);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The per-user folder: $XDG_RUNTIME_DIR/wavro-windows, else /tmp/wavro-windows-UID. Created with
// mode 0700 when missing; empty when it exists but is not a private folder of this user.
std::string WindowDirectory();

// A WM_COPYDATA message as it crosses to another program: u32 length of what follows, u32
// message, u64 wParam, u64 dwData, u32 cbData, the data. The answer is the LRESULT as 8 bytes.
struct CopyDataFrame {
  UINT msg = 0;
  WPARAM wParam = 0;
  ULONG_PTR dwData = 0;
  std::string_view data;  // inside the bytes read
};
enum class FrameRead { kFrame, kIncomplete, kMalformed };
// The frame at the start of bytes, and in consumed its size. A length over the cap, a message
// other than WM_COPYDATA or a cbData that disagrees with the length is malformed.
FrameRead ReadFrame(std::string_view bytes, CopyDataFrame& frame, std::size_t& consumed);
std::string WriteFrame(UINT msg, WPARAM wParam, const COPYDATASTRUCT& cds);

// Marks this process as waiting for input (its message loop runs); see WaitForInputIdle.
void SignalInputIdle();
bool IsProcessInputIdle(pid_t pid);

// Receivers accept peers of this user only; a test names another user to see the refusal.
void SetAcceptedPeerUidForTesting(std::optional<uid_t> uid);

// What a receiver holds at most, so that a flood of connections cannot starve it of descriptors
// or keep it busy: connections beyond the cap push out the quietest one, a frame must arrive
// whole within frameTimeout of its first byte, and a connection that says nothing for
// idleTimeout is closed (a sender whose kept connection was closed just connects again).
struct ReceiverLimits {
  std::size_t maxConnections = 32;
  std::chrono::milliseconds frameTimeout{5000};
  std::chrono::milliseconds idleTimeout{30000};
};
// Applies to receivers made afterwards; nullopt restores the defaults.
void SetReceiverLimitsForTesting(std::optional<ReceiverLimits> limits);

// How long SendMessageA waits for a window of another program to take a message (connecting)
// and to answer it: a stuck receiver costs a sender this long, then the send fails with
// ERROR_TIMEOUT. As long as the wait for a started program's window.
inline constexpr std::chrono::milliseconds kSendTimeout{10000};
void SetSendTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout);

}  // namespace wavro::win
