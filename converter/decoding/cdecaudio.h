#pragma once
// The decoder contract: the conversion job reads its input as PCM blocks through it.

#include "platform/win/wintypes.h"

class CDecAudio {
 public:
  // Results of Read other than a block length.
  // The input has ended: every block has been read.
  static constexpr int READ_END = -1;
  // The input failed before its end (a read error, a failed start, or a source that stalled):
  // the blocks read so far are not the whole input.
  static constexpr int READ_FAILED = -2;

  CDecAudio() = default;
  CDecAudio(const CDecAudio&) = delete;
  CDecAudio& operator=(const CDecAudio&) = delete;
  virtual ~CDecAudio() = default;

  // Position × 100 / duration, truncated; 0 while the duration is unknown.
  virtual int GetProgress() = 0;
  // Sets *block to the next block and returns its byte length (0 or more), or READ_END or
  // READ_FAILED. The block stays valid and unchanged until the next Read or Close. maxBytes is
  // not used: a block is one sample of the decoding graph.
  virtual int Read(unsigned char** block, int maxBytes) = 0;
  virtual void Close() = 0;
  // 0, or an error number. Closes first, so the same object can be opened again.
  virtual int Open(LPCSTR path) = 0;
  // The PCM format of the blocks: tag 1 (PCM), 16 bits, one or two channels; a decoder made for
  // the source's own resolution gives the source's record instead (see CDecDShowAudioFast).
  virtual WAVEFORMATEX* GetFormat() = 0;
};
