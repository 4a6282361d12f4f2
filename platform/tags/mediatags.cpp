#include "platform/tags/mediatags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "platform/ffmpeg/avholders.h"
#include "platform/ffmpeg/avlog.h"
#include "platform/ffmpeg/openedinput.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

}  // namespace

bool HasAudioStream(const std::string& path) {
  const std::shared_ptr<const ffmpeg::InputFindings> found = ffmpeg::FindingsOf(path);
  if (!found) return false;
  const AVFormatContext* fmt = found->format.get();
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
  return false;
}

MediaFacts ProbeMedia(const std::string& path) {
  // What FFmpeg says of a damaged file belongs to the log, not to the user's terminal.
  ffmpeg::RouteLog();
  MediaFacts facts;
  // The decoding's open, which the conversion makes next: one open, one search of the packets.
  const std::shared_ptr<const ffmpeg::InputFindings> found = ffmpeg::FindingsOf(path);
  if (!found) return facts;
  const AVFormatContext* fmt = found->format.get();
  // Most headers say all of it; only a file whose streams show once its packets are read needed
  // the search through them (and has a length the search may only have guessed).
  const AVStream* s = nullptr;
  int64_t headerDuration = AV_NOPTS_VALUE;
  for (std::size_t i = 0; i < found->header.size() && s == nullptr; ++i) {
    if (found->header[i].named) {
      s = fmt->streams[i];
      headerDuration = found->header[i].duration;
    }
  }
  const bool searched = s == nullptr;
  for (unsigned i = 0; i < fmt->nb_streams && s == nullptr; ++i) {
    const AVStream* t = fmt->streams[i];
    if (t->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && t->codecpar->sample_rate > 0 &&
        t->codecpar->ch_layout.nb_channels > 0)
      s = t;
  }
  if (s == nullptr) return facts;
  facts.audio = true;
  facts.container = fmt->iformat->name;
  facts.codec = avcodec_get_name(s->codecpar->codec_id);
  facts.sampleRate = s->codecpar->sample_rate;
  facts.channels = s->codecpar->ch_layout.nb_channels;
  // What the header declares; a length guessed from the bit rate and the file's size is none.
  if (searched && fmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return facts;
  const int64_t duration = searched ? s->duration : headerDuration;
  if (duration > 0 && duration != AV_NOPTS_VALUE && s->time_base.den > 0)
    facts.declaredSeconds = static_cast<double>(duration) * av_q2d(s->time_base);
  else if (searched && fmt->duration > 0)
    facts.declaredSeconds = static_cast<double>(fmt->duration) / AV_TIME_BASE;
  return facts;
}

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// FFmpeg's names for the fields of every container it reads (lower case), and the common name.
// Names not here are taken in capitals, after what their container adds to them.
constexpr std::pair<std::string_view, std::string_view> kNames[] = {
    {"title", "TITLE"},
    {"artist", "ARTIST"},
    {"author", "ARTIST"},
    {"album", "ALBUM"},
    {"album_artist", "ALBUMARTIST"},
    {"albumartist", "ALBUMARTIST"},
    {"album artist", "ALBUMARTIST"},
    {"track", "TRACKNUMBER"},
    {"disc", "DISCNUMBER"},
    {"partofset", "DISCNUMBER"},
    {"date", "DATE"},
    {"year", "DATE"},
    {"genre", "GENRE"},
    {"comment", "COMMENT"},
    {"description", "COMMENT"},
    {"composer", "COMPOSER"},
    {"writer", "LYRICIST"},
    {"publisher", "LABEL"},
    {"iscompilation", "COMPILATION"},
    {"catalogno", "CATALOGNUMBER"},
    {"beatsperminute", "BPM"},
    {"tmpo", "BPM"},
    {"encoded_by", "ENCODEDBY"},
    {"copyright", "COPYRIGHT"},
    {"lyrics", "LYRICS"},
    {"album_sort", "ALBUMSORT"},
    {"artist_sort", "ARTISTSORT"},
    {"title_sort", "TITLESORT"},
    {"album_artist_sort", "ALBUMARTISTSORT"},
    {"composer_sort", "COMPOSERSORT"},
    {"grouping", "GROUPING"},
    {"language", "LANGUAGE"},
};

// What the container and FFmpeg say about the file rather than the music; an output says its own.
bool IsTechnical(const std::string& lower) {
  static constexpr std::string_view kTechnical[] = {"encoder",
                                                    "encoder_options",
                                                    "major_brand",
                                                    "minor_version",
                                                    "compatible_brands",
                                                    "handler_name",
                                                    "vendor_id",
                                                    "creation_time",
                                                    "duration",
                                                    "itunsmpb",
                                                    "itunnorm",
                                                    "wmfsdkversion",
                                                    "wmfsdkneeded",
                                                    "isvbr",
                                                    "devicetemplate",
                                                    "deviceconformancetemplate",
                                                    "tracktotal",
                                                    "totaltracks",
                                                    "disctotal",
                                                    "totaldiscs",
                                                    "coverart",
                                                    "metadata_block_picture",
                                                    "waveformatextensible_channel_mask",
                                                    "asf_protection_type",
                                                    "encryption",
                                                    "id3v2_priv",
                                                    "wm/mediaprimaryclassid",
                                                    "wm/wmcontentid",
                                                    "wm/wmcollectionid",
                                                    "wm/wmcollectiongroupid",
                                                    "wm/provider",
                                                    "wm/uniquefileidentifier",
                                                    "wm/toolname",
                                                    "wm/toolversion",
                                                    "wm/encodingtime",
                                                    "wm/tool",
                                                    "wm/encodingsettings",
                                                    "encoding_tool"};
  for (std::string_view n : kTechnical)
    if (lower == n) return true;
  return StartsWith(lower, "id3v2_priv.") || StartsWith(lower, "itunes_cddb");
}

// The common name of a field as FFmpeg names it; empty for one that is not carried.
std::string CommonName(const std::string& key, bool id3Source) {
  const std::string lower = Lower(key);
  if (IsTechnical(lower)) return {};
  std::string_view name = lower;
  // ASF's own prefix; MP4's freeform atoms come without theirs.
  if (StartsWith(name, "wm/")) name.remove_prefix(3);
  if (name == "lyrics" || StartsWith(name, "lyrics-")) return "LYRICS";
  // TPE3 comes from FFmpeg's ID3 reader as "performer": ID3 keeps the conductor there.
  if (name == "performer" && id3Source) return "CONDUCTOR";
  for (const auto& [from, to] : kNames)
    if (name == from) return std::string(to);
  // "MusicBrainz Album Id" (ID3, MP4), "MusicBrainz/Album Id" (ASF), "MUSICBRAINZ_ALBUMID".
  if (StartsWith(name, "musicbrainz")) {
    std::string id = "MUSICBRAINZ_";
    for (char c : name.substr(11))
      if (std::isalnum(static_cast<unsigned char>(c))) id += static_cast<char>(std::toupper(c));
    return id;
  }
  // A frame FFmpeg's ID3 reader passes on under its own identifier (TSRC, TBPM, TCMP, TEXT ...).
  // TagLib names the text frame.
  if (id3Source && key.size() == 4 && key[0] == 'T' && key == Upper(key)) {
    TagLib::ID3v2::Tag tag;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(key.data(), 4));
    frame->setText("-");
    tag.addFrame(frame);
    const TagLib::PropertyMap common = tag.properties();
    if (common.size() == 1) return common.begin()->first.to8Bit(true);
  }
  return Upper(name);
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
    if (n == 0 || i + n > text.size() || (n == 2 && c < 0xC2)) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The text in another encoding as UTF-8; false when it is not that encoding throughout.
bool Convert(std::string_view text, const char* from, std::string& out) {
  iconv_t cd = ::iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(text);
  out.assign(in.size() * 4 + 4, '\0');
  char* src = in.data();
  std::size_t left = in.size();
  char* dst = out.data();
  std::size_t room = out.size();
  const bool ok = ::iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) &&
                  ::iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  out.resize(out.size() - room);
  return ok && left == 0;
}

// Tags that older taggers wrote in the system's code page (Windows-1252 in Europe, Shift-JIS in
// Japan) are not UTF-8: such a value is Shift-JIS when it decodes so and holds a Japanese double
// byte, else Windows-1252, where every byte but five unassigned ones is a character.
std::string ToUtf8(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  std::string out;
  const bool doubleByte = std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xEF);
  });
  if (doubleByte && Convert(text, "CP932", out)) return out;
  if (Convert(text, "CP1252", out)) return out;
  Convert(text, "ISO-8859-1", out);
  return out;
}

// The fields of a list, told apart by name, or by name and value, through their places in it: a
// tag may hold thousands of fields, and each is looked for once, not against all the others, and
// not copied for it.
class FieldIndex {
 public:
  FieldIndex(const Fields& fields, bool byValue)
      : m_places(fields.size() * 2 + 16, Hash{fields, byValue}, Same{fields, byValue}) {
    for (std::size_t i = 0; i < fields.size(); ++i) m_places.insert(i);
  }
  // Takes in the list's last field; false when the list held one like it already.
  bool TakeLast(const Fields& fields) { return m_places.insert(fields.size() - 1).second; }

 private:
  struct Hash {
    const Fields& fields;
    bool byValue;
    std::size_t operator()(std::size_t i) const {
      const std::hash<std::string_view> hash;
      return hash(fields[i].first) ^ (byValue ? hash(fields[i].second) * 31 : 0);
    }
  };
  struct Same {
    const Fields& fields;
    bool byValue;
    bool operator()(std::size_t a, std::size_t b) const {
      return fields[a].first == fields[b].first &&
             (!byValue || fields[a].second == fields[b].second);
    }
  };
  std::unordered_set<std::size_t, Hash, Same> m_places;
};

void Collect(const AVDictionary* dict, bool id3Source, Fields& fields, std::string& track,
             std::string& disc) {
  FieldIndex held(fields, true);
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    if (e->value == nullptr || *e->value == '\0') continue;
    const std::string lower = Lower(e->key);
    if (lower == "tracktotal" || lower == "totaltracks") track = e->value;
    if (lower == "disctotal" || lower == "totaldiscs") disc = e->value;
    // Every MP4 or Matroska track names a language, "und" (undetermined) unless one was set.
    if (lower == "language" && std::string_view(e->value) == "und") continue;
    std::string name = CommonName(e->key, id3Source);
    if (name.empty()) continue;
    std::string value = ToUtf8(e->value);
    // A field the container and the stream both hold is carried once.
    fields.emplace_back(std::move(name), std::move(value));
    if (!held.TakeLast(fields)) fields.pop_back();
  }
}

// "3" and a total of "12" make "3/12"; a value that has its total already keeps it.
void AddTotal(MediaTags& tags, const char* name, const std::string& total) {
  std::string number = tags.Get(name);
  if (!number.empty() && !total.empty() && number.find('/') == std::string::npos)
    tags.Set(name, number + "/" + total);
}

}  // namespace

namespace {

bool ReadAt(int fd, off_t at, char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, data + done, n - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done == n;
}

off_t Syncsafe(const char* p) {
  off_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 7 | (static_cast<unsigned char>(p[i]) & 0x7F);
  return v;
}

// A tag's frames go to TagLib this many at a time: it makes an object of every frame of a tag it
// reads, several hundred bytes each, and a tag may hold tens of thousands.
constexpr int kFramesPerRead = 256;

// The fields of some frames of a tag whose header is tagHead (its size left out), added to fields
// by way of known: those whose names it does not hold yet, the first value of each.
void CollectFramesOf(const char* tagHead, const std::string& frames, FieldIndex& known,
                     Fields& fields) {
  std::string tag(tagHead, 6);
  for (int shift = 21; shift >= 0; shift -= 7)
    tag += static_cast<char>(frames.size() >> shift & 0x7F);
  tag += frames;
  TagLib::ByteVectorStream stream(
      TagLib::ByteVector(tag.data(), static_cast<unsigned>(tag.size())));
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  if (!file.hasID3v2Tag()) return;
  for (const auto& [key, values] : file.ID3v2Tag()->properties()) {
    std::string name = key.to8Bit(true);
    // TSSE is the encoder; a comment or lyrics with a description are a program's notes.
    if (name == "ENCODING" || name.find(':') != std::string::npos || IsTechnical(Lower(name)))
      continue;
    for (const TagLib::String& value : values) {
      std::string text = value.to8Bit(true);
      if (text.empty()) continue;
      fields.emplace_back(name, std::move(text));
      if (!known.TakeLast(fields)) fields.pop_back();
    }
  }
}

// The fields of an ID3v2 tag at `chunk` (at most chunkSize bytes) that FFmpeg does not give:
// what a WAV's "ID3 " chunk holds beside an INFO list (FFmpeg then drops the chunk's texts, and
// the list has a few fields only), an MP3's UFID frame (MusicBrainz's recording id). TagLib reads
// the frames, a share of them at a time and without the pictures, so that a cover is not held a
// second time.
void CollectId3Frames(int fd, off_t chunk, off_t chunkSize, Fields& fields) {
  char tagHead[10];
  if (chunk < 0 || chunkSize < 10 || !ReadAt(fd, chunk, tagHead, 10) ||
      std::memcmp(tagHead, "ID3", 3) != 0)
    return;
  const int version = tagHead[3];
  // Whole-tag unsynchronisation, an extended header or version 2.2 frames: not this reader's.
  if ((version != 3 && version != 4) || (tagHead[5] & 0xC0) != 0) return;
  const off_t end = std::min<off_t>(chunk + 10 + Syncsafe(tagHead + 6), chunk + chunkSize);
  FieldIndex known(fields, false);
  std::string frames;
  int held = 0;
  // TagLib makes one date of a version 2.3 tag's year, day and time frames when it reads them
  // together: they go to it with the last share, wherever they stand.
  std::string dateFrames;
  for (off_t at = chunk + 10; at + 10 <= end;) {
    char f[10];
    if (!ReadAt(fd, at, f, 10) || f[0] == '\0') break;
    const off_t size =
        version == 4 ? Syncsafe(f + 4)
                     : (static_cast<off_t>(static_cast<unsigned char>(f[4])) << 24 |
                        static_cast<unsigned char>(f[5]) << 16 |
                        static_cast<unsigned char>(f[6]) << 8 | static_cast<unsigned char>(f[7]));
    if (size < 0 || at + 10 + size > end) break;
    if (std::memcmp(f, "APIC", 4) != 0 && size <= (1 << 20)) {
      std::string frame(static_cast<std::size_t>(10 + size), '\0');
      if (!ReadAt(fd, at, frame.data(), frame.size())) break;
      const bool datePart =
          version == 3 && (std::memcmp(f, "TYER", 4) == 0 || std::memcmp(f, "TDAT", 4) == 0 ||
                           std::memcmp(f, "TIME", 4) == 0);
      if (datePart) {
        dateFrames += frame;
      } else {
        frames += frame;
        if (++held == kFramesPerRead) {
          CollectFramesOf(tagHead, frames, known, fields);
          frames.clear();
          held = 0;
        }
      }
    }
    at += 10 + size;
  }
  frames += dateFrames;
  if (!frames.empty()) CollectFramesOf(tagHead, frames, known, fields);
}

// Where a WAV's "ID3 " chunk is; false when it has none.
bool FindWavId3(int fd, off_t& chunk, off_t& chunkSize) {
  struct stat st {};
  char head[12];
  if (::fstat(fd, &st) != 0 || !ReadAt(fd, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0)
    return false;
  for (off_t at = 12; at + 8 <= st.st_size;) {
    char h[8];
    if (!ReadAt(fd, at, h, 8)) return false;
    const auto* u = reinterpret_cast<const unsigned char*>(h + 4);
    const off_t size = u[0] | u[1] << 8 | u[2] << 16 | static_cast<off_t>(u[3]) << 24;
    if (std::memcmp(h, "ID3 ", 4) == 0 || std::memcmp(h, "id3 ", 4) == 0) {
      chunk = at + 8;
      chunkSize = std::min<off_t>(size, st.st_size - chunk);
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace

std::string MediaTags::Get(const std::string& name) const {
  for (const auto& [key, value] : fields)
    if (key == name) return value;
  return {};
}

void MediaTags::Set(const std::string& name, const std::string& value) {
  auto same = [&](const auto& f) { return f.first == name; };
  auto it = std::find_if(fields.begin(), fields.end(), same);
  if (it != fields.end() && !value.empty()) {
    it->second = value;
    ++it;
  } else if (!value.empty()) {
    fields.emplace_back(name, value);
    it = fields.end();
  }
  fields.erase(std::remove_if(it, fields.end(), same), fields.end());
}

MediaTags ReadMediaTags(const std::string& path) {
  MediaTags tags;
  // What the decoding's open found, when the decoding came first; the conversion's last reader
  // of them, so that the cover is held here only.
  const std::shared_ptr<const ffmpeg::InputFindings> found = ffmpeg::TakeFindingsOf(path);
  if (!found) return tags;
  const AVFormatContext* fmt = found->format.get();

  const AVDictionary* audio = nullptr;
  const AVStream* picture = nullptr;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* s = fmt->streams[i];
    if (audio == nullptr && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audio = s->metadata;
    if ((s->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 && s->attached_pic.size > 0) {
      // The front cover when the file says which picture it is, else the first.
      const AVDictionaryEntry* kind = av_dict_get(s->metadata, "comment", nullptr, 0);
      const bool front = kind && std::string(kind->value) == "Cover (front)";
      if (picture == nullptr || front) picture = s;
    }
  }
  // ID3 names some fields by their frames; FFmpeg reads ID3 in these containers.
  const std::string format = fmt->iformat != nullptr ? fmt->iformat->name : "";
  const bool id3 = format == "mp3" || format == "aiff" || format == "wav" || format == "tta";
  // Ogg keeps its comments on the stream, most containers on the file.
  std::string trackTotal, discTotal;
  Collect(fmt->metadata, id3, tags.fields, trackTotal, discTotal);
  Collect(audio, id3, tags.fields, trackTotal, discTotal);
  off_t chunk = 0, chunkSize = 0;
  if (format == "wav" && FindWavId3(found->fd, chunk, chunkSize))
    CollectId3Frames(found->fd, chunk, chunkSize, tags.fields);
  if (format == "mp3")
    CollectId3Frames(found->fd, 0, std::numeric_limits<off_t>::max() / 2, tags.fields);
  AddTotal(tags, "TRACKNUMBER", trackTotal);
  AddTotal(tags, "DISCNUMBER", discTotal);

  if (picture != nullptr) {
    const AVPacket& pkt = picture->attached_pic;
    if (static_cast<std::size_t>(pkt.size) > kMaxCoverBytes) {
      tags.coverSkipped = "the cover (" + std::to_string(pkt.size / (1 << 20)) +
                          " MB) is larger than 16 MB: not carried over";
      return tags;
    }
    tags.cover.assign(pkt.data, pkt.data + pkt.size);
    const AVCodecID codec = picture->codecpar->codec_id;
    tags.coverMime = codec == AV_CODEC_ID_PNG    ? "image/png"
                     : codec == AV_CODEC_ID_GIF  ? "image/gif"
                     : codec == AV_CODEC_ID_BMP  ? "image/bmp"
                     : codec == AV_CODEC_ID_WEBP ? "image/webp"
                                                 : "image/jpeg";
  }
  return tags;
}
