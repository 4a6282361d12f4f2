#pragma once
// The encoder of the newer output types (FLAC, Opus, AAC, Ogg Vorbis, ALAC): takes the decoder's
// blocks at the source's own resolution, as the decoder's record describes them, and answers in
// the program's error numbers. One object serves every conversion: Open, Write per block, Close.

#include <string>

#include "platform/ffencode/audioencoder.h"
#include "platform/win/wintypes.h"

class CEncFFmpeg {
 public:
  // 0; -3 when the type cannot hold the source as the options ask (too many channels, a rate
  // or depth it lacks); 6006 when the file cannot be made. volume: the percent the volume step
  // scales the blocks by; a changed volume has the encoder dither what it cannot keep.
  int Open(const WAVEFORMATEX* format, const std::string& path,
           const ffencode::EncodeOptions& options, int volume);
  // 0, or 901 when the block did not reach the file. The volume step has scaled the block.
  int Write(const BYTE* data, int bytes);
  // Writes the end of the file: 0, or 901 when that failed. Does nothing when nothing is open.
  int Close();

  bool IsOpen() const { return m_encoder.IsOpen(); }
  const ffencode::OutputLayout& Output() const { return m_encoder.Output(); }
  // Why the last call failed, for the diagnostic log.
  const std::string& Reason() const { return m_encoder.Reason(); }

  // The layout of a decoder's record; false for a record that is no PCM or floating point.
  static bool LayoutOf(const WAVEFORMATEX* format, ffencode::PcmLayout* layout);

 private:
  ffencode::AudioEncoder m_encoder;
  ffencode::PcmLayout m_source;
};
