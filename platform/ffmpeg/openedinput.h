#pragma once
// A local media file opened by libavformat through reads of our own, its streams found: what the
// decoding graph decodes from, and what the readers of its facts, tags and cover take. One input
// of a conversion is opened and probed once: while a SharedOpenScope lives on a thread, an input
// that was only probed is handed to the next open of the same unchanged file on that thread, and
// what the open found is kept for the readers that come after the decoding.

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/ffmpeg/avholders.h"
#include "platform/ffmpeg/sharedopenscope.h"

namespace ffmpeg {

// What an open found: the streams as the search through the packets left them, and what the
// header alone said of each. A copy, without I/O or demuxer state: readable on any thread,
// whatever the demuxing does meanwhile.
struct InputFindings {
  struct ContextFree {
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
  };
  // Container, streams with their parameters, time bases, lengths, dispositions, metadata and
  // attached pictures; the file's metadata, length and how it was found.
  std::unique_ptr<AVFormatContext, ContextFree> format;
  struct HeaderStream {
    bool named = false;                 // an audio stream with its rate and channels
    int64_t duration = AV_NOPTS_VALUE;  // in the stream's time base
  };
  std::vector<HeaderStream> header;  // by stream index, for the streams the header had
  // The file itself, for reads of its own at an offset (pread): the demuxer's reads do not move
  // under them. -1 when it could not be kept.
  int fd = -1;

  InputFindings() = default;
  InputFindings(const InputFindings&) = delete;
  InputFindings& operator=(const InputFindings&) = delete;
  ~InputFindings();
};

// What an open failed on.
enum class OpenFailure {
  None,
  NotFound,      // no such file or folder
  AccessDenied,  // not readable, or a folder
  Other,         // another system reason (errno says which)
  OutOfMemory,
  NotMedia,   // libavformat cannot read it (error says why)
  NoStreams,  // its streams cannot be found (error says why)
  ReadFault,  // the input failed or stalled while it was read
};

struct OpenResult {
  OpenFailure failure = OpenFailure::None;
  int error = 0;  // errno for the system's reasons, FFmpeg's error for libavformat's
};

class OpenedInput {
 public:
  // How long the open may wait for a pipe or a hung share to deliver, in milliseconds.
  static constexpr int kDefaultStallMs = 3000;

  // Opens the file and finds its streams. Nested files (playlists, references) are not followed;
  // FIFOs and devices are read as streams without seeking. Null, with the reason, on failure.
  static std::unique_ptr<OpenedInput> Open(const std::string& path, int stallMs,
                                           OpenResult* result);
  ~OpenedInput();
  OpenedInput(const OpenedInput&) = delete;
  OpenedInput& operator=(const OpenedInput&) = delete;

  AVFormatContext* Format() const { return format_.get(); }
  const std::string& Path() const { return path_; }
  bool Regular() const;
  // The file as it was when it was opened.
  const struct stat& Stamp() const;

  // The flag a blocked read looks at (every 100 ms) to give up; null: none.
  void SetStop(const std::atomic<bool>* stop);
  // The streaming begins: a read may wait as long as it takes, the stop flag ends it.
  void EndOpening();
  // The input failed or stalled; an end of file met is no fault.
  bool IoError() const;

  // What the open found.
  std::shared_ptr<const InputFindings> Findings() const { return findings_; }

 private:
  struct Reader;
  OpenedInput();

  std::string path_;
  std::unique_ptr<Reader> reader_;
  IoContextPtr io_;
  InputFormatPtr format_;
  std::shared_ptr<const InputFindings> findings_;
};

// The input parked for path in the scope when its file is unchanged, else a new open.
std::unique_ptr<OpenedInput> OpenInput(const std::string& path, int stallMs, OpenResult* result);
// An input that was only probed, not read further, for the next OpenInput of its file in the
// scope; outside a scope, or one that was read on, it is closed.
void ParkInput(std::unique_ptr<OpenedInput> input);
// What the last open of path in the scope found when its file is unchanged; else the file is
// opened (a regular file only) and what that open found is kept. Null when it cannot be opened.
std::shared_ptr<const InputFindings> FindingsOf(const std::string& path);
// The same for the last reader: the scope lets go of what it kept, so that what it holds (a
// cover) goes with the reader's copy.
std::shared_ptr<const InputFindings> TakeFindingsOf(const std::string& path);

}  // namespace ffmpeg
