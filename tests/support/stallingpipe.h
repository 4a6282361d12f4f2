#pragma once
// A named pipe in the test's folder fed with the first part of a stream and then nothing more
// while it stays open, so its reader stalls in the middle of the input, as a source on a hung
// drive or share does (a pipe, unlike a file, can). Every opener of the pipe (a duration probe,
// then a decoding graph) reads on where the previous one stopped, which MP3, finding its frames
// by their sync words, survives.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace wavro::test {

class StallingPipe {
 public:
  // Makes the pipe at path and writes the first `limit` bytes of stream into it, one writer for
  // every reader that comes.
  StallingPipe(std::string path, std::vector<std::uint8_t> stream, std::size_t limit);
  ~StallingPipe();
  StallingPipe(const StallingPipe&) = delete;
  StallingPipe& operator=(const StallingPipe&) = delete;

 private:
  void Feed();

  std::string m_path;
  std::vector<std::uint8_t> m_stream;
  std::size_t m_limit;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace wavro::test
