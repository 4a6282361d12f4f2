/*
 * Runs one writer thread from constructor to destructor, holding the write end open after the last
 * byte so that readers block instead of seeing an end of file.
 */
#include "tests/support/stallingpipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

namespace wavro::test {

StallingPipe::StallingPipe(std::string path, std::vector<std::uint8_t> stream, std::size_t limit)
    : m_path(std::move(path)), m_stream(std::move(stream)), m_limit(limit) {
  // Writing with no reader raises SIGPIPE, which would kill the test process; ignored, the write
  // just fails and Feed retries.
  signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(0, mkfifo(m_path.c_str(), 0600));
  m_thread = std::thread([this] { Feed(); });
}

StallingPipe::~StallingPipe() {
  m_stop = true;
  m_thread.join();
}

void StallingPipe::Feed() {
  int fd = -1;
  while (fd < 0 && !m_stop) {  // until the first reader opens
    // Non-blocking, since a blocking open would wait for a reader and miss m_stop.
    fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (fd < 0) return;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::size_t done = 0;
  while (!m_stop) {
    const std::size_t chunk = std::min<std::size_t>(4096, m_limit - done);
    const ssize_t n = chunk == 0 ? 0 : write(fd, m_stream.data() + done, chunk);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // between two readers, or done
  }
  close(fd);
}

}  // namespace wavro::test
