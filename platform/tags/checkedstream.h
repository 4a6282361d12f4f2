#pragma once
// The file as TagLib reads and writes it, keeping the first failure of the system. TagLib's own
// file stream drops write errors, and a tag that grows moves all the audio behind it: on a full
// disk that audio is cut while the save still reports success.

#include <sys/types.h>

#include <taglib/tiostream.h>

#include <cstddef>
#include <string>

class CheckedStream : public TagLib::IOStream {
 public:
  explicit CheckedStream(const std::string& path);
  ~CheckedStream() override;
  CheckedStream(const CheckedStream&) = delete;
  CheckedStream& operator=(const CheckedStream&) = delete;

  // Closes the file; the first failure's errno since it was opened, 0 when none.
  int Close();
  // Something was written into the file: a failure may have left it half changed.
  bool Written() const { return written_; }
  bool Failed() const { return error_ != 0; }

  // Reads and writes at an offset, leaving the position alone. A read returns what it got.
  std::size_t ReadAt(off_t at, char* data, std::size_t n);
  void WriteAt(off_t at, const char* data, std::size_t n);
  // Makes the replace bytes at start into size bytes of room, moving what follows through a
  // small buffer; the caller fills the room with WriteAt, so a large tag is never held whole.
  void Reserve(off_t start, off_t replace, off_t size);

  TagLib::FileName name() const override { return name_.c_str(); }
  bool readOnly() const override { return fd_ < 0; }
  bool isOpen() const override { return fd_ >= 0; }
  long tell() const override { return static_cast<long>(pos_); }
  long length() override;
  void seek(long offset, Position p) override;
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector& data) override;
  void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override;
  void removeBlock(unsigned long start, unsigned long length) override;
  void truncate(long length) override;

 private:
  static constexpr off_t kChunk = 1 << 16;

  void Fail(int error);
  void Fail();

  std::string name_;
  int fd_;
  off_t pos_ = 0;
  int error_ = 0;
  bool written_ = false;
};
