/*
 * Reads and writes a file through one descriptor at explicit offsets, while pos_ holds the
 * position for TagLib's sequential calls. insert and removeBlock shift the rest of the file in
 * pieces of kChunk bytes. The first failed open, read, write, truncation or close stays in error_,
 * after which WriteAt writes nothing more. Take the final result from Close, since closing can
 * fail too.
 */
#include "platform/tags/checkedstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

CheckedStream::CheckedStream(const std::string& path)
    : name_(path), fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
  if (fd_ < 0) error_ = errno;
}

CheckedStream::~CheckedStream() {
  Close();
}

// A second call just returns the same error. The descriptor is given up even when close fails, as
// its number may already belong to another file.
int CheckedStream::Close() {
  if (fd_ >= 0 && ::close(fd_) != 0) Fail();
  fd_ = -1;
  return error_;
}

long CheckedStream::length() {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<long>(st.st_size);
}

void CheckedStream::seek(long offset, Position p) {
  const off_t base = p == Beginning ? 0 : p == Current ? pos_ : static_cast<off_t>(length());
  // A position before the start becomes 0; one past the end is kept, and readBlock then returns
  // nothing.
  pos_ = std::max<off_t>(0, base + offset);
}

TagLib::ByteVector CheckedStream::readBlock(unsigned long length) {
  // A size read from a damaged header must not allocate more than the file holds.
  length = std::min<unsigned long>(
      length, static_cast<unsigned long>(std::max<off_t>(0, this->length() - pos_)));
  TagLib::ByteVector data(static_cast<unsigned>(length), 0);
  const std::size_t got = ReadAt(pos_, data.data(), length);
  data.resize(static_cast<unsigned>(got));
  pos_ += static_cast<off_t>(got);
  return data;
}

void CheckedStream::writeBlock(const TagLib::ByteVector& data) {
  WriteAt(pos_, data.data(), data.size());
  pos_ += data.size();
}

void CheckedStream::insert(const TagLib::ByteVector& data, unsigned long start,
                           unsigned long replace) {
  Reserve(static_cast<off_t>(start), static_cast<off_t>(replace), static_cast<off_t>(data.size()));
  WriteAt(static_cast<off_t>(start), data.data(), data.size());
  pos_ = static_cast<off_t>(start) + static_cast<off_t>(data.size());
}

void CheckedStream::Reserve(off_t start, off_t replace, off_t size) {
  const off_t from = start + replace;
  if (size > replace) {
    // Move the rest up from its end, so nothing is overwritten before it is read.
    const off_t shift = size - replace;
    std::vector<char> buffer(kChunk);
    // When 10 bytes at 0 grow to 30 in a file of 100000, bytes 34464 to 99999 move up by 20 first,
    // then bytes 10 to 34463.
    for (off_t end = std::max<off_t>(length(), from); end > from && error_ == 0;) {
      const off_t at = std::max<off_t>(from, end - kChunk);
      const auto n = static_cast<std::size_t>(end - at);
      // Fail keeps ReadAt's own errno if there was one; WriteAt then writes nothing from the
      // half-filled buffer.
      if (ReadAt(at, buffer.data(), n) != n) Fail(EIO);
      WriteAt(at + shift, buffer.data(), n);
      end = at;
    }
  } else if (size < replace) {
    removeBlock(static_cast<unsigned long>(start + size),
                static_cast<unsigned long>(replace - size));
  }
}

void CheckedStream::removeBlock(unsigned long start, unsigned long length) {
  const off_t total = this->length();
  const auto to = static_cast<off_t>(start);
  const off_t from = std::min<off_t>(total, to + static_cast<off_t>(length));
  std::vector<char> buffer(kChunk);
  // Moving down runs front to back, so bytes are read before they are overwritten. Removing 30
  // bytes at 10 from a file of 100 moves bytes 40 to 99 to offset 10 and leaves 70.
  for (off_t at = from; at < total && error_ == 0; at += kChunk) {
    const auto n = static_cast<std::size_t>(std::min<off_t>(kChunk, total - at));
    if (ReadAt(at, buffer.data(), n) != n) Fail(EIO);
    WriteAt(to + (at - from), buffer.data(), n);
  }
  truncate(static_cast<long>(total - (from - to)));
}

void CheckedStream::truncate(long length) {
  written_ = true;
  if (fd_ < 0 || ::ftruncate(fd_, length) != 0) Fail();
}

void CheckedStream::Fail(int error) {
  // An error number of 0 becomes EIO, or Failed would miss the failure.
  if (error_ == 0) error_ = error != 0 ? error : EIO;
}

void CheckedStream::Fail() {
  Fail(errno);
}

std::size_t CheckedStream::ReadAt(off_t at, char* data, std::size_t n) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < n) {
    const ssize_t r = ::pread(fd_, data + done, n - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) Fail();
    // The end of the file is not recorded as a failure; callers compare the count.
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

void CheckedStream::WriteAt(off_t at, const char* data, std::size_t n) {
  // An empty write must not set written_.
  if (n == 0) return;
  written_ = true;
  std::size_t done = 0;
  while (fd_ >= 0 && done < n && error_ == 0) {
    const ssize_t w = ::pwrite(fd_, data + done, n - done, at + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write of 0 bytes sets no errno and would repeat forever, so it counts as a full disk.
      Fail(w < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  if (fd_ < 0) Fail(EBADF);
}
