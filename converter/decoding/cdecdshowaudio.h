#pragma once
// Decoder base over a decoding graph: the Sample Grabber's callback hands each sample from the
// graph's streaming thread to the reader's thread, one at a time, through two auto-reset events.
// The derived class builds and starts the graph (Open, Start).

#include <atomic>
#include <string>

#include "converter/decoding/cdecaudio.h"
#include "converter/decoding/csamplegrabbercb.h"
#include "foundation/cmembuffbase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/dshow.h"
#include "platform/win/winevent.h"

class CDecDShowAudio : public CDecAudio {
 public:
  // How long Read waits for a sample before it takes the graph for stalled, unless the decoder
  // is made with another guard.
  static constexpr DWORD SAMPLE_TIMEOUT_MS = 3000;

  explicit CDecDShowAudio(DWORD sampleTimeoutMs = SAMPLE_TIMEOUT_MS);
  ~CDecDShowAudio() override;

  int GetProgress() override;
  int Read(unsigned char** block, int maxBytes) override;
  void Close() override;
  WAVEFORMATEX* GetFormat() override;

  // Copies the sample into the sample buffer and signals the reader.
  virtual void StoreSample(double sampleTime, BYTE* bytes, int length);
  // On the streaming thread, for every sample: store it, then (pacing) wait for the reader.
  virtual int OnSample(double sampleTime, BYTE* bytes, int length);
  // 0 when a sample is in the buffer, READ_END at the end of the stream, READ_FAILED when the
  // graph failed or no sample came within the guard. first: the first wait after a start
  // (the streaming thread is not held then, so it is not released).
  virtual int WaitForData(int first);
  // Starts the graph; 0, or -1.
  virtual int Start(double position) = 0;

  // The stall guard: milliseconds Read waits for a sample.
  DWORD SampleTimeout() const { return m_dwSampleTimeout; }

 protected:
  // Lets the streaming thread go and stops the graph (pacing off first, so Stop never waits for
  // a thread held in OnSample).
  void StopGraph();
  // Has the graph's end and failure events wake the reader. Call before running the graph.
  void WatchGraphEvents();

  WAVEFORMATEX m_wfx{};
  // The source's own resolution: the grabber takes the source's PCM or floating point as it is,
  // and GetFormat gives its whole record (the extensible form past two channels or 16 bits).
  bool m_bNative = false;
  // Aligned: the record itself is packed, and its users read its fields in place.
  alignas(8) WAVEFORMATEXTENSIBLE m_wfxNative{};
  ComPtr<IMediaControl> m_pMediaControl;
  CSampleGrabberCB m_SampleGrabberCB;
  double m_dDuration = 0;
  std::atomic<double> m_dPosition{0};
  HANDLE m_hContinue = nullptr;
  HANDLE m_hDataReady = nullptr;
  CMemBuffBase<unsigned char> m_SampleBuff;
  std::atomic<int> m_nSampleLen{0};
  std::atomic<int> m_nPacing{0};
  std::string m_strInput;
  ComPtr<IGraphBuilder> m_pGraph;

  // The graph's events, watched while it runs.
  ComPtr<IMediaEventEx> m_pMediaEvent;
  // Set by StoreSample, taken by WaitForData: a new sample is in the buffer.
  std::atomic<bool> m_bSampleReady{false};
  // How the stream ended, from the graph's events: 0 not yet, READ_END or READ_FAILED.
  std::atomic<int> m_nStreamEnd{0};

 private:
  const DWORD m_dwSampleTimeout;

  static int SampleCallback(double sampleTime, BYTE* buffer, LONG length, void* user);
  static void GraphEventCallback(void* user);
};
