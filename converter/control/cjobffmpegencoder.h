#pragma once
// The family of the newer output types behind the job's encoder seam: the type's settings dialog
// at the settings step (once per batch), then FFmpeg's encoder at the source's own resolution.

#include <memory>

#include "converter/control/cformatsettings.h"
#include "converter/control/cjobencoder.h"
#include "converter/encoding/cencffmpeg.h"

class CJobFFmpegEncoder : public CJobEncoder {
 public:
  int Open(CEncoderOpening& opening) override;
  int Write(const BYTE* data, int bytes) override;
  int Close() override;

  // The settings the last conversion used.
  const CFormatSettings& Settings() const { return m_settings; }
  // What the last Open chose for the file.
  const ffencode::OutputLayout& Output() const { return m_encoder.Output(); }

 private:
  CFormatSettings m_settings;
  CEncFFmpeg m_encoder;
};

// The codec of a newer output type; nullopt for the others.
std::optional<ffencode::Codec> CodecOf(OutputType type);

std::unique_ptr<CJobEncoder> MakeFFmpegEncoder();
