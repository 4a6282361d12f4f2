#pragma once
// What the conversion job needs of a decoder: the operations of the decoder contract, so the
// program's decoder plugs in through a forwarding adapter and tests plug in recording fakes.

#include "platform/win/wintypes.h"

class IJobDecoder {
 public:
  // Read's result at the end of the input. Any other negative result is a decoding failure.
  static constexpr int kEndOfInput = -1;

  virtual ~IJobDecoder() = default;
  // Percent of the input decoded, 0 to 100.
  virtual int GetProgress() = 0;
  // The next block: its length in bytes (0 or more) with *block pointing into the decoder's own
  // buffer, valid until the next Read or Close; kEndOfInput or another negative number otherwise.
  virtual int Read(BYTE** block, int maxBytes) = 0;
  virtual void Close() = 0;
  // 0 on success, else an error number.
  virtual int Open(LPCSTR path) = 0;
  // The PCM format of the blocks: tag 1, 16 bits, one or two channels.
  virtual WAVEFORMATEX* GetFormat() = 0;
};
