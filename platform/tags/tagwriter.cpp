// Tags into finished outputs, with TagLib. Each file type is opened by its own class, so the
// file's name (a temporary one, with any extension) does not decide how it is read.

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cctype>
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

TagLib::ByteVector Bytes(const std::vector<unsigned char>& data) {
  return TagLib::ByteVector(reinterpret_cast<const char*>(data.data()),
                            static_cast<unsigned>(data.size()));
}

// The one map of the fields: every container's writer takes it and puts each field where that
// container keeps it (TagLib knows the standard names of each); what a container has no name
// for comes back, for the writer to keep under the field's own name.
TagLib::PropertyMap Properties(const MediaTags& t) {
  TagLib::PropertyMap map;
  for (const auto& [name, value] : t.fields) {
    const TagLib::String key = Text(name);
    auto it = map.find(key);
    if (it == map.end())
      map.insert(key, TagLib::StringList(Text(value)));
    else
      it->second.append(Text(value));
  }
  return map;
}

bool IsGain(const TagLib::String& key) {
  return key.startsWith("REPLAYGAIN_") || key.startsWith("R128_");
}

// The front cover as FLAC and Ogg keep it.
TagLib::FLAC::Picture* FlacPicture(const MediaTags& t) {
  auto* picture = new TagLib::FLAC::Picture;
  picture->setType(TagLib::FLAC::Picture::FrontCover);
  picture->setMimeType(t.coverMime);
  picture->setData(Bytes(t.cover));
  return picture;
}

// All fields (unknown ones as TXXX) and the cover; every text in UTF-8, which ID3v2.4 allows
// for every frame.
void FillId3v2(TagLib::ID3v2::Tag& tag, const MediaTags& t) {
  tag.setProperties(Properties(t));
  for (TagLib::ID3v2::Frame* frame : tag.frameList()) {
    if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame))
      text->setTextEncoding(TagLib::String::UTF8);
    else if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame))
      comment->setTextEncoding(TagLib::String::UTF8);
    else if (auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame))
      lyrics->setTextEncoding(TagLib::String::UTF8);
  }
  tag.removeFrames("APIC");
  if (!t.cover.empty()) {
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setTextEncoding(TagLib::String::UTF8);
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setMimeType(t.coverMime);
    picture->setPicture(Bytes(t.cover));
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
  static constexpr std::pair<const char*, const char*> kFields[] = {
      {"INAM", "TITLE"},    {"IART", "ARTIST"},   {"IPRD", "ALBUM"},   {"IPRT", "TRACKNUMBER"},
      {"ICRD", "DATE"},     {"IGNR", "GENRE"},    {"ICMT", "COMMENT"}, {"ICOP", "COPYRIGHT"},
      {"IMUS", "COMPOSER"}, {"IWRI", "LYRICIST"}, {"IPUB", "LABEL"},   {"ISRC", "ISRC"},
  };
  std::string body = "INFO";
  for (const auto& [id, name] : kFields) {
    const std::string value = t.Get(name);
    if (!value.empty()) AppendChunk(body, id, value.c_str(), value.size() + 1);
  }
  std::string list;
  if (body.size() > 4) AppendChunk(list, "LIST", body.data(), body.size());
  return list;
}

// The tag chunks go in front of the audio. A reader that takes a compressed WAV's length from
// its bit rate counts every byte from the data chunk on as audio: a cover behind the audio would
// add seconds to the track.
TagWriteResult WriteRiffFile(const std::string& path, const MediaTags& t) {
  // The INFO list, which every WAV reader knows, has a few fields and no picture: all of them
  // go into an "ID3 " chunk as well.
  std::string chunks = RenderInfoList(t);
  {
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

// The content description's five texts have 16-bit sizes in bytes of UTF-16 with its NUL: a
// longer text would overflow into the sizes of the others.
constexpr unsigned kMaxDescriptionUnits = 32766;

TagLib::String CutToDescription(const TagLib::String& text, const char* field,
                                std::vector<std::string>& details) {
  const TagLib::ByteVector utf16 = text.data(TagLib::String::UTF16LE);
  if (utf16.size() / 2 <= kMaxDescriptionUnits) return text;
  unsigned units = kMaxDescriptionUnits;
  // Not between the two halves of a surrogate pair.
  const auto high = static_cast<unsigned char>(utf16[units * 2 - 1]);
  if (high >= 0xD8 && high <= 0xDB) --units;
  details.push_back(std::string("the ") + field + " was cut to " + std::to_string(units) +
                    " of its " + std::to_string(utf16.size() / 2) +
                    " UTF-16 units: a WMA's content description holds no more");
  return TagLib::String(utf16.mid(0, units * 2), TagLib::String::UTF16LE);
}

// Fields ASF has no WM/ name for keep their own name; the gains under the names players read.
TagLib::String AsfName(const TagLib::String& key) {
  if (key == "COMPILATION") return "WM/IsCompilation";
  if (!IsGain(key)) return key;
  std::string lower = key.to8Bit(true);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text(lower);
}

TagWriteResult WriteAsfFile(const std::string& path, const MediaTags& t) {
  std::vector<std::string> details;
  TagWriteResult r = SaveChecked(
      path, "not an ASF file TagLib can read",
      [](TagLib::IOStream* s) { return std::make_unique<TagLib::ASF::File>(s, false); },
      [&t, &details](TagLib::ASF::File& file) {
        if (file.tag() == nullptr) return false;
        TagLib::ASF::Tag& tag = *file.tag();
        const TagLib::PropertyMap rest = tag.setProperties(Properties(t));
        for (const auto& [key, values] : rest) {
          const TagLib::String name = AsfName(key);
          tag.removeItem(name);
          for (const TagLib::String& value : values)
            tag.addAttribute(name, TagLib::ASF::Attribute(value));
        }
        tag.setTitle(CutToDescription(tag.title(), "title", details));
        tag.setArtist(CutToDescription(tag.artist(), "artist", details));
        tag.setCopyright(CutToDescription(tag.copyright(), "copyright", details));
        tag.setComment(CutToDescription(tag.comment(), "comment", details));
        tag.setRating(CutToDescription(tag.rating(), "rating", details));
        tag.removeItem("WM/Picture");
        if (!t.cover.empty()) {
          // Up to 64 KB in the extended content description, larger in the metadata library.
          TagLib::ASF::Picture picture;
          picture.setType(TagLib::ASF::Picture::FrontCover);
          picture.setMimeType(t.coverMime);
          picture.setPicture(Bytes(t.cover));
          tag.setAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
        }
        return file.save();
      },
      &MendAsfFileSize);
  r.details = std::move(details);
  return r;
}

constexpr unsigned kMaxFlacBlock = (1u << 24) - 1;

TagWriteResult WriteFlacFile(const std::string& path, const MediaTags& t) {
  std::vector<std::string> details;
  TagWriteResult r = SaveChecked(
      path, "not a FLAC file TagLib can read",
      [](TagLib::IOStream* s) {
        return std::make_unique<TagLib::FLAC::File>(s, TagLib::ID3v2::FrameFactory::instance(),
                                                    false);
      },
      [&t, &details](TagLib::FLAC::File& file) {
        file.xiphComment(true)->setProperties(Properties(t));
        file.removePictures();
        if (!t.cover.empty()) {
          std::unique_ptr<TagLib::FLAC::Picture> picture(FlacPicture(t));
          // A metadata block's size has 24 bits; a larger block would overwrite the audio's
          // frame headers behind it.
          if (picture->render().size() <= kMaxFlacBlock)
            file.addPicture(picture.release());
          else
            details.push_back("the cover (" + std::to_string(t.cover.size()) +
                              " bytes) does not fit a FLAC metadata block: not written");
        }
        return file.save();
      });
  r.details = std::move(details);
  return r;
}

// Vorbis comments in an Ogg stream, the cover as METADATA_BLOCK_PICTURE.
template <class OggFile>
TagWriteResult WriteOggFile(const std::string& path, const MediaTags& t, const char* notValid) {
  return SaveChecked(
      path, notValid, [](TagLib::IOStream* s) { return std::make_unique<OggFile>(s, false); },
      [&t](OggFile& file) {
        TagLib::Ogg::XiphComment* comment = file.tag();
        if (comment == nullptr) return false;
        comment->setProperties(Properties(t));
        comment->removeAllPictures();
        if (!t.cover.empty()) comment->addPicture(FlacPicture(t));
        return file.save();
      });
}

TagWriteResult WriteMp4File(const std::string& path, const MediaTags& t) {
  return SaveChecked(
      path, "not an MP4 file TagLib can read",
      [](TagLib::IOStream* s) { return std::make_unique<TagLib::MP4::File>(s, false); },
      [&t](TagLib::MP4::File& file) {
        TagLib::MP4::Tag* tag = file.tag();
        if (tag == nullptr) return false;
        const TagLib::PropertyMap rest = tag->setProperties(Properties(t));
        // What has no atom of its own goes into a freeform atom under its name, as iTunes does.
        for (const auto& [key, values] : rest)
          tag->setItem("----:com.apple.iTunes:" + key, TagLib::MP4::Item(values));
        tag->removeItem("covr");
        if (!t.cover.empty()) {
          const auto format = t.coverMime == "image/png"   ? TagLib::MP4::CoverArt::PNG
                              : t.coverMime == "image/gif" ? TagLib::MP4::CoverArt::GIF
                              : t.coverMime == "image/bmp" ? TagLib::MP4::CoverArt::BMP
                                                           : TagLib::MP4::CoverArt::JPEG;
          TagLib::MP4::CoverArtList covers;
          covers.append(TagLib::MP4::CoverArt(format, Bytes(t.cover)));
          tag->setItem("covr", TagLib::MP4::Item(covers));
        }
        return file.save();
      });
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
    case TagContainer::Flac:
      return WriteFlacFile(path, t);
    case TagContainer::OggVorbis:
      return WriteOggFile<TagLib::Ogg::Vorbis::File>(path, t,
                                                     "not an Ogg Vorbis file TagLib can read");
    case TagContainer::OggOpus:
      return WriteOggFile<TagLib::Ogg::Opus::File>(path, t, "not an Opus file TagLib can read");
    case TagContainer::Mp4:
      return WriteMp4File(path, t);
  }
  return {};
}
