#include "platform/ffmpeg/openedinput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ffmpeg {
namespace {

constexpr int kIoBufferSize = 64 * 1024;
// How often a blocked read looks whether it is to stop.
constexpr int kPollMs = 100;

// Nested files (playlists, references) are not followed.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// Whether the container's header describes every stream whole, as a PCM WAV's does: nothing
// is learnt from reading its samples, so its streams are found from the first packet.
bool HeaderSays(const AVFormatContext& format) {
  if (format.nb_streams == 0) return false;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVCodecParameters& p = *format.streams[i]->codecpar;
    const bool pcm = p.codec_id >= AV_CODEC_ID_FIRST_AUDIO && p.codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    if (p.codec_type != AVMEDIA_TYPE_AUDIO || !pcm || p.sample_rate <= 0 ||
        p.ch_layout.nb_channels <= 0)
      return false;
  }
  return true;
}

// The streams the header names, before the search through the packets.
std::vector<InputFindings::HeaderStream> HeaderStreams(const AVFormatContext& format) {
  std::vector<InputFindings::HeaderStream> header(format.nb_streams);
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream* s = format.streams[i];
    header[i].named = s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                      s->codecpar->sample_rate > 0 && s->codecpar->ch_layout.nb_channels > 0;
    header[i].duration = s->duration;
  }
  return header;
}

// What the open found, copied out of the demuxer's context.
std::shared_ptr<InputFindings> CopyFindings(const AVFormatContext& from,
                                            std::vector<InputFindings::HeaderStream> header) {
  auto found = std::make_shared<InputFindings>();
  found->header = std::move(header);
  found->format.reset(avformat_alloc_context());
  AVFormatContext* to = found->format.get();
  if (to == nullptr) return nullptr;
  to->iformat = from.iformat;
  to->duration = from.duration;
  to->start_time = from.start_time;
  to->bit_rate = from.bit_rate;
  to->duration_estimation_method = from.duration_estimation_method;
  // Several values of one key stay as the demuxer gave them, and the copy does not look each
  // key up again (16,000 ID3 frames would take seconds).
  if (av_dict_copy(&to->metadata, from.metadata, AV_DICT_MULTIKEY) < 0) return nullptr;
  for (unsigned i = 0; i < from.nb_streams; ++i) {
    const AVStream* s = from.streams[i];
    AVStream* t = avformat_new_stream(to, nullptr);
    if (t == nullptr || avcodec_parameters_copy(t->codecpar, s->codecpar) < 0 ||
        av_dict_copy(&t->metadata, s->metadata, AV_DICT_MULTIKEY) < 0)
      return nullptr;
    t->id = s->id;
    t->time_base = s->time_base;
    t->start_time = s->start_time;
    t->duration = s->duration;
    t->nb_frames = s->nb_frames;
    t->disposition = s->disposition;
    t->avg_frame_rate = s->avg_frame_rate;
    // The picture's bytes are shared, not copied.
    if (s->attached_pic.size > 0 && av_packet_ref(&t->attached_pic, &s->attached_pic) < 0)
      return nullptr;
  }
  return found;
}

}  // namespace

InputFindings::~InputFindings() {
  if (fd >= 0) ::close(fd);
}

// The file, read so that a blocked read still notices a stop, and an open that waits too long
// on a pipe or a hung share gives up.
struct OpenedInput::Reader {
  int fd = -1;
  bool regular = false;
  off_t sizeAtOpen = 0;  // of a regular file
  struct stat stamp {};  // the file as it was opened
  const std::atomic<bool>* stop = nullptr;
  bool ioError = false;
  bool opening = true;  // until the streaming starts
  int stallMs = kDefaultStallMs;

  ~Reader() {
    if (fd >= 0) ::close(fd);
  }

  static int Read(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<Reader*>(opaque);
    for (int waited = 0;;) {
      if (self->stop != nullptr && self->stop->load()) return AVERROR_EXIT;
      if (self->opening && waited >= self->stallMs) {
        self->ioError = true;
        return AVERROR(ETIMEDOUT);
      }
      const int pollMs = self->opening ? std::min(kPollMs, self->stallMs - waited) : kPollMs;
      waited += pollMs;
      pollfd p{self->fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, pollMs);
      if (ready < 0 && errno != EINTR) {
        self->ioError = true;
        return AVERROR(errno);
      }
      if (ready <= 0) continue;
      const ssize_t n = ::read(self->fd, buf, static_cast<size_t>(size));
      if (n > 0) return static_cast<int>(n);
      if (n == 0) {
        // A file cut shorter while it is read has lost its rest: a failure, not its end.
        struct stat st;
        if (self->regular && ::fstat(self->fd, &st) == 0 && st.st_size < self->sizeAtOpen) {
          self->ioError = true;
          return AVERROR(EIO);
        }
        return AVERROR_EOF;
      }
      if (errno != EINTR && errno != EAGAIN) {
        self->ioError = true;
        return AVERROR(errno);
      }
    }
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Reader*>(opaque);
    if (whence == AVSEEK_SIZE) {
      struct stat st;
      return ::fstat(self->fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : AVERROR(ENOSYS);
    }
    const off_t at = ::lseek(self->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }
};

OpenedInput::OpenedInput() : reader_(std::make_unique<Reader>()) {}

OpenedInput::~OpenedInput() {
  // The demuxer before the reads it calls.
  format_.reset();
  io_.reset();
}

bool OpenedInput::Regular() const {
  return reader_->regular;
}
const struct stat& OpenedInput::Stamp() const {
  return reader_->stamp;
}
void OpenedInput::SetStop(const std::atomic<bool>* stop) {
  reader_->stop = stop;
}
void OpenedInput::EndOpening() {
  reader_->opening = false;
}
bool OpenedInput::IoError() const {
  return reader_->ioError;
}

std::unique_ptr<OpenedInput> OpenedInput::Open(const std::string& path, int stallMs,
                                               OpenResult* result) {
  *result = {};
  auto fail = [result](OpenFailure why, int error) {
    *result = {why, error};
    return nullptr;
  };
  std::unique_ptr<OpenedInput> in(new OpenedInput);
  in->path_ = path;
  Reader& r = *in->reader_;
  r.stallMs = std::max(1, stallMs);
  // Without O_NONBLOCK a pipe with no writer would keep open() waiting for ever; the reads wait
  // with a guard instead, so blocking mode is taken back at once.
  r.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (r.fd < 0) {
    const int e = errno;
    return fail(e == ENOENT || e == ENOTDIR ? OpenFailure::NotFound
                : e == EACCES               ? OpenFailure::AccessDenied
                                            : OpenFailure::Other,
                e);
  }
  ::fcntl(r.fd, F_SETFL, ::fcntl(r.fd, F_GETFL) & ~O_NONBLOCK);
  if (::fstat(r.fd, &r.stamp) != 0 || S_ISDIR(r.stamp.st_mode))
    return fail(OpenFailure::AccessDenied, EISDIR);
  r.regular = S_ISREG(r.stamp.st_mode);
  r.sizeAtOpen = r.stamp.st_size;

  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) return fail(OpenFailure::OutOfMemory, AVERROR(ENOMEM));
  in->io_.reset(avio_alloc_context(buffer, kIoBufferSize, 0, &r, &Reader::Read, nullptr,
                                   r.regular ? &Reader::Seek : nullptr));
  if (!in->io_) {
    av_free(buffer);
    return fail(OpenFailure::OutOfMemory, AVERROR(ENOMEM));
  }
  in->io_->seekable = r.regular ? AVIO_SEEKABLE_NORMAL : 0;

  AVFormatContext* format = avformat_alloc_context();
  if (format == nullptr) return fail(OpenFailure::OutOfMemory, AVERROR(ENOMEM));
  format->pb = in->io_.get();
  format->io_open = &RefuseNestedOpen;
  // On failure avformat_open_input frees the context itself.
  if (const int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr); rc < 0)
    return fail(OpenFailure::NotMedia, rc);
  in->format_.reset(format);
  // A PCM WAV needs its header, not seconds of its samples looked at for another codec.
  if (HeaderSays(*format)) format->probesize = 32;
  std::vector<InputFindings::HeaderStream> header = HeaderStreams(*format);
  if (const int rc = avformat_find_stream_info(format, nullptr); rc < 0)
    return fail(OpenFailure::NoStreams, rc);
  if (r.ioError) return fail(OpenFailure::ReadFault, AVERROR(EIO));
  std::shared_ptr<InputFindings> found = CopyFindings(*format, std::move(header));
  if (!found) return fail(OpenFailure::OutOfMemory, AVERROR(ENOMEM));
  found->fd = ::fcntl(r.fd, F_DUPFD_CLOEXEC, 0);
  in->findings_ = std::move(found);
  return in;
}

namespace {

// The one input a scope shares: its parked demuxer and what its last open found.
struct Shared {
  int depth = 0;
  std::unique_ptr<OpenedInput> parked;
  std::string foundPath;
  struct stat foundStamp {};
  std::shared_ptr<const InputFindings> found;

  void Clear() {
    parked.reset();
    found.reset();
    foundPath.clear();
  }
};
thread_local Shared t_shared;

bool SameStamp(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether path still names the file, unchanged, that was opened with that stamp.
bool Unchanged(const std::string& path, const struct stat& stamp) {
  struct stat now;
  return ::stat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && SameStamp(now, stamp);
}

}  // namespace

SharedOpenScope::SharedOpenScope() {
  ++t_shared.depth;
}

SharedOpenScope::~SharedOpenScope() {
  if (--t_shared.depth == 0) t_shared.Clear();
}

std::unique_ptr<OpenedInput> OpenInput(const std::string& path, int stallMs, OpenResult* result) {
  Shared& s = t_shared;
  if (s.depth > 0 && s.parked && s.parked->Path() == path && Unchanged(path, s.parked->Stamp())) {
    *result = {};
    return std::move(s.parked);
  }
  s.parked.reset();
  std::unique_ptr<OpenedInput> in = OpenedInput::Open(path, stallMs, result);
  if (in && s.depth > 0 && in->Regular()) {
    s.foundPath = path;
    s.foundStamp = in->Stamp();
    s.found = in->Findings();
  }
  return in;
}

void ParkInput(std::unique_ptr<OpenedInput> input) {
  Shared& s = t_shared;
  if (s.depth == 0 || !input || !input->Regular()) return;
  input->SetStop(nullptr);
  s.parked = std::move(input);
}

std::shared_ptr<const InputFindings> FindingsOf(const std::string& path) {
  Shared& s = t_shared;
  if (s.depth > 0 && s.found && s.foundPath == path && Unchanged(path, s.foundStamp))
    return s.found;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  OpenResult result;
  std::unique_ptr<OpenedInput> in = OpenInput(path, OpenedInput::kDefaultStallMs, &result);
  if (!in) return nullptr;
  std::shared_ptr<const InputFindings> found = in->Findings();
  ParkInput(std::move(in));  // the decoding that follows takes it
  return found;
}

std::shared_ptr<const InputFindings> TakeFindingsOf(const std::string& path) {
  std::shared_ptr<const InputFindings> found = FindingsOf(path);
  Shared& s = t_shared;
  if (s.found == found) {
    s.found.reset();
    s.foundPath.clear();
  }
  if (s.parked && s.parked->Path() == path) s.parked.reset();
  return found;
}

}  // namespace ffmpeg
