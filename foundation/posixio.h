#pragma once
// System calls that a signal may interrupt, and whole reads and writes of a descriptor.

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Repeats call while it fails with EINTR (a signal arrived before it did anything) and returns its
// last result; errno tells the failure.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Writes every byte of data. False on failure, with errno set (ENOSPC when the system took
// nothing).
bool WriteAll(int fd, std::string_view data);

// Reads from the current position to the end; nullopt when a read fails. At most limit bytes are
// taken, and more are not asked for.
std::optional<std::string> ReadToEnd(int fd, std::size_t limit = static_cast<std::size_t>(-1));
