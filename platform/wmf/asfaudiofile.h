#pragma once
// One WMA audio stream in an ASF file, fed with interleaved PCM block by block.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/wintypes.h"

namespace wmf {

class AsfAudioFile {
 public:
  struct Params {
    std::string path;  // UTF-8
    WORD formatTag;    // WMA version 1 or 2
    WORD channels;
    DWORD rate;
    DWORD bitrate;
    WAVEFORMATEX input;  // PCM of 8, 16, 24 or 32 bits
  };

  AsfAudioFile();
  ~AsfAudioFile();
  AsfAudioFile(const AsfAudioFile&) = delete;
  AsfAudioFile& operator=(const AsfAudioFile&) = delete;

  // Creates the file and writes its header.
  HRESULT Open(const Params& params);
  // Whole input frames are encoded; a trailing partial frame waits for the next block.
  HRESULT Write(const BYTE* data, size_t bytes);
  // Input frames of silence, for a gap in the sample times.
  HRESULT WriteSilence(std::uint64_t frames);
  // Encodes what is left and completes the file.
  HRESULT Finish();
  // Input frames taken so far.
  std::uint64_t FramesIn() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wmf
