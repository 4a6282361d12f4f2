#include "platform/tags/mediatags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "platform/ffmpeg/avholders.h"
#include "platform/ffmpeg/avlog.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace {

constexpr int kIoBufferSize = 64 * 1024;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

int ReadFd(void* opaque, uint8_t* buf, int size) {
  const int fd = static_cast<Fd*>(opaque)->fd;
  ssize_t n;
  do {
    n = ::read(fd, buf, static_cast<size_t>(size));
  } while (n < 0 && errno == EINTR);
  if (n == 0) return AVERROR_EOF;
  return n < 0 ? AVERROR(EIO) : static_cast<int>(n);
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<Fd*>(opaque)->fd;
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
  }
  return ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
}

// Nothing a file names (playlists, references) is opened.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

std::string Get(const AVDictionary* a, const AVDictionary* b, const char* key) {
  for (const AVDictionary* d : {a, b}) {
    if (const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0); e && e->value && *e->value)
      return e->value;
  }
  return {};
}

// "3" and a total of "12" make "3/12"; a value that has its total already keeps it.
std::string WithTotal(std::string number, const std::string& total) {
  if (!number.empty() && !total.empty() && number.find('/') == std::string::npos)
    number += "/" + total;
  return number;
}

// A regular local file opened by FFmpeg's demuxers through our own reads; nothing it names is
// followed. The members go in the reverse order of their making.
struct LocalInput {
  Fd file;
  ffmpeg::IoContextPtr io;
  ffmpeg::InputFormatPtr fmt;

  bool Open(const std::string& path) {
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);

    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return false;
    io.reset(avio_alloc_context(buffer, kIoBufferSize, 0, &file, &ReadFd, nullptr, &SeekFd));
    if (!io) {
      av_free(buffer);
      return false;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) return false;
    raw->pb = io.get();
    raw->io_open = &RefuseNestedOpen;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
    fmt.reset(raw);
    return true;
  }
};

}  // namespace

bool MediaTags::Empty() const {
  return title.empty() && artist.empty() && album.empty() && albumArtist.empty() && track.empty() &&
         disc.empty() && date.empty() && genre.empty() && comment.empty() && cover.empty();
}

bool HasAudioStream(const std::string& path) {
  LocalInput in;
  if (!in.Open(path) || avformat_find_stream_info(in.fmt.get(), nullptr) < 0) return false;
  for (unsigned i = 0; i < in.fmt->nb_streams; ++i)
    if (in.fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
  return false;
}

MediaFacts ProbeMedia(const std::string& path) {
  // What FFmpeg says of a damaged file belongs to the log, not to the user's terminal.
  ffmpeg::RouteLog();
  MediaFacts facts;
  LocalInput in;
  if (!in.Open(path) || avformat_find_stream_info(in.fmt.get(), nullptr) < 0) return facts;
  const AVFormatContext* fmt = in.fmt.get();
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* s = fmt->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    facts.audio = true;
    facts.container = fmt->iformat->name;
    facts.codec = avcodec_get_name(s->codecpar->codec_id);
    facts.sampleRate = s->codecpar->sample_rate;
    facts.channels = s->codecpar->ch_layout.nb_channels;
    // A length guessed from the bit rate and the file's size is no declaration.
    if (fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
      if (s->duration > 0 && s->time_base.den > 0)
        facts.declaredSeconds = static_cast<double>(s->duration) * av_q2d(s->time_base);
      else if (fmt->duration > 0)
        facts.declaredSeconds = static_cast<double>(fmt->duration) / AV_TIME_BASE;
    }
    break;
  }
  return facts;
}

MediaTags ReadMediaTags(const std::string& path) {
  MediaTags tags;
  LocalInput in;
  if (!in.Open(path)) return tags;
  const ffmpeg::InputFormatPtr& fmt = in.fmt;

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
  // Ogg keeps its comments on the stream, most containers on the file.
  const AVDictionary* file0 = fmt->metadata;
  tags.title = Get(file0, audio, "title");
  tags.artist = Get(file0, audio, "artist");
  tags.album = Get(file0, audio, "album");
  tags.albumArtist = Get(file0, audio, "album_artist");
  if (tags.albumArtist.empty()) tags.albumArtist = Get(file0, audio, "albumartist");
  tags.track = WithTotal(Get(file0, audio, "track"), Get(file0, audio, "tracktotal").empty()
                                                         ? Get(file0, audio, "totaltracks")
                                                         : Get(file0, audio, "tracktotal"));
  tags.disc = WithTotal(Get(file0, audio, "disc"), Get(file0, audio, "disctotal").empty()
                                                       ? Get(file0, audio, "totaldiscs")
                                                       : Get(file0, audio, "disctotal"));
  tags.date = Get(file0, audio, "date");
  if (tags.date.empty()) tags.date = Get(file0, audio, "year");
  tags.genre = Get(file0, audio, "genre");
  tags.comment = Get(file0, audio, "comment");
  if (tags.comment.empty()) tags.comment = Get(file0, audio, "description");
  if (picture != nullptr) {
    const AVPacket& pkt = picture->attached_pic;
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
