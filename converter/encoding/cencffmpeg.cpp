/*
 * Puts the encoder behind the converter's error numbers: 0 for success, a kError value otherwise.
 * Open checks the decoder's format before the encoder sees it, and Open and Write log the
 * encoder's reason when it refuses.
 */
#include "converter/encoding/cencffmpeg.h"

#include <cstring>

#include "converter/encoding/sourceformat.h"
#include "foundation/errornumbers.h"
#include "platform/win/diaglog.h"

bool CEncFFmpeg::LayoutOf(const WAVEFORMATEX* format, ffencode::PcmLayout* layout) {
  return SourceLayoutOf(format, layout);
}

int CEncFFmpeg::Open(const WAVEFORMATEX* format, const std::string& path,
                     const ffencode::EncodeOptions& options, int volume) {
  if (!LayoutOf(format, &m_source)) {
    wavro::diag::Error("the decoder's format is no PCM the encoder takes");
    return kErrorUnsupportedFormat;
  }
  // Changed in a copy, so m_source keeps the layout as the decoder gave it.
  ffencode::PcmLayout source = m_source;
  // A changed volume fills the bits below the significant ones: the encoder then reduces them
  // with its dither instead of cutting them off.
  if (volume != 100) source.validBits = 0;
  switch (m_encoder.Open(path, source, options)) {
    case ffencode::OpenError::None:
      return 0;
    case ffencode::OpenError::CannotCreate:
      wavro::diag::Error(m_encoder.Reason());
      return kErrorCannotCreateOutput;
    // Every failure other than an output that cannot be created counts as an unsupported format.
    default:
      wavro::diag::Error(m_encoder.Reason());
      return kErrorUnsupportedFormat;
  }
}

int CEncFFmpeg::Write(const BYTE* data, int bytes) {
  // An empty block succeeds without reaching the encoder.
  if (bytes <= 0) return 0;
  if (!m_encoder.Write(data, bytes)) {
    wavro::diag::Error(m_encoder.Reason());
    return kErrorWriteFailed;
  }
  return 0;
}

int CEncFFmpeg::Close() {
  // Closing twice, or after an Open that failed before the encoder opened, is no error.
  if (!m_encoder.IsOpen()) return 0;
  return m_encoder.Close() ? 0 : kErrorWriteFailed;
}
