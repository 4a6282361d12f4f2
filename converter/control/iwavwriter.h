#pragma once
// The WAV writer through the codec manager, as the conversion job drives it.

#include <string>

#include "platform/win/wintypes.h"

class CEncoderUI;

class IWavWriter {
 public:
  virtual ~IWavWriter() = default;
  virtual void SetSourceFormat(const WAVEFORMATEX* format) = 0;
  // A copy of format (18 bytes plus its extra size) becomes the file's format.
  virtual void SetTargetFormat(const WAVEFORMATEX* format) = 0;
  // The codec manager's format chooser, shown by ui; false when the user cancelled it.
  virtual bool ChooseFormat(HWND owner, CEncoderUI& ui) = 0;
  // The target format, or the source format when there is none.
  virtual const WAVEFORMATEX* FileFormat() = 0;
  // True when the target holds more than the decoder's 16-bit stereo (more bits, more channels,
  // floating point): its samples are to come from the source's own.
  virtual bool WantsSourceSamples() { return false; }
  virtual bool OpenWrite(const std::string& path) = 0;
  // Bytes taken, negative when a conversion failed.
  virtual int Write(const BYTE* data, int bytes) = 0;
  // Finishes the file; safe in any state, and the writer accepts a new OpenWrite afterwards. 0, or
  // the error number of a file that could not be completed (901, 6006).
  virtual int Close() = 0;
};
