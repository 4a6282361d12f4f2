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

// The encoding must be named: TagLib takes a std::string as Latin-1 by default, which would garble
// every non-ASCII character.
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

// All fields (unknown ones as TXXX); every text in UTF-8, which ID3v2.4 allows for every frame.
void FillId3v2Text(TagLib::ID3v2::Tag& tag, const MediaTags& t) {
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
}

void PutSyncsafe(std::string& out, std::size_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>(value >> shift & 0x7F);
}

std::size_t Syncsafe(const char* p) {
  std::size_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 7 | (static_cast<unsigned char>(p[i]) & 0x7F);
  return value;
}

// An ID3v2.4 tag in two pieces: TagLib renders the text frames, and the picture frame is built
// around the cover's own bytes, which are written straight from where they are. The tag is never
// held whole: a cover costs its own size once.
struct Id3v2Pieces {
  std::string head;  // the header, the text frames and the picture frame up to its data
  const std::vector<unsigned char>* picture = nullptr;
  std::size_t Size() const { return head.size() + (picture != nullptr ? picture->size() : 0); }
};

// A tag of more names than this is rendered a share of them at a time: TagLib holds an object of
// every frame of a tag it renders, several hundred bytes each, and a tag may have tens of
// thousands.
constexpr std::size_t kNamesPerRender = 256;

// The names TagLib puts into one frame together: the roles of the involved people and the
// musicians' credits.
bool IsJoinedName(const std::string& name) {
  const TagLib::String key = Text(name).upper();
  return key.startsWith("PERFORMER:") ||
         TagLib::ID3v2::TextIdentificationFrame::involvedPeopleMap().contains(key);
}

// Names as TagLib's property maps compare them: with ASCII letters in upper case.
int CompareNames(const std::string& a, const std::string& b) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(upper(a[i]));
    const auto y = static_cast<unsigned char>(upper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Hands t's fields to take in shares: every value of a name in its name's share, at most
// kNamesPerRender names to a share, the joined names all in the first. A tag of fewer names is
// one share, t itself.
template <class Take>
void ForEachShare(const MediaTags& t, Take&& take) {
  const auto& fields = t.fields;
  std::vector<std::uint32_t> order(fields.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return CompareNames(fields[a].first, fields[b].first) < 0;
  });
  std::size_t names = 0;
  for (std::size_t i = 0; i < order.size(); ++i)
    names += i == 0 || CompareNames(fields[order[i]].first, fields[order[i - 1]].first) != 0;
  if (names <= kNamesPerRender) {
    take(t);
    return;
  }
  // The joined names first, then the others in order.
  const auto others = std::stable_partition(
      order.begin(), order.end(), [&](std::uint32_t i) { return IsJoinedName(fields[i].first); });
  const auto firstOther = static_cast<std::size_t>(others - order.begin());
  MediaTags share;
  std::size_t inShare = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& field = fields[order[i]];
    const bool newName = i == 0 || CompareNames(field.first, fields[order[i - 1]].first) != 0;
    // A share ends behind the joined names, and at its limit of names among the others.
    if (newName && !share.fields.empty() &&
        (i == firstOther || (i > firstOther && inShare == kNamesPerRender))) {
      take(share);
      share.fields.clear();
      inShare = 0;
    }
    inShare += newName;
    share.fields.push_back(field);
  }
  if (!share.fields.empty()) take(share);
}

Id3v2Pieces RenderId3v2(const MediaTags& t) {
  Id3v2Pieces pieces;
  // The frames go straight behind the header, whose size is set when they are all there.
  std::string& head = pieces.head;
  head.assign("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
  ForEachShare(t, [&head](const MediaTags& share) {
    TagLib::ID3v2::Tag tag;
    FillId3v2Text(tag, share);
    const TagLib::ByteVector rendered = tag.render(TagLib::ID3v2::v4);
    // The frames stop where the padding starts.
    for (std::size_t at = 10; at + 10 <= rendered.size() && rendered[at] != '\0';) {
      const std::size_t size = 10 + Syncsafe(rendered.data() + at + 4);
      if (at + size > rendered.size()) break;
      head.append(rendered.data() + at, size);
      at += size;
    }
  });
  if (!t.cover.empty()) {
    // UTF-8, the MIME type, the front cover, an empty description.
    std::string body = "\x03" + t.coverMime + '\0' + "\x03" + '\0';
    head += "APIC";
    PutSyncsafe(head, body.size() + t.cover.size());
    head.append(2, '\0');
    head += body;
    pieces.picture = &t.cover;
  }
  std::string size;
  PutSyncsafe(size, head.size() - 10 + (pieces.picture ? pieces.picture->size() : 0));
  head.replace(6, 4, size);
  return pieces;
}

void WritePieces(CheckedStream& s, off_t at, const Id3v2Pieces& pieces) {
  s.WriteAt(at, pieces.head.data(), pieces.head.size());
  if (pieces.picture != nullptr)
    s.WriteAt(at + static_cast<off_t>(pieces.head.size()),
              reinterpret_cast<const char*>(pieces.picture->data()), pieces.picture->size());
}

TagWriteResult Finished(CheckedStream& stream, TagWriteResult result) {
  if (const int error = stream.Close(); error != 0) {
    result.reason = std::strerror(error);
    result.damaged = stream.Written();
  }
  return result;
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

unsigned Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | u[1] << 8;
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

// The tag at the start of the file replaces any there was; TagLib only checks that the file is
// MPEG audio it can read.
TagWriteResult WriteId3v2File(const std::string& path, const MediaTags& t) {
  CheckedStream stream(path);
  TagWriteResult result;
  if (!stream.isOpen()) {
    result.reason = std::strerror(stream.Close());
    return result;
  }
  if (!TagLib::MPEG::File(&stream, TagLib::ID3v2::FrameFactory::instance(), false).isValid()) {
    result.reason = "not an MP3 file TagLib can read";
    return result;
  }
  off_t old = 0;
  char header[10];
  if (stream.ReadAt(0, header, 10) == 10 && std::memcmp(header, "ID3", 3) == 0)
    old = static_cast<off_t>(10 + Syncsafe(header + 6) + ((header[5] & 0x10) != 0 ? 10 : 0));
  const Id3v2Pieces pieces = RenderId3v2(t);
  stream.Reserve(0, std::min<off_t>(old, stream.length()), static_cast<off_t>(pieces.Size()));
  if (!stream.Failed()) WritePieces(stream, 0, pieces);
  return Finished(stream, result);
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

// Whether the file's samples are PCM (integer or float, plain or extensible), whose length every
// reader takes from the data chunk's size.
bool HoldsPcm(CheckedStream& s, const std::vector<RiffChunk>& chunks) {
  const auto fmt =
      std::find_if(chunks.begin(), chunks.end(), [](const RiffChunk& c) { return c.id == "fmt "; });
  char f[26];
  if (fmt == chunks.end() || fmt->bytes < 8 + 16 || s.ReadAt(fmt->at + 8, f, 2) != 2) return false;
  unsigned tag = Le16(f);
  if (tag == 0xFFFE) {
    if (fmt->bytes < 8 + 26 || s.ReadAt(fmt->at + 8, f, 26) != 26) return false;
    tag = Le16(f + 24);  // the sub-format's first two bytes
  }
  return tag == 1 || tag == 3;
}

// Where the tag chunks go. A reader that takes a compressed WAV's length from its bit rate counts
// every byte from the data chunk on as audio: a cover behind the audio would add seconds to the
// track, so there they go in front of it, which moves the audio up. A PCM file's length is its
// data chunk's: there they go behind the last chunk, and the audio is not written again.
off_t TagPlace(CheckedStream& s, const std::vector<RiffChunk>& chunks, off_t& replace) {
  const auto data =
      std::find_if(chunks.begin(), chunks.end(), [](const RiffChunk& c) { return c.id == "data"; });
  replace = 0;
  const RiffChunk& last = chunks.back();
  const off_t end = last.at + last.bytes;
  // Only where every chunk lies whole inside the file; a chunk of an odd size may lack its pad
  // byte at the end, but a byte missing from an even one is audio that is not there.
  char size[4];
  const bool padMissing =
      end == s.length() + 1 && s.ReadAt(last.at + 4, size, 4) == 4 && (Le32(size) & 1) != 0;
  if (!HoldsPcm(s, chunks) || (end > s.length() && !padMissing)) return data->at;
  replace = s.length() - std::min<off_t>(end, s.length());  // bytes behind the chunks go
  return end;
}

TagWriteResult WriteRiffFile(const std::string& path, const MediaTags& t) {
  // The INFO list, which every WAV reader knows, has a few fields and no picture: all of them
  // go into an "ID3 " chunk as well.
  std::string info = RenderInfoList(t);
  const Id3v2Pieces id3 = RenderId3v2(t);
  info += "ID3 ";
  PutLe(info, id3.Size(), 4);
  const off_t room = static_cast<off_t>(info.size() + id3.Size() + (id3.Size() & 1));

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
    off_t replace = 0;
    const off_t at = TagPlace(stream, found, replace);
    // A data chunk of an odd size is followed by its pad byte, which may be missing at the end.
    if (at > stream.length()) stream.WriteAt(stream.length(), "", 1);
    stream.Reserve(at, replace, room);
    stream.WriteAt(at, info.data(), info.size());
    WritePieces(stream, at + static_cast<off_t>(info.size()), id3);
    if (id3.Size() & 1) stream.WriteAt(at + room - 1, "", 1);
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

// The size of the WM/Picture value for the cover: type, size, MIME type and an empty description
// in UTF-16 with their NULs, the picture.
std::size_t AsfPictureValueSize(const MediaTags& t) {
  return 1 + 4 + (t.coverMime.size() + 1) * 2 + 2 + t.cover.size();
}

std::uint64_t ReadLe(CheckedStream& s, off_t at, int bytes) {
  char b[8] = {};
  s.ReadAt(at, b, static_cast<std::size_t>(bytes));
  return Le64(b);
}

void AddLe(CheckedStream& s, off_t at, int bytes, std::uint64_t add) {
  std::string v;
  PutLe(v, ReadLe(s, at, bytes) + add, bytes);
  s.WriteAt(at, v.data(), v.size());
}

// Where the object with this GUID starts among the objects from `from` to `end`; -1 when none.
off_t FindAsfObject(CheckedStream& s, off_t from, off_t end, const unsigned char (&guid)[16],
                    std::uint64_t& size) {
  for (off_t at = from; at + 24 <= end;) {
    char head[24];
    if (s.ReadAt(at, head, 24) != 24) return -1;
    size = Le64(head + 16);
    if (std::memcmp(head, guid, 16) == 0) return at;
    if (size < 24) return -1;
    at += static_cast<off_t>(size);
  }
  return -1;
}

// A cover over 64 KB has no room in the extended content description, whose sizes have 16 bits:
// it goes last into the metadata library in the header extension, whose sizes have 32 bits,
// written straight from the cover's bytes (TagLib would hold several copies of it). Last, since
// FFmpeg stops reading the library at a value over 64 KB. False when the header has no library.
bool AppendAsfLargePicture(CheckedStream& s, const MediaTags& t) {
  static const unsigned char kHeaderExtension[16] = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9,
                                                     0xCF, 0x11, 0x8E, 0xE3, 0x00, 0xC0,
                                                     0x0C, 0x20, 0x53, 0x65};
  static const unsigned char kMetadataLibrary[16] = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94,
                                                     0xD1, 0x49, 0xA1, 0x41, 0x1D, 0x13,
                                                     0x4E, 0x45, 0x70, 0x54};
  const auto header = static_cast<off_t>(ReadLe(s, 16, 8));
  std::uint64_t extSize = 0, libSize = 0;
  const off_t ext = FindAsfObject(s, 30, header, kHeaderExtension, extSize);
  if (ext < 0) return false;
  const off_t data = ext + 46;
  const off_t lib = FindAsfObject(s, data, data + static_cast<off_t>(ReadLe(s, ext + 42, 4)),
                                  kMetadataLibrary, libSize);
  if (lib < 0) return false;

  const auto utf16 = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out + std::string(2, '\0');
  };
  const std::string name = utf16("WM/Picture");
  std::string record;
  PutLe(record, 0, 2);            // language list index
  PutLe(record, 0, 2);            // stream number: the file
  PutLe(record, name.size(), 2);  // name length
  PutLe(record, 1, 2);            // a byte array
  PutLe(record, AsfPictureValueSize(t), 4);
  record += name;
  record += '\x03';  // the front cover
  PutLe(record, t.cover.size(), 4);
  record += utf16(t.coverMime);
  record += std::string(2, '\0');  // no description
  const std::size_t added = record.size() + t.cover.size();

  const off_t at = lib + static_cast<off_t>(libSize);
  s.Reserve(at, 0, static_cast<off_t>(added));
  s.WriteAt(at, record.data(), record.size());
  s.WriteAt(at + static_cast<off_t>(record.size()), reinterpret_cast<const char*>(t.cover.data()),
            t.cover.size());
  AddLe(s, lib + 16, 8, added);  // the library's size
  AddLe(s, lib + 24, 2, 1);      // and its count of records
  AddLe(s, ext + 16, 8, added);  // the header extension's size
  AddLe(s, ext + 42, 4, added);  // and the size of its data
  AddLe(s, 16, 8, added);        // the header's size
  return true;
}

TagWriteResult WriteAsfFile(const std::string& path, const MediaTags& t) {
  std::vector<std::string> details;
  const bool large = !t.cover.empty() && AsfPictureValueSize(t) > 65535;
  TagWriteResult r = SaveChecked(
      path, "not an ASF file TagLib can read",
      [](TagLib::IOStream* s) { return std::make_unique<TagLib::ASF::File>(s, false); },
      [&t, &details, large](TagLib::ASF::File& file) {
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
        if (!t.cover.empty() && !large) {
          TagLib::ASF::Picture picture;
          picture.setType(TagLib::ASF::Picture::FrontCover);
          picture.setMimeType(t.coverMime);
          picture.setPicture(Bytes(t.cover));
          tag.setAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
        }
        return file.save();
      },
      [&t, large, &details](CheckedStream& s) {
        if (large && !AppendAsfLargePicture(s, t))
          details.push_back("the cover was not written: the WMA header has no metadata library");
        MendAsfFileSize(s);
      });
  r.details = std::move(details);
  return r;
}

constexpr unsigned kMaxFlacBlock = (1u << 24) - 1;

void PutBe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// The PICTURE block goes in after STREAMINFO, written straight from the cover's bytes (TagLib
// would hold several copies of it). False when the file does not start as FLAC.
bool InsertFlacPicture(CheckedStream& s, const MediaTags& t, std::size_t body) {
  off_t start = 0;
  char head[10];
  if (s.ReadAt(0, head, 10) == 10 && std::memcmp(head, "ID3", 3) == 0)
    start = static_cast<off_t>(10 + Syncsafe(head + 6) + ((head[5] & 0x10) != 0 ? 10 : 0));
  char first[8];
  if (s.ReadAt(start, first, 8) != 8 || std::memcmp(first, "fLaC", 4) != 0) return false;
  const auto* u = reinterpret_cast<const unsigned char*>(first + 4);
  const bool last = (u[0] & 0x80) != 0;
  const off_t at = start + 8 + (u[1] << 16 | u[2] << 8 | u[3]);

  std::string block;
  block += static_cast<char>((last ? 0x80 : 0) | 6);
  PutBe(block, body, 3);
  PutBe(block, 3, 4);  // the front cover
  PutBe(block, t.coverMime.size(), 4);
  block += t.coverMime;
  PutBe(block, 0, 4);      // no description
  block.append(16, '\0');  // width, height, depth and colours unknown
  PutBe(block, t.cover.size(), 4);
  s.Reserve(at, 0, static_cast<off_t>(block.size() + t.cover.size()));
  s.WriteAt(at, block.data(), block.size());
  s.WriteAt(at + static_cast<off_t>(block.size()), reinterpret_cast<const char*>(t.cover.data()),
            t.cover.size());
  if (last) {
    const char cleared = static_cast<char>(u[0] & 0x7F);
    s.WriteAt(start + 4, &cleared, 1);
  }
  return true;
}

TagWriteResult WriteFlacFile(const std::string& path, const MediaTags& t) {
  std::vector<std::string> details;
  const std::size_t body = 32 + t.coverMime.size() + t.cover.size();
  // A metadata block's size has 24 bits; a larger block would overwrite the audio's frame
  // headers behind it.
  const bool picture = !t.cover.empty() && body <= kMaxFlacBlock;
  if (!t.cover.empty() && !picture)
    details.push_back("the cover (" + std::to_string(t.cover.size()) +
                      " bytes) does not fit a FLAC metadata block: not written");
  TagWriteResult r = SaveChecked(
      path, "not a FLAC file TagLib can read",
      [](TagLib::IOStream* s) {
        return std::make_unique<TagLib::FLAC::File>(s, TagLib::ID3v2::FrameFactory::instance(),
                                                    false);
      },
      [&t](TagLib::FLAC::File& file) {
        file.xiphComment(true)->setProperties(Properties(t));
        file.removePictures();
        return file.save();
      },
      [&t, &details, picture, body](CheckedStream& s) {
        if (picture && !InsertFlacPicture(s, t, body))
          details.push_back("the cover was not written: the file does not start as FLAC");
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

// Where the child atom of this type is among the atoms from `from` to `end`, with 32-bit sizes
// only; -1 when there is none.
off_t FindMp4Atom(CheckedStream& s, off_t from, off_t end, const char* type, off_t& size) {
  for (off_t at = from; at + 8 <= end;) {
    char head[8];
    if (s.ReadAt(at, head, 8) != 8) return -1;
    const auto* u = reinterpret_cast<const unsigned char*>(head);
    size = static_cast<off_t>(u[0]) << 24 | u[1] << 16 | u[2] << 8 | u[3];
    if (size < 8) return -1;  // a 64-bit size or one to the file's end
    if (std::memcmp(head + 4, type, 4) == 0) return at;
    at += size;
  }
  return -1;
}

// The cover goes last into the item list, written straight from its bytes (TagLib would hold
// several copies of it). Only where the movie atom ends the file, as FFmpeg writes it, since no
// chunk offset then changes; false otherwise, and for a file without an item list.
bool AppendMp4Cover(CheckedStream& s, const MediaTags& t) {
  const off_t length = s.length();
  off_t size = 0, at = 0;
  off_t moov = -1, moovSize = 0;
  while (at + 8 <= length) {
    char head[8];
    if (s.ReadAt(at, head, 8) != 8) return false;
    const auto* u = reinterpret_cast<const unsigned char*>(head);
    size = static_cast<off_t>(u[0]) << 24 | u[1] << 16 | u[2] << 8 | u[3];
    if (size < 8) return false;
    if (std::memcmp(head + 4, "moov", 4) == 0) {
      moov = at;
      moovSize = size;
    }
    at += size;
  }
  if (moov < 0 || moov + moovSize != length) return false;
  off_t udtaSize = 0, metaSize = 0, ilstSize = 0;
  const off_t udta = FindMp4Atom(s, moov + 8, moov + moovSize, "udta", udtaSize);
  if (udta < 0) return false;
  const off_t meta = FindMp4Atom(s, udta + 8, udta + udtaSize, "meta", metaSize);
  if (meta < 0) return false;
  const off_t ilst = FindMp4Atom(s, meta + 12, meta + metaSize, "ilst", ilstSize);  // full box
  if (ilst < 0) return false;

  const int kind = t.coverMime == "image/png"   ? 14
                   : t.coverMime == "image/gif" ? 12
                   : t.coverMime == "image/bmp" ? 27
                                                : 13;
  std::string atom;
  PutBe(atom, 24 + t.cover.size(), 4);
  atom += "covr";
  PutBe(atom, 16 + t.cover.size(), 4);
  atom += "data";
  PutBe(atom, static_cast<std::uint64_t>(kind), 4);
  PutBe(atom, 0, 4);  // locale
  const auto added = static_cast<off_t>(atom.size() + t.cover.size());
  if (moovSize + added > 0xFFFFFFFF) return false;
  const off_t end = ilst + ilstSize;
  s.Reserve(end, 0, added);
  s.WriteAt(end, atom.data(), atom.size());
  s.WriteAt(end + static_cast<off_t>(atom.size()), reinterpret_cast<const char*>(t.cover.data()),
            t.cover.size());
  for (const auto& [box, boxSize] :
       {std::pair{moov, moovSize}, {udta, udtaSize}, {meta, metaSize}, {ilst, ilstSize}}) {
    std::string grown;
    PutBe(grown, static_cast<std::uint64_t>(boxSize + added), 4);
    s.WriteAt(box, grown.data(), 4);
  }
  return true;
}

TagWriteResult WriteMp4File(const std::string& path, const MediaTags& t) {
  bool appended = t.cover.empty();
  bool viaTagLib = false;
  TagWriteResult r;
  // Where the cover cannot go in by itself, TagLib writes it in a second pass.
  for (int pass = 0; pass < 2 && (pass == 0 || (!appended && r.reason.empty())); ++pass) {
    viaTagLib = pass == 1;
    r = SaveChecked(
        path, "not an MP4 file TagLib can read",
        [](TagLib::IOStream* s) { return std::make_unique<TagLib::MP4::File>(s, false); },
        [&t, viaTagLib](TagLib::MP4::File& file) {
          TagLib::MP4::Tag* tag = file.tag();
          if (tag == nullptr) return false;
          const TagLib::PropertyMap rest = tag->setProperties(Properties(t));
          // What has no atom of its own goes into a freeform atom under its name, as iTunes does.
          for (const auto& [key, values] : rest)
            tag->setItem("----:com.apple.iTunes:" + key, TagLib::MP4::Item(values));
          tag->removeItem("covr");
          if (viaTagLib) {
            const auto format = t.coverMime == "image/png"   ? TagLib::MP4::CoverArt::PNG
                                : t.coverMime == "image/gif" ? TagLib::MP4::CoverArt::GIF
                                : t.coverMime == "image/bmp" ? TagLib::MP4::CoverArt::BMP
                                                             : TagLib::MP4::CoverArt::JPEG;
            TagLib::MP4::CoverArtList covers;
            covers.append(TagLib::MP4::CoverArt(format, Bytes(t.cover)));
            tag->setItem("covr", TagLib::MP4::Item(covers));
          }
          return file.save();
        },
        [&t, &appended, viaTagLib](CheckedStream& s) {
          if (!viaTagLib && !appended) appended = AppendMp4Cover(s, t);
        });
  }
  return r;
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
