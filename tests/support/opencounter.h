#pragma once
// Counts how often a file is opened, by whatever process, from the counter's making on (the
// kernel's inotify IN_OPEN events on it). The kernel merges an event with the one before it when
// the two are alike and unread, so reads are watched too: opens each followed by a read of the
// file before the next (as every reader of a media file's header does) are all counted.

#include <string>

namespace wavro::test {

class OpenCounter {
 public:
  explicit OpenCounter(const std::string& path);
  ~OpenCounter();
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  // The opens so far; -1 when the file could not be watched.
  int Opens();

 private:
  int fd_ = -1;
  int opens_ = 0;
};

}  // namespace wavro::test
