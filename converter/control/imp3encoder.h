#pragma once
// The MP3 (and Layer-3 WAV) encoder bridge, as the conversion job drives it.

#include <string>

#include "platform/win/wintypes.h"

class CAudioInfo;
class CEncoderUI;

class IMp3Encoder {
 public:
  virtual ~IMp3Encoder() = default;
  // 0, or an error number (-2 when the library is missing or refuses). wavContainer is 1 for
  // Layer-3 WAV, 0 for MP3. settings is the encoder's own copy for this conversion. The library's
  // loader tells the user through ui.
  virtual int Start(const WAVEFORMATEX* format, const std::string& path, int wavContainer,
                    const CAudioInfo& settings, CEncoderUI& ui) = 0;
  // 0 on success.
  virtual int Write(const BYTE* data, int bytes) = 0;
  // Always called after a conversion, whatever happened; safe in any state. 0, or non-zero when
  // the end of the stream did not reach the file.
  virtual int Finish() = 0;
};
