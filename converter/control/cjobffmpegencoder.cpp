/*
 * Turns the output type into a codec, settles the options and passes the PCM blocks to the encoder
 * member, whose results go back to the job unchanged. The settings live in the instance between
 * conversions: a batch's later files skip the dialog and open with what the first one left there.
 */
#include "converter/control/cjobffmpegencoder.h"

#include "converter/control/cconversionquestions.h"
#include "foundation/errornumbers.h"

std::optional<ffencode::Codec> CodecOf(OutputType type) {
  switch (type) {
    case kOutputFlac:
      return ffencode::Codec::Flac;
    case kOutputOpus:
      return ffencode::Codec::Opus;
    case kOutputAac:
      return ffencode::Codec::Aac;
    case kOutputVorbis:
      return ffencode::Codec::Vorbis;
    case kOutputAlac:
      return ffencode::Codec::Alac;
    default:
      return std::nullopt;
  }
}

int CJobFFmpegEncoder::Open(CEncoderOpening& opening) {
  const std::optional<ffencode::Codec> codec = CodecOf(opening.type);
  // Checked before the dialog, so a type without a codec fails without asking the user anything.
  if (!codec) return kErrorUnsupportedFormat;
  if (opening.AsksForSettings()) {
    // The stored values, as the dialog last left them; a batch's later files keep the answer.
    m_settings.Load();
    const int answer = opening.questions.RunFormatSettings(opening.type, m_settings);
    // Returning before SettingsAnswered leaves the batch state alone, so its next file asks again.
    if (answer != 0) return answer;
    opening.SettingsAnswered();
  }
  return m_encoder.Open(opening.format, opening.file, m_settings.OptionsFor(*codec),
                        opening.settings.VOL);
}

int CJobFFmpegEncoder::Write(const BYTE* data, int bytes) {
  return m_encoder.Write(data, bytes);
}

int CJobFFmpegEncoder::Close() {
  return m_encoder.Close();
}

std::unique_ptr<CJobEncoder> MakeFFmpegEncoder() {
  return std::make_unique<CJobFFmpegEncoder>();
}
