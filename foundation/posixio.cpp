/*
 * Repeats write and read until the whole transfer is done, as either call may move fewer bytes
 * than asked, and retries calls that a signal interrupted.
 */
#include "foundation/posixio.h"

#include <unistd.h>

#include <algorithm>

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = RetryOnInterrupt([&] { return ::write(fd, data.data(), data.size()); });
    if (n <= 0) {
      // A write that returns 0 sets no errno, so the caller would see a stale one.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> ReadToEnd(int fd, std::size_t limit) {
  std::string text;
  char buf[8192];
  while (text.size() < limit) {
    const std::size_t want = std::min(sizeof buf, limit - text.size());
    const ssize_t n = RetryOnInterrupt([&] { return ::read(fd, buf, want); });
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}
