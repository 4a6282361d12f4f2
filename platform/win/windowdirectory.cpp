#include "platform/win/windowdirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "foundation/posixio.h"
#include "platform/win/atomicfile.h"
#include "platform/win/winbase.h"

#include "platform/win/windowhandles.h"

namespace wavro::win {
namespace {

// Frame: u32 payload length, then u32 message, u64 wParam, u64 dwData, u32 cbData, the data.
// The answer is the handler's LRESULT as eight bytes.
constexpr std::size_t kFixedPayload = 4 + 8 + 8 + 4;

std::string KnownDirectory();
void ForgetDirectory();

std::mutex g_mutex;
std::map<HWND, TopLevelWindow::Impl*> g_local;  // published windows of this process, by handle
std::optional<uid_t> g_acceptedUid;
std::optional<ReceiverLimits> g_limits;
std::optional<std::chrono::milliseconds> g_sendTimeout;

using Clock = std::chrono::steady_clock;

HWND MakeHandle(pid_t pid, std::uint32_t serial) {
  return MakeWindowHandle(pid, serial);
}

pid_t HandlePid(HWND h) {
  return HandleProcess(h);
}

std::string EntryName(HWND h) {
  const auto value = reinterpret_cast<std::uintptr_t>(h);
  return std::to_string(value >> 24) + "-" + std::to_string(value & 0xFFFFFFu);
}

std::optional<HWND> ParseEntryName(const std::string& stem) {
  const auto dash = stem.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 >= stem.size()) return std::nullopt;
  char* end = nullptr;
  const unsigned long pid = std::strtoul(stem.c_str(), &end, 10);
  if (end != stem.c_str() + dash) return std::nullopt;
  const unsigned long serial = std::strtoul(stem.c_str() + dash + 1, &end, 10);
  if (*end != '\0' || pid == 0 || pid > 0x7FFFFFFF || serial > 0xFFFFFF) return std::nullopt;
  return MakeHandle(static_cast<pid_t>(pid), static_cast<std::uint32_t>(serial));
}

bool ProcessAlive(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

uid_t AcceptedUid() {
  std::lock_guard lock(g_mutex);
  return g_acceptedUid.value_or(::geteuid());
}

bool PeerIsUser(int fd, uid_t uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == uid;
}

std::string SocketPath(const std::string& dir, HWND h) {
  return dir + "/" + EntryName(h) + ".sock";
}
std::string TitlePath(const std::string& dir, HWND h) {
  return dir + "/" + EntryName(h) + ".title";
}
std::string IdlePath(const std::string& dir, pid_t pid) {
  return dir + "/idle-" + std::to_string(pid);
}

void RemoveEntry(const std::string& dir, HWND h) {
  ::unlink(SocketPath(dir, h).c_str());
  ::unlink(TitlePath(dir, h).c_str());
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd =
      RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); });
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out = ReadToEnd(fd, 65536 + 1);  // a title
  ::close(fd);
  return out ? out : std::string();
}

// Blocking socket calls bounded by one deadline: each call may wait only for the time left.
bool SetWaitLimit(int fd, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  timeval tv{static_cast<time_t>(left.count() / 1000000),
             static_cast<suseconds_t>(left.count() % 1000000)};
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

enum class Io { kDone, kBroken, kTimedOut };

Io SendAll(int fd, const char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    if (!SetWaitLimit(fd, deadline)) return Io::kTimedOut;
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;  // the deadline decides
    if (n <= 0) return Io::kBroken;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return Io::kDone;
}

// Also tells whether any byte came, so that a sender knows the receiver never answered.
Io RecvAll(int fd, char* data, std::size_t size, Clock::time_point deadline, bool& any) {
  while (size > 0) {
    if (!SetWaitLimit(fd, deadline)) return Io::kTimedOut;
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return Io::kBroken;
    any = true;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return Io::kDone;
}

template <typename T>
void PutLE(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
}

template <typename T>
T GetLE(const char* p) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return static_cast<T>(v);
}

// Connections to other programs' windows stay open between sends: a program that sends many
// lines pays for the connection once. A connection is used by one send at a time.
std::mutex g_connectionsMutex;
std::map<std::string, int> g_connections;
constexpr std::size_t kMaxCachedConnections = 16;

// A cached connection the peer has not closed, or -1.
int TakeCachedConnection(const std::string& path) {
  int fd = -1;
  {
    std::lock_guard lock(g_connectionsMutex);
    const auto it = g_connections.find(path);
    if (it == g_connections.end()) return -1;
    fd = it->second;
    g_connections.erase(it);
  }
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  // Nothing may be pending on an idle connection: readable means closed or broken.
  if (::poll(&p, 1, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void KeepConnection(const std::string& path, int fd) {
  std::lock_guard lock(g_connectionsMutex);
  if (g_connections.size() >= kMaxCachedConnections || g_connections.count(path) != 0) {
    ::close(fd);
    return;
  }
  g_connections[path] = fd;
}

// A connected socket whose peer is this user, or -errno (-ETIMEDOUT when the receiver's queue
// stayed full until the deadline).
int Connect(const std::string& path, Clock::time_point deadline) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -ENAMETOOLONG;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  // A full queue makes connect wait, as long as the send time-out allows.
  for (;;) {
    if (!SetWaitLimit(fd, deadline)) {
      ::close(fd);
      return -ETIMEDOUT;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
    const int error = errno;
    if (error == EINTR || error == EAGAIN) continue;
    ::close(fd);
    return -error;
  }
  if (!PeerIsUser(fd, ::geteuid())) {
    ::close(fd);
    return -EPERM;
  }
  return fd;
}

struct EntryInfo {
  HWND handle;
  std::int64_t stamp;
};

std::vector<HWND> ListWindows() {
  std::string dir = KnownDirectory();
  std::vector<EntryInfo> entries;
  if (dir.empty()) return {};
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    ForgetDirectory();
    dir = WindowDirectory();
    if (dir.empty() || (d = ::opendir(dir.c_str())) == nullptr) return {};
  }
  std::vector<pid_t> deadIdle;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind("idle-", 0) == 0) {
      const long pid = std::strtol(name.c_str() + 5, nullptr, 10);
      if (pid > 0 && !ProcessAlive(static_cast<pid_t>(pid)))
        deadIdle.push_back(static_cast<pid_t>(pid));
      continue;
    }
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
    const auto handle = ParseEntryName(name.substr(0, name.size() - 5));
    if (!handle) continue;
    if (!ProcessAlive(HandlePid(*handle))) {
      RemoveEntry(dir, *handle);
      continue;
    }
    struct stat st {};
    // An entry still being set up has no title yet; its title reads empty meanwhile.
    if (::lstat((dir + "/" + name).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    entries.push_back(
        {*handle, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
  }
  ::closedir(d);
  for (pid_t pid : deadIdle) ::unlink(IdlePath(dir, pid).c_str());
  // Newest first, as the most recently created window lies on top.
  std::sort(entries.begin(), entries.end(), [](const EntryInfo& a, const EntryInfo& b) {
    if (a.stamp != b.stamp) return a.stamp > b.stamp;
    return reinterpret_cast<std::uintptr_t>(a.handle) > reinterpret_cast<std::uintptr_t>(b.handle);
  });
  std::vector<HWND> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.handle);
  return out;
}

// Removes the idle mark of this process when it ends normally.
struct IdleMark {
  std::string path;
  ~IdleMark() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};
IdleMark g_idleMark;

}  // namespace

struct TopLevelWindow::Impl : WindowObject {
  std::string dir;
  std::string title;
  Procedure procedure;
  HWND handle = nullptr;
  bool ownHandle = false;  // the handle was made for this window, not given by its owner
  bool published = false;
  int listenFd = -1;
  ReceiverLimits limits;
  std::unique_ptr<QSocketNotifier> listenNotifier;
  std::unique_ptr<QTimer> sweepTimer;
  std::unique_ptr<QTimer> backoffTimer;
  std::chrono::milliseconds backoff{0};

  struct Connection {
    int fd = -1;
    std::string buffer;
    std::unique_ptr<QSocketNotifier> notifier;
    Clock::time_point lastHeard;   // accepted, or the last byte read or answer sent
    Clock::time_point frameStart;  // the first byte of the frame in buffer
    bool spoke = false;            // has sent a byte
    bool busy = false;             // its handler runs
  };
  std::map<int, std::shared_ptr<Connection>> connections;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    return procedure ? procedure(msg, wParam, lParam) : 0;
  }

  // Accepts taken at one wake-up, so that the connections already held get their turn.
  static constexpr int kAcceptBatch = 8;
  static constexpr std::chrono::milliseconds kFirstBackoff{10};
  static constexpr std::chrono::milliseconds kLastBackoff{1000};

  ~Impl() {
    for (auto& [fd, c] : connections) {
      c->notifier.reset();
      ::close(fd);
    }
    listenNotifier.reset();
    if (listenFd >= 0) ::close(listenFd);
  }

  bool Listen(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) return false;
    ::unlink(path.c_str());
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd, 64) != 0) {
      ::close(listenFd);
      listenFd = -1;
      ::unlink(path.c_str());
      return false;
    }
    listenNotifier = std::make_unique<QSocketNotifier>(listenFd, QSocketNotifier::Read);
    QObject::connect(listenNotifier.get(), &QSocketNotifier::activated, listenNotifier.get(),
                     [this] { Accept(); });
    sweepTimer = std::make_unique<QTimer>();
    const auto shortest = std::min(limits.frameTimeout, limits.idleTimeout);
    sweepTimer->setInterval(
        std::clamp(shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000)));
    QObject::connect(sweepTimer.get(), &QTimer::timeout, sweepTimer.get(), [this] { Sweep(); });
    backoffTimer = std::make_unique<QTimer>();
    backoffTimer->setSingleShot(true);
    QObject::connect(backoffTimer.get(), &QTimer::timeout, backoffTimer.get(),
                     [this] { listenNotifier->setEnabled(true); });
    return true;
  }

  void Accept() {
    bool freed = false;
    for (int taken = 0; taken < kAcceptBatch;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors. The connection stays queued and would wake us again at once:
          // free one and try again; when that does not help, wait a little longer each time.
          if (!freed && Evict()) {
            freed = true;
            continue;
          }
          backoff = std::clamp(backoff * 2, kFirstBackoff, kLastBackoff);
          listenNotifier->setEnabled(false);
          backoffTimer->start(backoff);
        }
        return;
      }
      backoff = std::chrono::milliseconds(0);
      freed = false;
      ++taken;
      if (!PeerIsUser(fd, AcceptedUid())) {
        ::close(fd);
        continue;
      }
      if (connections.size() >= limits.maxConnections && !Evict()) {
        ::close(fd);  // every connection runs a handler
        continue;
      }
      auto c = std::make_shared<Connection>();
      c->fd = fd;
      c->lastHeard = Clock::now();
      c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      std::weak_ptr<Connection> weak = c;
      QObject::connect(c->notifier.get(), &QSocketNotifier::activated, c->notifier.get(),
                       [this, weak] {
                         if (auto alive = weak.lock()) Read(alive);
                       });
      connections[fd] = c;
      if (!sweepTimer->isActive()) sweepTimer->start();
      // A sender writes right after connecting: its frame is often here already.
      Read(c);
    }
  }

  // Closes the connection that matters least: one that has never said anything before one
  // that has, the longest quiet first; never one whose handler runs. False when there is none.
  bool Evict() {
    std::shared_ptr<Connection> victim;
    for (const auto& [fd, c] : connections) {
      if (c->busy) continue;
      if (!victim || (!c->spoke && victim->spoke) ||
          (c->spoke == victim->spoke && c->lastHeard < victim->lastHeard))
        victim = c;
    }
    if (!victim) return false;
    Drop(victim);
    return true;
  }

  // Ends frames that stall half-way and connections that have been quiet too long.
  void Sweep() {
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Connection>> expired;
    for (const auto& [fd, c] : connections) {
      if (c->busy) continue;
      if ((!c->buffer.empty() && now - c->frameStart >= limits.frameTimeout) ||
          now - c->lastHeard >= limits.idleTimeout)
        expired.push_back(c);
    }
    for (const auto& c : expired) Drop(c);
    if (connections.empty()) sweepTimer->stop();
  }

  void Drop(const std::shared_ptr<Connection>& c) {
    if (c->notifier) {
      c->notifier->setEnabled(false);
      c->notifier.release()->deleteLater();  // it may be the one calling us
    }
    ::close(c->fd);
    connections.erase(c->fd);
  }

  void Read(const std::shared_ptr<Connection>& c) {
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(c->fd, chunk, sizeof chunk);
      if (n > 0) {
        const auto now = Clock::now();
        if (c->buffer.empty()) c->frameStart = now;
        c->lastHeard = now;
        c->spoke = true;
        c->buffer.append(chunk, static_cast<std::size_t>(n));
        // A short read drained the socket; more data wakes the notifier again.
        if (static_cast<std::size_t>(n) < sizeof chunk ||
            c->buffer.size() > 4 + kFixedPayload + kMaxCopyDataBytes)
          break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // The peer has gone (or the socket broke): what it left unanswered it has given up.
      Drop(c);
      return;
    }
    Handle(c);
  }

  // Runs the handler for each complete frame; a malformed frame ends the connection.
  void Handle(const std::shared_ptr<Connection>& c) {
    while (connections.count(c->fd) != 0) {
      CopyDataFrame frame;
      std::size_t consumed = 0;
      const FrameRead read = ReadFrame(c->buffer, frame, consumed);
      if (read == FrameRead::kIncomplete) return;
      if (read == FrameRead::kMalformed) {
        Drop(c);
        return;
      }
      // A sender waits for every answer, so one that has hung up has given the frame up (its
      // wait timed out while this program was busy or stopped): it counts the line as not
      // delivered and tells the user itself, so the frame is not handled late as well.
      pollfd gone{c->fd, POLLRDHUP, 0};
      if (::poll(&gone, 1, 0) > 0 && (gone.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        Drop(c);
        return;
      }
      const auto wParam = frame.wParam;
      std::string data(frame.data);
      const auto cbData = static_cast<DWORD>(data.size());
      const ULONG_PTR dwData = frame.dwData;
      c->buffer.erase(0, consumed);
      c->frameStart = Clock::now();  // a frame that follows at once starts now
      COPYDATASTRUCT cds{dwData, cbData, cbData > 0 ? data.data() : nullptr};
      // No second frame of this connection while its handler runs (it may open a dialog), and
      // no time-out or flood takes the connection away meanwhile.
      c->notifier->setEnabled(false);
      c->busy = true;
      const LRESULT result = procedure ? procedure(WM_COPYDATA, static_cast<WPARAM>(wParam),
                                                   reinterpret_cast<LPARAM>(&cds))
                                       : 0;
      c->busy = false;
      if (connections.count(c->fd) == 0) return;
      c->notifier->setEnabled(true);
      c->lastHeard = Clock::now();
      std::string reply;
      PutLE(reply, static_cast<std::uint64_t>(result));
      // The sender waits for these eight bytes, so they always fit in the socket's buffer.
      if (::send(c->fd, reply.data(), reply.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(reply.size())) {
        Drop(c);
        return;
      }
    }
  }
};

TopLevelWindow::TopLevelWindow(const std::string& title, Procedure procedure)
    : TopLevelWindow(nullptr, title, std::move(procedure)) {}

TopLevelWindow::TopLevelWindow(HWND handle, const std::string& title, Procedure procedure)
    : impl_(std::make_unique<Impl>()) {
  impl_->title = title;
  impl_->procedure = std::move(procedure);
  impl_->ownHandle = handle == nullptr;
  impl_->handle = handle != nullptr ? handle : RegisterWindow(impl_.get());
  {
    std::lock_guard lock(g_mutex);
    g_local[impl_->handle] = impl_.get();
    impl_->limits = g_limits.value_or(ReceiverLimits{});
  }
  impl_->dir = WindowDirectory();
  if (impl_->dir.empty()) return;
  if (!impl_->Listen(SocketPath(impl_->dir, impl_->handle))) return;
  impl_->published =
      winfile::ReplaceFile(TitlePath(impl_->dir, impl_->handle), impl_->title, 0600, false);
}

TopLevelWindow::~TopLevelWindow() {
  {
    std::lock_guard lock(g_mutex);
    g_local.erase(impl_->handle);
  }
  if (impl_->ownHandle) UnregisterWindow(impl_->handle);
  if (!impl_->dir.empty()) RemoveEntry(impl_->dir, impl_->handle);
}

bool TopLevelWindow::IsPublished() const {
  return impl_->published;
}
HWND TopLevelWindow::Handle() const {
  return impl_->handle;
}
const std::string& TopLevelWindow::Title() const {
  return impl_->title;
}

void TopLevelWindow::SetTitle(const std::string& title) {
  impl_->title = title;
  if (impl_->listenFd >= 0)
    impl_->published =
        winfile::ReplaceFile(TitlePath(impl_->dir, impl_->handle), title, 0600, false);
}

namespace {

std::mutex g_dirMutex;
std::string g_checkedDir;  // the folder as last checked

std::string DirectoryName() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/wavro-windows";
  return "/tmp/wavro-windows-" + std::to_string(::geteuid());
}

// The checked folder without checking again. Once checked it stays ours: its parent is private
// or sticky, so no other user can remove or replace it; if it has gone, uses of it just fail.
std::string KnownDirectory() {
  {
    std::lock_guard lock(g_dirMutex);
    if (!g_checkedDir.empty() && g_checkedDir == DirectoryName()) return g_checkedDir;
  }
  return WindowDirectory();
}

void ForgetDirectory() {
  std::lock_guard lock(g_dirMutex);
  g_checkedDir.clear();
}

}  // namespace

std::string WindowDirectory() {
  const std::string dir = DirectoryName();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // Another user could otherwise plant the folder and read or redirect our messages.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    return {};
  std::lock_guard lock(g_dirMutex);
  g_checkedDir = dir;
  return dir;
}

void SignalInputIdle() {
  const std::string dir = WindowDirectory();
  if (dir.empty()) return;
  const std::string path = IdlePath(dir, ::getpid());
  if (winfile::ReplaceFile(path, {}, 0600, false)) g_idleMark.path = path;
}

bool IsProcessInputIdle(pid_t pid) {
  const std::string dir = WindowDirectory();
  return !dir.empty() && ::access(IdlePath(dir, pid).c_str(), F_OK) == 0;
}

void SetAcceptedPeerUidForTesting(std::optional<uid_t> uid) {
  std::lock_guard lock(g_mutex);
  g_acceptedUid = uid;
}

void SetReceiverLimitsForTesting(std::optional<ReceiverLimits> limits) {
  std::lock_guard lock(g_mutex);
  g_limits = limits;
}

FrameRead ReadFrame(std::string_view bytes, CopyDataFrame& frame, std::size_t& consumed) {
  if (bytes.size() < 4) return FrameRead::kIncomplete;
  const auto length = GetLE<std::uint32_t>(bytes.data());
  if (length < kFixedPayload || length > kFixedPayload + kMaxCopyDataBytes)
    return FrameRead::kMalformed;
  if (bytes.size() < 4 + static_cast<std::size_t>(length)) return FrameRead::kIncomplete;
  const char* p = bytes.data() + 4;
  const auto msg = GetLE<std::uint32_t>(p);
  const auto cbData = GetLE<std::uint32_t>(p + 20);
  if (msg != WM_COPYDATA || cbData != length - kFixedPayload) return FrameRead::kMalformed;
  frame.msg = msg;
  frame.wParam = static_cast<WPARAM>(GetLE<std::uint64_t>(p + 4));
  frame.dwData = static_cast<ULONG_PTR>(GetLE<std::uint64_t>(p + 12));
  frame.data = bytes.substr(4 + kFixedPayload, cbData);
  consumed = 4 + static_cast<std::size_t>(length);
  return FrameRead::kFrame;
}

std::string WriteFrame(UINT msg, WPARAM wParam, const COPYDATASTRUCT& cds) {
  std::string frame;
  frame.reserve(4 + kFixedPayload + cds.cbData);
  PutLE(frame, static_cast<std::uint32_t>(kFixedPayload + cds.cbData));
  PutLE(frame, static_cast<std::uint32_t>(msg));
  PutLE(frame, static_cast<std::uint64_t>(wParam));
  PutLE(frame, static_cast<std::uint64_t>(cds.dwData));
  PutLE(frame, static_cast<std::uint32_t>(cds.cbData));
  if (cds.cbData > 0) frame.append(static_cast<const char*>(cds.lpData), cds.cbData);
  return frame;
}

void SetSendTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout) {
  std::lock_guard lock(g_mutex);
  g_sendTimeout = timeout;
}

}  // namespace wavro::win

using namespace wavro::win;

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (proc == nullptr) return FALSE;
  for (HWND h : ListWindows())
    if (!proc(h, lParam)) break;
  return TRUE;
}

int GetWindowTextA(HWND hWnd, LPSTR text, int maxCount) {
  if (text == nullptr || maxCount <= 0) return 0;
  text[0] = '\0';
  std::string title;
  bool found = false;
  {
    std::lock_guard lock(g_mutex);
    if (auto it = g_local.find(hWnd); it != g_local.end()) {
      title = it->second->title;
      found = true;
    }
  }
  if (!found) {
    // A window of this process that is not published answers for itself.
    if (WindowObject* object = FindWindowObject(hWnd)) {
      return static_cast<int>(object->WindowProc(WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                                 reinterpret_cast<LPARAM>(text)));
    }
    const std::string dir = KnownDirectory();
    if (dir.empty()) return 0;
    auto read = ReadSmallFile(TitlePath(dir, hWnd));
    if (!read) return 0;
    title = std::move(*read);
  }
  const std::size_t n = std::min(title.size(), static_cast<std::size_t>(maxCount - 1));
  std::memcpy(text, title.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

BOOL IsWindow(HWND hWnd) {
  if (FindWindowObject(hWnd) != nullptr) return TRUE;
  const std::string dir = WindowDirectory();
  return !dir.empty() && ProcessAlive(HandlePid(hWnd)) &&
         ::access(SocketPath(dir, hWnd).c_str(), F_OK) == 0;
}

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* processId) {
  const pid_t pid = HandlePid(hWnd);
  if (processId != nullptr) *processId = static_cast<DWORD>(pid);
  return static_cast<DWORD>(pid);
}

namespace {

struct SendResult {
  Io io;
  bool answered;  // a byte of the answer came
  LRESULT result;
};

// One frame over fd and its answer, within the deadline.
SendResult SendFrame(int fd, const std::string& frame, Clock::time_point deadline) {
  SendResult r{SendAll(fd, frame.data(), frame.size(), deadline), false, 0};
  if (r.io != Io::kDone) return r;
  char reply[8];
  r.io = RecvAll(fd, reply, sizeof reply, deadline, r.answered);
  if (r.io == Io::kDone) r.result = static_cast<LRESULT>(GetLE<std::uint64_t>(reply));
  return r;
}

LRESULT Failed(LONG error) {
  SetLastError(static_cast<DWORD>(error));
  return 0;
}

}  // namespace

namespace {

LRESULT SendWithin(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                   std::optional<std::chrono::milliseconds> limit) {
  // Inside the process a send is a call of the window's procedure.
  if (WindowObject* object = FindWindowObject(hWnd)) {
    const LRESULT r = object->WindowProc(msg, wParam, lParam);
    SetLastError(ERROR_SUCCESS);
    return r;
  }
  std::chrono::milliseconds timeout = kSendTimeout;
  {
    std::lock_guard lock(g_mutex);
    timeout = g_sendTimeout.value_or(kSendTimeout);
  }
  if (limit && *limit < timeout) timeout = *limit;
  if (msg != WM_COPYDATA || lParam == 0) return 0;
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (cds->cbData > kMaxCopyDataBytes || (cds->cbData > 0 && cds->lpData == nullptr))
    return Failed(ERROR_INVALID_PARAMETER);

  const std::string dir = KnownDirectory();
  if (dir.empty()) return Failed(ERROR_INVALID_WINDOW_HANDLE);
  const std::string path = SocketPath(dir, hWnd);

  const std::string frame = WriteFrame(msg, wParam, *cds);

  const auto deadline = Clock::now() + timeout;
  // A kept connection may have been closed by the receiver (quiet too long) just as we took it;
  // without a byte of answer the frame was not handled, so it goes once more on a new one.
  if (const int cached = TakeCachedConnection(path); cached >= 0) {
    const SendResult r = SendFrame(cached, frame, deadline);
    if (r.io == Io::kDone) {
      KeepConnection(path, cached);
      SetLastError(ERROR_SUCCESS);
      return r.result;
    }
    ::close(cached);
    if (r.io == Io::kTimedOut) return Failed(ERROR_TIMEOUT);
    if (r.answered) return Failed(ERROR_BROKEN_PIPE);
  }
  const int fd = Connect(path, deadline);
  if (fd == -ECONNREFUSED) RemoveEntry(dir, hWnd);  // its program is gone
  if (fd == -ETIMEDOUT) return Failed(ERROR_TIMEOUT);
  if (fd < 0) return Failed(ERROR_INVALID_WINDOW_HANDLE);
  const SendResult r = SendFrame(fd, frame, deadline);
  if (r.io != Io::kDone) {
    ::close(fd);
    return Failed(r.io == Io::kTimedOut ? ERROR_TIMEOUT : ERROR_BROKEN_PIPE);
  }
  KeepConnection(path, fd);
  SetLastError(ERROR_SUCCESS);
  return r.result;
}

}  // namespace

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendWithin(hWnd, msg, wParam, lParam, std::nullopt);
}

LRESULT SendMessageTimeoutA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT /*flags*/,
                            UINT timeoutMs, std::uintptr_t* result) {
  SetLastError(ERROR_SUCCESS);
  const LRESULT r = SendWithin(hWnd, msg, wParam, lParam, std::chrono::milliseconds(timeoutMs));
  if (GetLastError() != ERROR_SUCCESS) return 0;
  if (result != nullptr) *result = static_cast<std::uintptr_t>(r);
  return 1;
}
