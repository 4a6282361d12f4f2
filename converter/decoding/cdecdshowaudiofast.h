#pragma once
// The decoder the conversion job uses: source → Sample Grabber (16-bit PCM, or the source's own
// samples for the encoders that keep them) → CDummyPCMWrite → File Writer into a throw-away
// file. Nothing presents the samples in real time, so the graph runs as fast as the reader takes
// blocks.

#include <memory>
#include <string>

#include "converter/decoding/cdecdshowaudio.h"
#include "platform/ffmpeg/sharedopenscope.h"

class CDecDShowAudioFast : public CDecDShowAudio {
 public:
  // How the blocks come: 16-bit PCM of at most two channels, or the source's own samples.
  enum class Resolution { Pcm16, Native };

  explicit CDecDShowAudioFast(DWORD sampleTimeoutMs = SAMPLE_TIMEOUT_MS,
                              Resolution resolution = Resolution::Pcm16)
      : CDecDShowAudio(sampleTimeoutMs) {
    m_bNative = resolution == Resolution::Native;
  }
  ~CDecDShowAudioFast() override;

  // 0, or 5008 when the graph cannot be built for the file.
  int Open(LPCSTR path) override;
  // Runs the graph from the beginning, whatever the position; always 0.
  int Start(double position) override;
  // Also lets go of the throw-away file.
  void Close() override;

  // Threads the source may decode on, for the codecs that decode several frames at once (FLAC,
  // ALAC, WavPack ...): 1, the default, decodes on the graph's streaming thread alone;
  // DECODE_THREADS_ALL on as many as the processors the process may run on. The blocks are the
  // same either way. Applies from the next Open.
  static constexpr DWORD DECODE_THREADS_ALL = 0;
  void SetDecodeThreads(DWORD threads) { m_dwDecodeThreads = threads; }

  // The name by which the open graph's throw-away file is reached (it has none in the temporary
  // folder); empty when closed.
  const std::string& TempFileName() const { return m_strTempFile; }

 private:
  int BuildGraph();

  DWORD m_dwDecodeThreads = 1;
  // From Open to Close: the duration probe, the graph and the readers of the input's tags after
  // the decoding share one open of the input.
  std::unique_ptr<ffmpeg::SharedOpenScope> m_pOpenScope;
  int m_nTempFile = -1;
  std::string m_strTempFile;
};
