/*
 * Watches one path through inotify from construction on; each Opens call drains the queued events
 * and adds the opens among them to a running total.
 */
#include "tests/support/opencounter.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace wavro::test {

OpenCounter::OpenCounter(const std::string& path) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

OpenCounter::~OpenCounter() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenCounter::Opens() {
  if (fd_ < 0) return -1;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // The descriptor doesn't block, so an empty queue makes read fail, which ends the drain.
    if (n <= 0) return opens_;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((e->mask & IN_OPEN) != 0) ++opens_;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

}  // namespace wavro::test
