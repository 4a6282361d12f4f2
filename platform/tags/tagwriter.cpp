// Tags into finished outputs, with TagLib. Each file type is opened by its own class, so the
// file's name (a temporary one, with any extension) does not decide how it is read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/tags/mediatags.h"

namespace {

// The file as TagLib reads and writes it, keeping the first failure of the system. TagLib's own
// file stream drops write errors, and a tag that grows moves all the audio behind it: on a full
// disk that audio is cut while the save still reports success.
class CheckedStream : public TagLib::IOStream {
 public:
  // A failed open does not throw: the errno stays in error_ and fd_ stays negative, so isOpen() is
  // false and SaveChecked gets the reason from Close().
  explicit CheckedStream(const std::string& path)
      : name_(path), fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    if (fd_ < 0) error_ = errno;
  }
  ~CheckedStream() override { Close(); }
  CheckedStream(const CheckedStream&) = delete;
  CheckedStream& operator=(const CheckedStream&) = delete;

  // Closes the file; the first failure's errno since it was opened, 0 when none.
  int Close() {
    // Some file systems report a delayed write error only at close, so its result counts as well.
    // With fd_ then set to -1, a second call, such as the destructor's, closes nothing and returns
    // the same error.
    if (fd_ >= 0 && ::close(fd_) != 0) Fail();
    fd_ = -1;
    return error_;
  }
  // Something was written into the file: a failure may have left it half changed.
  bool Written() const { return written_; }

  TagLib::FileName name() const override { return name_.c_str(); }
  bool readOnly() const override { return fd_ < 0; }
  bool isOpen() const override { return fd_ >= 0; }
  long tell() const override { return static_cast<long>(pos_); }

  long length() override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<long>(st.st_size);
  }

  void seek(long offset, Position p) override {
    // An offset from the end is normally negative: -128 in a file of 1000 bytes gives position
    // 872. A result before the start becomes 0, while one past the end is kept and makes readBlock
    // return no data.
    const off_t base = p == Beginning ? 0 : p == Current ? pos_ : static_cast<off_t>(length());
    pos_ = std::max<off_t>(0, base + offset);
  }

  TagLib::ByteVector readBlock(unsigned long length) override {
    // A size read from a damaged header must not allocate more than the file holds.
    length = std::min<unsigned long>(
        length, static_cast<unsigned long>(std::max<off_t>(0, this->length() - pos_)));
    TagLib::ByteVector data(static_cast<unsigned>(length), 0);
    // The block shrinks to the bytes that arrived and pos_ moves by the same number, so a short
    // read never passes filler zeros on as file contents.
    const std::size_t got = ReadAt(pos_, data.data(), length);
    data.resize(static_cast<unsigned>(got));
    pos_ += static_cast<off_t>(got);
    return data;
  }

  void writeBlock(const TagLib::ByteVector& data) override {
    WriteAt(pos_, data.data(), data.size());
    pos_ += data.size();
  }

  void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override {
    const auto size = static_cast<off_t>(data.size());
    const auto from = static_cast<off_t>(start + replace);
    // Only the difference in size moves the rest of the file. With 10 new bytes replacing 4 at
    // offset 0, everything from offset 4 moves up by 6 to offset 10; with equal sizes nothing
    // moves and the bytes are just overwritten.
    if (size > static_cast<off_t>(replace)) {
      // Move the rest up from its end, so nothing is overwritten before it is read.
      const off_t shift = size - static_cast<off_t>(replace);
      std::vector<char> buffer(kChunk);
      // In a file of 100000 bytes with from at 4, the first pass moves 34464..99999 and the second
      // 4..34463. When the replaced range reaches the end of the file there is nothing to move and
      // the loop does not run.
      for (off_t end = std::max<off_t>(length(), from); end > from && error_ == 0;) {
        const off_t at = std::max<off_t>(from, end - kChunk);
        const auto n = static_cast<std::size_t>(end - at);
        // The range lies within the measured length, so a short read is an error. Once it is
        // recorded, the WriteAt below writes nothing, and the stale part of the buffer stays out
        // of the file.
        if (ReadAt(at, buffer.data(), n) != n) Fail(EIO);
        WriteAt(at + shift, buffer.data(), n);
        end = at;
      }
    } else if (size < static_cast<off_t>(replace)) {
      // The surplus behind the new data goes first: 4 bytes replacing 10 at offset 20 remove 6
      // bytes from offset 24, and then the 4 bytes are written at 20.
      removeBlock(start + data.size(), replace - data.size());
    }
    WriteAt(static_cast<off_t>(start), data.data(), data.size());
    pos_ = static_cast<off_t>(start) + size;
  }

  void removeBlock(unsigned long start, unsigned long length) override {
    const off_t total = this->length();
    const auto to = static_cast<off_t>(start);
    // A block that reaches past the end is cut to the file's length, which leaves nothing to copy
    // and only the truncation to do.
    const off_t from = std::min<off_t>(total, to + static_cast<off_t>(length));
    std::vector<char> buffer(kChunk);
    // The copy runs upwards because the target lies below the source, so each chunk is read before
    // later writes reach it. Removing 30 bytes at 20 from a file of 100 moves 50..99 to 20..69 and
    // truncates to 70.
    for (off_t at = from; at < total && error_ == 0; at += kChunk) {
      const auto n = static_cast<std::size_t>(std::min<off_t>(kChunk, total - at));
      if (ReadAt(at, buffer.data(), n) != n) Fail(EIO);
      WriteAt(to + (at - from), buffer.data(), n);
    }
    truncate(static_cast<long>(total - (from - to)));
  }

  void truncate(long length) override {
    // Set before the call, so that even a failed truncation counts as a possible change.
    written_ = true;
    if (fd_ < 0 || ::ftruncate(fd_, length) != 0) Fail();
  }

 private:
  static constexpr off_t kChunk = 1 << 16;

  // The default argument is evaluated at the call, so it takes the errno of the system call that
  // just failed. Later errors are often consequences of the first and do not replace it; a zero
  // becomes EIO, since 0 in error_ means success.
  void Fail(int error = errno) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
  }

  // Reads at an explicit offset and leaves pos_ alone, so insert and removeBlock can copy without
  // disturbing the caller's position. The end of the file gives a short count and no error:
  // readBlock accepts that, the copying loops turn it into EIO.
  std::size_t ReadAt(off_t at, char* data, std::size_t n) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < n) {
      const ssize_t r = ::pread(fd_, data + done, n - done, at + static_cast<off_t>(done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) Fail();
      if (r <= 0) break;
      done += static_cast<std::size_t>(r);
    }
    return done;
  }

  // After the first recorded error this writes nothing more, which limits the damage while TagLib,
  // unaware of the failure, carries on with its save. An empty write returns before written_ is
  // set, as it cannot change the file.
  void WriteAt(off_t at, const char* data, std::size_t n) {
    if (n == 0) return;
    written_ = true;
    std::size_t done = 0;
    while (fd_ >= 0 && done < n && error_ == 0) {
      const ssize_t w = ::pwrite(fd_, data + done, n - done, at + static_cast<off_t>(done));
      if (w < 0 && errno == EINTR) continue;
      // A write that accepts no bytes would repeat forever, so it is treated as a full disk.
      if (w <= 0) {
        Fail(w < 0 ? errno : ENOSPC);
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    if (fd_ < 0) Fail(EBADF);
  }

  // Held as a copy because name() hands out a pointer into it, which must last as long as the
  // stream.
  std::string name_;
  int fd_;
  // The position TagLib sees; pread and pwrite neither use nor move the descriptor's own offset.
  off_t pos_ = 0;
  int error_ = 0;
  bool written_ = false;
};

// The encoding must be named: TagLib takes a std::string as Latin-1 by default, which would garble
// every non-ASCII character.
TagLib::String Text(const std::string& utf8) {
  return TagLib::String(utf8, TagLib::String::UTF8);
}

// Text frames in UTF-8, which ID3v2.4 allows for every frame.
void SetText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& value) {
  // An empty value means "not given" and keeps the frame the file already has. A given value first
  // removes all frames with this id, so no second title or artist remains beside it.
  if (value.empty()) return;
  tag.removeFrames(id);
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
  frame->setText(Text(value));
  // The tag takes ownership of the frame and deletes it later; it must not be deleted here.
  tag.addFrame(frame);
}

void FillId3v2(TagLib::ID3v2::Tag& tag, const MediaTags& t) {
  SetText(tag, "TIT2", t.title);
  SetText(tag, "TPE1", t.artist);
  SetText(tag, "TALB", t.album);
  SetText(tag, "TPE2", t.albumArtist);
  SetText(tag, "TRCK", t.track);
  SetText(tag, "TPOS", t.disc);
  SetText(tag, "TDRC", t.date);
  SetText(tag, "TCON", t.genre);
  if (!t.comment.empty()) {
    // Removes every comment frame, whatever its language or description, since a player may show
    // any of them.
    tag.removeFrames("COMM");
    auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    comment->setLanguage("eng");
    comment->setText(Text(t.comment));
    tag.addFrame(comment);
  }
  if (!t.cover.empty()) {
    // All embedded pictures go, not just an earlier front cover, so the new one is the only
    // picture left.
    tag.removeFrames("APIC");
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setTextEncoding(TagLib::String::UTF8);
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setMimeType(t.coverMime);
    picture->setPicture(TagLib::ByteVector(reinterpret_cast<const char*>(t.cover.data()),
                                           static_cast<unsigned>(t.cover.size())));
    tag.addFrame(picture);
  }
}

void SetInfo(TagLib::RIFF::Info::Tag& tag, const char* id, const std::string& value) {
  if (!value.empty()) tag.setFieldText(id, Text(value));
}

// Saves through a checked stream: a refusal leaves the file as it was, a failure of the system
// while writing names the system's reason and marks the file as damaged.
template <class File, class Save>
TagWriteResult SaveChecked(const std::string& path, const char* notValid, File&& open,
                           Save&& save) {
  // Declared before the file object, which works through a pointer to it, and outside the inner
  // block. The file object is thus destroyed before Close() collects the final error.
  CheckedStream stream(path);
  TagWriteResult result;
  bool saved = false;
  {
    auto file = open(&stream);
    // Validity is checked before save runs, so a file of the wrong kind is turned away with
    // nothing written to it.
    if (!stream.isOpen() || !file->isValid()) {
      result.reason = stream.isOpen() ? notValid : std::strerror(stream.Close());
      return result;
    }
    saved = save(*file);
  }
  // The stream's error comes before the result of save, which can be true although writes failed.
  // If the disk fills while the audio is being moved, the reason is the text for ENOSPC and
  // damaged is true.
  if (const int error = stream.Close(); error != 0) {
    result.reason = std::strerror(error);
    result.damaged = stream.Written();
  } else if (!saved) {
    result.reason = "the tags could not be saved";
  }
  return result;
}

TagWriteResult WriteId3v2File(const std::string& path, const MediaTags& t) {
  return SaveChecked(
      path, "not an MP3 file TagLib can read",
      [](TagLib::IOStream* s) {
        // The last argument skips the audio properties, which tagging does not need.
        return std::make_unique<TagLib::MPEG::File>(s, TagLib::ID3v2::FrameFactory::instance(),
                                                    false);
      },
      [&t](TagLib::MPEG::File& file) {
        // Passing true creates the tag when the file has none, so the pointer can be dereferenced.
        FillId3v2(*file.ID3v2Tag(true), t);
        // StripOthers removes ID3v1 and APE tags, which could otherwise keep showing old values,
        // and DoNotDuplicate stops TagLib from filling ID3v1 from the new tag. Version 4 is needed
        // for the UTF-8 frames.
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                         TagLib::File::DoNotDuplicate);
      });
}

TagWriteResult WriteRiffFile(const std::string& path, const MediaTags& t) {
  return SaveChecked(
      path, "not a WAVE file TagLib can read",
      [](TagLib::IOStream* s) { return std::make_unique<TagLib::RIFF::WAV::File>(s, false); },
      [&t](TagLib::RIFF::WAV::File& file) {
        TagLib::RIFF::Info::Tag& info = *file.InfoTag();
        SetInfo(info, "INAM", t.title);
        SetInfo(info, "IART", t.artist);
        SetInfo(info, "IPRD", t.album);
        SetInfo(info, "IPRT", t.track);
        SetInfo(info, "ICRD", t.date);
        SetInfo(info, "IGNR", t.genre);
        SetInfo(info, "ICMT", t.comment);
        // The INFO list has no field for a picture: it goes into an "id3 " chunk with the rest.
        if (!t.cover.empty()) FillId3v2(*file.ID3v2Tag(), t);
        // Saving only Info with StripOthers drops an existing "id3 " chunk, so a rewrite without a
        // cover also removes the picture of an earlier one. With a cover both tags are written.
        // The album artist and disc are set only in FillId3v2, so they depend on the cover too.
        const auto which =
            t.cover.empty() ? TagLib::RIFF::WAV::File::Info : TagLib::RIFF::WAV::File::AllTags;
        return file.save(which, TagLib::File::StripOthers, TagLib::ID3v2::v4);
      });
}

void SetAsf(TagLib::ASF::Tag& tag, const char* name, const std::string& value) {
  if (!value.empty()) tag.setAttribute(name, TagLib::ASF::Attribute(Text(value)));
}

TagWriteResult WriteAsfFile(const std::string& path, const MediaTags& t) {
  return SaveChecked(
      path, "not an ASF file TagLib can read",
      [](TagLib::IOStream* s) { return std::make_unique<TagLib::ASF::File>(s, false); },
      [&t](TagLib::ASF::File& file) {
        // Returning false without a system error gives the caller the general "could not be saved"
        // reason.
        if (file.tag() == nullptr) return false;
        TagLib::ASF::Tag& tag = *file.tag();
        // Title, artist and comment have setters of their own in TagLib's ASF tag; the other
        // values are attributes stored by name, and setting one replaces its earlier values.
        if (!t.title.empty()) tag.setTitle(Text(t.title));
        if (!t.artist.empty()) tag.setArtist(Text(t.artist));
        if (!t.comment.empty()) tag.setComment(Text(t.comment));
        SetAsf(tag, "WM/AlbumTitle", t.album);
        SetAsf(tag, "WM/AlbumArtist", t.albumArtist);
        SetAsf(tag, "WM/TrackNumber", t.track);
        SetAsf(tag, "WM/PartOfSet", t.disc);
        SetAsf(tag, "WM/Year", t.date);
        SetAsf(tag, "WM/Genre", t.genre);
        if (!t.cover.empty()) {
          TagLib::ASF::Picture picture;
          picture.setType(TagLib::ASF::Picture::FrontCover);
          picture.setMimeType(t.coverMime);
          picture.setPicture(TagLib::ByteVector(reinterpret_cast<const char*>(t.cover.data()),
                                                static_cast<unsigned>(t.cover.size())));
          tag.setAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
        }
        return file.save();
      });
}

}  // namespace

TagWriteResult WriteMediaTags(const std::string& path, TagContainer container, const MediaTags& t) {
  // With nothing to write the file is not even opened, so a missing or invalid one is not
  // reported.
  if (t.Empty()) return {};
  switch (container) {
    case TagContainer::Id3v2:
      return WriteId3v2File(path, t);
    case TagContainer::RiffWav:
      return WriteRiffFile(path, t);
    case TagContainer::Asf:
      return WriteAsfFile(path, t);
  }
  return {};
}
