#pragma once
// The Windows Media audio writer, as the conversion job drives it. Every int result is 0 or an
// error number.

#include <string>

#include "platform/win/wintypes.h"

class IWmaWriter {
 public:
  virtual ~IWmaWriter() = default;
  virtual void SetTwoPass(int twoPass) = 0;
  virtual int LoadProfileFile(const std::string& path) = 0;
  // kind: 0 version 4, 1 version 7; the indexes are 1-based.
  virtual int LoadSystemProfile(int kind, int wma4Index, int wma7Index, int wma8Index) = 0;
  // An audio-only output file of the given PCM input.
  virtual int Open(const std::string& path, DWORD samplesPerSec, int channels,
                   int bitsPerSample) = 0;
  // True while the first of two passes runs.
  virtual bool IsTwoPass() = 0;
  virtual int WriteAudio(const BYTE* data, int bytes) = 0;
  // Ends the first pass of two.
  virtual int EndPass() = 0;
  // Always called after a conversion; safe in any state. 0, or the error number of a file that
  // could not be completed (809).
  virtual int Close() = 0;
};
