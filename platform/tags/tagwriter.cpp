// Tags into finished outputs, with TagLib. Each file type is opened by its own class, so the
// file's name (a temporary one, with any extension) does not decide how it is read.

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/tags/checkedstream.h"
#include "platform/tags/mediatags.h"

namespace {

TagLib::String Text(const std::string& utf8) {
  return TagLib::String(utf8, TagLib::String::UTF8);
}

// Text frames in UTF-8, which ID3v2.4 allows for every frame.
void SetText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& value) {
  if (value.empty()) return;
  tag.removeFrames(id);
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
  frame->setText(Text(value));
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
    tag.removeFrames("COMM");
    auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    comment->setLanguage("eng");
    comment->setText(Text(t.comment));
    tag.addFrame(comment);
  }
  if (!t.cover.empty()) {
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

// Saves through a checked stream: a refusal leaves the file as it was, a failure of the system
// while writing names the system's reason and marks the file as damaged. After a save, finish
// may mend what TagLib left behind in the file.
template <class File, class Save, class Finish>
TagWriteResult SaveChecked(const std::string& path, const char* notValid, File&& open, Save&& save,
                           Finish&& finish) {
  CheckedStream stream(path);
  TagWriteResult result;
  bool saved = false;
  {
    auto file = open(&stream);
    if (!stream.isOpen() || !file->isValid()) {
      result.reason = stream.isOpen() ? notValid : std::strerror(stream.Close());
      return result;
    }
    saved = save(*file);
  }
  if (saved && !stream.Failed()) finish(stream);
  if (const int error = stream.Close(); error != 0) {
    result.reason = std::strerror(error);
    result.damaged = stream.Written();
  } else if (!saved) {
    result.reason = "the tags could not be saved";
  }
  return result;
}

template <class File, class Save>
TagWriteResult SaveChecked(const std::string& path, const char* notValid, File&& open,
                           Save&& save) {
  return SaveChecked(path, notValid, std::forward<File>(open), std::forward<Save>(save),
                     [](CheckedStream&) {});
}

std::uint32_t Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | u[1] << 8 | u[2] << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

std::uint64_t Le64(const char* p) {
  return Le32(p) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

void PutLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

TagWriteResult WriteId3v2File(const std::string& path, const MediaTags& t) {
  return SaveChecked(
      path, "not an MP3 file TagLib can read",
      [](TagLib::IOStream* s) {
        return std::make_unique<TagLib::MPEG::File>(s, TagLib::ID3v2::FrameFactory::instance(),
                                                    false);
      },
      [&t](TagLib::MPEG::File& file) {
        FillId3v2(*file.ID3v2Tag(true), t);
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                         TagLib::File::DoNotDuplicate);
      });
}

// A chunk at the top level of a RIFF WAVE file: where it starts and how many bytes it takes,
// header and pad byte included.
struct RiffChunk {
  std::string id;
  std::string listType;  // the form of a "LIST" chunk
  off_t at = 0;
  off_t bytes = 0;
};

bool ReadRiffChunks(CheckedStream& s, std::vector<RiffChunk>& chunks) {
  chunks.clear();
  char head[12];
  if (s.ReadAt(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  const off_t end = std::min<off_t>(s.length(), 8 + static_cast<off_t>(Le32(head + 4)));
  for (off_t at = 12; at + 8 <= end;) {
    char h[12];
    const std::size_t got = s.ReadAt(at, h, 12);
    if (got < 8) break;
    const off_t size = Le32(h + 4);
    RiffChunk c{std::string(h, 4), got == 12 ? std::string(h + 8, 4) : std::string(), at,
                8 + size + (size & 1)};
    chunks.push_back(c);
    at += c.bytes;
  }
  return std::any_of(chunks.begin(), chunks.end(),
                     [](const RiffChunk& c) { return c.id == "data"; });
}

bool IsTagChunk(const RiffChunk& c) {
  return (c.id == "LIST" && c.listType == "INFO") || c.id == "ID3 " || c.id == "id3 ";
}

void AppendChunk(std::string& out, const char* id, const char* data, std::size_t size) {
  out.append(id, 4);
  PutLe(out, size, 4);
  out.append(data, size);
  if (size & 1) out += '\0';
}

// The INFO list in the system's narrow text (UTF-8), each text ending in NUL.
std::string RenderInfoList(const MediaTags& t) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"INAM", &t.title}, {"IART", &t.artist}, {"IPRD", &t.album},   {"IPRT", &t.track},
      {"ICRD", &t.date},  {"IGNR", &t.genre},  {"ICMT", &t.comment},
  };
  std::string body = "INFO";
  for (const auto& [id, value] : fields)
    if (!value->empty()) AppendChunk(body, id, value->c_str(), value->size() + 1);
  std::string list;
  if (body.size() > 4) AppendChunk(list, "LIST", body.data(), body.size());
  return list;
}

// The tag chunks go in front of the audio. A reader that takes a compressed WAV's length from
// its bit rate counts every byte from the data chunk on as audio: a cover behind the audio would
// add seconds to the track.
TagWriteResult WriteRiffFile(const std::string& path, const MediaTags& t) {
  std::string chunks = RenderInfoList(t);
  // The INFO list has no field for a picture: it goes into an "ID3 " chunk with the rest.
  if (!t.cover.empty()) {
    TagLib::ID3v2::Tag id3;
    FillId3v2(id3, t);
    const TagLib::ByteVector bytes = id3.render(TagLib::ID3v2::v4);
    AppendChunk(chunks, "ID3 ", bytes.data(), bytes.size());
  }

  CheckedStream stream(path);
  TagWriteResult result;
  std::vector<RiffChunk> found;
  if (!stream.isOpen()) {
    result.reason = std::strerror(stream.Close());
    return result;
  }
  if (!ReadRiffChunks(stream, found)) {
    result.reason = "not a WAVE file it can read";
    return result;
  }
  // Older tags go first, from the last, so the offsets before them stay right.
  for (auto c = found.rbegin(); c != found.rend() && !stream.Failed(); ++c) {
    if (IsTagChunk(*c))
      stream.removeBlock(static_cast<unsigned long>(c->at), static_cast<unsigned long>(c->bytes));
  }
  if (!stream.Failed() && ReadRiffChunks(stream, found)) {
    const auto data =
        std::find_if(found.begin(), found.end(), [](const RiffChunk& c) { return c.id == "data"; });
    stream.insert(TagLib::ByteVector(chunks.data(), static_cast<unsigned>(chunks.size())),
                  static_cast<unsigned long>(data->at), 0);
    std::string size;
    PutLe(size, static_cast<std::uint64_t>(stream.length() - 8), 4);
    stream.WriteAt(4, size.data(), 4);
  }
  if (const int error = stream.Close(); error != 0) {
    result.reason = std::strerror(error);
    result.damaged = stream.Written();
  }
  return result;
}

// TagLib rewrites the ASF header but keeps the file size of the file properties object. FFmpeg
// trusts the play time only while that size is within 5 % of the file's, and otherwise takes the
// length from the bit rate over the whole file, cover included.
void MendAsfFileSize(CheckedStream& s) {
  static const unsigned char kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  char head[30];
  if (s.ReadAt(0, head, 30) != 30) return;
  const std::uint32_t count = Le32(head + 24);
  off_t at = 30;
  for (std::uint32_t i = 0; i < count; ++i) {
    char object[48];
    const std::size_t got = s.ReadAt(at, object, sizeof object);
    if (got < 24) return;
    const std::uint64_t size = Le64(object + 16);
    if (std::memcmp(object, kFileProperties, 16) == 0) {
      if (got < sizeof object) return;
      std::string length;
      PutLe(length, static_cast<std::uint64_t>(s.length()), 8);
      s.WriteAt(at + 40, length.data(), 8);
      return;
    }
    if (size < 24) return;
    at += static_cast<off_t>(size);
  }
}

void SetAsf(TagLib::ASF::Tag& tag, const char* name, const std::string& value) {
  if (!value.empty()) tag.setAttribute(name, TagLib::ASF::Attribute(Text(value)));
}

TagWriteResult WriteAsfFile(const std::string& path, const MediaTags& t) {
  return SaveChecked(
      path, "not an ASF file TagLib can read",
      [](TagLib::IOStream* s) { return std::make_unique<TagLib::ASF::File>(s, false); },
      [&t](TagLib::ASF::File& file) {
        if (file.tag() == nullptr) return false;
        TagLib::ASF::Tag& tag = *file.tag();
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
      },
      &MendAsfFileSize);
}

}  // namespace

TagWriteResult WriteMediaTags(const std::string& path, TagContainer container, const MediaTags& t) {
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
