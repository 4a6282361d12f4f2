/*
 * Assembles what a conversion job runs with. The decoders come from factories that carry the
 * timeout and thread budget by value, while the encoders are created here once and handed over to
 * the parts.
 */
#include "converter/control/cprogramparts.h"

#include "converter/control/cjobadapters.h"
#include "converter/control/cjobffmpegencoder.h"
#include "converter/control/ctagstep.h"
#include "converter/decoding/cdecdshowaudiofast.h"
#include "converter/encoding/cencgogo.h"
#include "converter/encoding/cencwmvwma.h"
#include "converter/encoding/cwavefileacm.h"
#include "platform/ffmpeg/sharedopenscope.h"

CConversionParts MakeProgramParts() {
  return MakeProgramParts(CDecDShowAudio::SAMPLE_TIMEOUT_MS);
}

CConversionParts MakeProgramParts(DWORD sampleTimeoutMs, DWORD decodeThreads) {
  // The header's constant reaches SetDecodeThreads unconverted, so both must have the same value.
  static_assert(kDecodeThreadsAll == CDecDShowAudioFast::DECODE_THREADS_ALL);
  CConversionParts parts;
  parts.makeDecoder = [sampleTimeoutMs, decodeThreads]() -> std::unique_ptr<CDecAudio> {
    auto decoder = std::make_unique<CDecDShowAudioFast>(sampleTimeoutMs);
    decoder->SetDecodeThreads(decodeThreads);
    return decoder;
  };
  // Differs from makeDecoder only in the Native resolution; a change to the timeout or the threads
  // belongs in both.
  parts.makeSourceDecoder = [sampleTimeoutMs, decodeThreads]() -> std::unique_ptr<CDecAudio> {
    auto decoder = std::make_unique<CDecDShowAudioFast>(sampleTimeoutMs,
                                                        CDecDShowAudioFast::Resolution::Native);
    decoder->SetDecodeThreads(decodeThreads);
    return decoder;
  };
  parts.SetEncoders(std::make_unique<CJobWavWriterOf<CWaveFileACM>>(),
                    std::make_unique<CJobMp3EncoderOf<CEncGOGO>>(),
                    std::make_unique<CJobWmaWriterOf<CEncWMVWMA>>());
  // This family already is a CJobEncoder, so it needs no adapter and goes in directly.
  parts.encoders[EncoderFamily::FFmpegAudio] = MakeFFmpegEncoder();
  parts.tagStep = &CTagStep::Run;
  // The scope lasts until the last copy of the returned pointer is gone.
  parts.shareInput = []() -> std::shared_ptr<void> {
    return std::make_shared<ffmpeg::SharedOpenScope>();
  };
  return parts;
}
