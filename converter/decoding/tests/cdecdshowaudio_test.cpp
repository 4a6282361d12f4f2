#include "converter/decoding/cdecdshowaudio.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "converter/decoding/cdummypcmwrite.h"
#include "converter/decoding/csamplegrabbercb.h"
#include "converter/decoding/graphfunctions.h"

namespace {

using Clock = std::chrono::steady_clock;

// A stall guard short enough that a test may wait it out.
constexpr DWORD kShortGuardMs = 200;

// What the streaming thread does after the scripted samples, just before it would queue the end:
// nothing, or one thing marked while the reader waits but signalled only once the reader's guard
// has run out, as when the graph's end (or one more sample) comes in just then.
enum class Late { kNothing, kEnd, kSample };

// A decoder whose "graph" is an empty filter graph and whose streaming thread is the test's: it
// delivers the scripted samples through OnSample, as the grabber's callback does, then queues
// the graph's end of stream.
class ScriptedDecoder final : public CDecDShowAudio {
 public:
  // endEvent: what the graph says after the last sample (0: nothing, it stalls).
  explicit ScriptedDecoder(std::vector<std::vector<BYTE>> samples, LONG endEvent = EC_COMPLETE,
                           DWORD guardMs = SAMPLE_TIMEOUT_MS, Late late = Late::kNothing)
      : CDecDShowAudio(guardMs),
        m_samples(std::move(samples)),
        m_endEvent(endEvent),
        m_late(late) {}
  ~ScriptedDecoder() override { Close(); }

  // Like the graph's Stop, ends the streaming thread before the graph goes.
  void Close() override {
    StopGraph();
    if (m_streamer.joinable()) {
      m_streamer.join();
    }
    CDecDShowAudio::Close();
  }

  int Open(LPCSTR) override {
    Close();
    return SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                      m_pGraph.PutVoid()))
               ? 0
               : 5008;
  }
  int Start(double) override {
    ++starts;
    m_nPacing = 1;
    m_pGraph.As(IID_IMediaControl, &m_pMediaControl);
    ResetEvent(m_hDataReady);
    WatchGraphEvents();
    IMediaEventSink* sink = nullptr;
    m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink));
    m_streamer = std::thread([this, sink] {
      for (std::size_t i = 0; i < m_samples.size(); ++i) {
        OnSample(static_cast<double>(i), m_samples[i].data(),
                 static_cast<int>(m_samples[i].size()));
        ++delivered;
      }
      if (m_late != Late::kNothing) {
        ComeLate();
      }
      if (m_endEvent != 0) {
        sink->Notify(m_endEvent, m_endEvent == EC_COMPLETE ? S_OK : E_FAIL, 0);
      }
      sink->Release();
    });
    return 0;
  }

  void SetRecord(const WAVEFORMATEX& wfx) { m_wfx = wfx; }
  void SetTimes(double position, double duration) {
    m_dPosition = position;
    m_dDuration = duration;
  }

  // The length of the sample that comes late.
  static constexpr int kLateSampleBytes = 12;

  std::atomic<int> delivered{0};
  int starts = 0;

 private:
  void ComeLate() {
    const auto guard = std::chrono::milliseconds(SampleTimeout());
    std::this_thread::sleep_for(guard / 4);  // the reader waits for the next sample by now
    if (m_late == Late::kEnd) {
      m_nStreamEnd = READ_END;
    } else {
      m_SampleBuff.Resize(kLateSampleBytes);
      std::memset(m_SampleBuff.Get(), 7, kLateSampleBytes);
      m_nSampleLen = kLateSampleBytes;
      m_bSampleReady = true;
    }
    std::this_thread::sleep_for(guard);  // the reader's wait has timed out by now
    SetEvent(m_hDataReady);
    if (m_late == Late::kSample && m_nPacing == 1) {
      WaitForSingleObject(m_hContinue, INFINITE);
    }
  }

  std::vector<std::vector<BYTE>> m_samples;
  LONG m_endEvent;
  Late m_late;
  std::thread m_streamer;
};

TEST(CDecDShowAudio, HandsOverOneSampleAtATimeThenEndsAtOnce) {
  std::vector<std::vector<BYTE>> samples;
  for (int i = 0; i < 5; ++i) {
    samples.emplace_back(100 + i, static_cast<BYTE>(i + 1));
  }
  samples.emplace_back();  // a sample of 0 bytes
  samples.emplace_back(10, BYTE{9});
  ScriptedDecoder dec(samples);
  ASSERT_EQ(0, dec.Open("x"));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    unsigned char* block = nullptr;
    const int n = dec.Read(&block, 2048);
    ASSERT_EQ(static_cast<int>(samples[i].size()), n);
    // The streaming thread stays held in this sample: the block does not change under us, and
    // no further sample is delivered until the next Read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(static_cast<int>(i), dec.delivered.load());
    if (n > 0) {
      EXPECT_EQ(0, std::memcmp(block, samples[i].data(), samples[i].size()));
    }
  }
  EXPECT_EQ(1, dec.starts);
  unsigned char* block = nullptr;
  const auto start = Clock::now();
  EXPECT_EQ(CDecAudio::READ_END, dec.Read(&block, 2048));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  dec.Close();
  dec.Close();
}

TEST(CDecDShowAudio, ANeverEndingGraphFailsAfterTheGuard) {
  EXPECT_EQ(3000u, ScriptedDecoder({}).SampleTimeout());  // the program's own guard
  ScriptedDecoder dec({std::vector<BYTE>(8, BYTE{1})}, /*endEvent=*/0, kShortGuardMs);
  ASSERT_EQ(0, dec.Open("x"));
  unsigned char* block = nullptr;
  EXPECT_EQ(8, dec.Read(&block, 2048));
  const auto start = Clock::now();
  EXPECT_EQ(CDecAudio::READ_FAILED, dec.Read(&block, 2048));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kShortGuardMs));
}

// The end of the stream, or one more sample, that comes in just as the guard runs out (its mark
// is set before the wait times out, the wake-up comes after) is taken as it is, not as a stall.
TEST(CDecDShowAudio, WhatArrivesAsTheGuardRunsOutIsNoStall) {
  for (const Late late : {Late::kEnd, Late::kSample}) {
    SCOPED_TRACE(late == Late::kEnd ? "end" : "sample");
    // The reader waits 400 ms; the mark comes after 100 ms, the wake-up after 500 ms.
    ScriptedDecoder dec({std::vector<BYTE>(8, BYTE{1})}, late == Late::kEnd ? 0 : EC_COMPLETE,
                        2 * kShortGuardMs, late);
    ASSERT_EQ(0, dec.Open("x"));
    unsigned char* block = nullptr;
    EXPECT_EQ(8, dec.Read(&block, 2048));
    if (late == Late::kSample) {
      ASSERT_EQ(ScriptedDecoder::kLateSampleBytes, dec.Read(&block, 2048));
      EXPECT_EQ(7, block[0]);
    }
    EXPECT_EQ(CDecAudio::READ_END, dec.Read(&block, 2048));
    EXPECT_EQ(CDecAudio::READ_END, dec.Read(&block, 2048));
    dec.Close();
  }
}

TEST(CDecDShowAudio, AGraphThatAbortsFailsAtOnce) {
  ScriptedDecoder dec({std::vector<BYTE>(8, BYTE{1})}, EC_ERRORABORT);
  ASSERT_EQ(0, dec.Open("x"));
  unsigned char* block = nullptr;
  EXPECT_EQ(8, dec.Read(&block, 2048));
  const auto start = Clock::now();
  EXPECT_EQ(CDecAudio::READ_FAILED, dec.Read(&block, 2048));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
}

TEST(CDecDShowAudio, GetFormatNormalisesTheRecord) {
  struct Case {
    WORD channels;
    WORD bits;
    DWORD rate;
    WORD wantChannels;
  } cases[] = {{6, 24, 48000, 2}, {1, 8, 22050, 1}, {2, 16, 44100, 2}};
  for (const Case& c : cases) {
    ScriptedDecoder dec({});
    dec.SetRecord(WAVEFORMATEX{0xFFFE, c.channels, c.rate, 0, 0, c.bits, 22});
    for (int twice = 0; twice < 2; ++twice) {
      const WAVEFORMATEX* wfx = dec.GetFormat();
      EXPECT_EQ(WAVE_FORMAT_PCM, wfx->wFormatTag);
      EXPECT_EQ(c.wantChannels, wfx->nChannels);
      EXPECT_EQ(c.wantChannels * 2, wfx->nBlockAlign);
      EXPECT_EQ(c.wantChannels * 2 * c.rate, wfx->nAvgBytesPerSec);
      EXPECT_EQ(16, wfx->wBitsPerSample);
      EXPECT_EQ(0, wfx->cbSize);
      EXPECT_EQ(c.rate, wfx->nSamplesPerSec);
    }
  }
}

TEST(CDecDShowAudio, ProgressIsTruncatedAndZeroWithoutADuration) {
  ScriptedDecoder dec({});
  dec.SetTimes(12.5, 50);
  EXPECT_EQ(25, dec.GetProgress());
  dec.SetTimes(0.99, 100);
  EXPECT_EQ(0, dec.GetProgress());
  dec.SetTimes(3, 0);
  EXPECT_EQ(0, dec.GetProgress());
  // Close puts the position back to 0, on an open or a closed decoder.
  dec.SetTimes(3, 10);
  EXPECT_EQ(30, dec.GetProgress());
  dec.Close();
  EXPECT_EQ(0, dec.GetProgress());
  dec.Close();
  EXPECT_EQ(0, dec.GetProgress());
}

int Record(double time, BYTE* buffer, LONG length, void* user) {
  auto* seen = static_cast<std::vector<double>*>(user);
  seen->push_back(time);
  seen->push_back(buffer != nullptr ? buffer[0] : -1);
  seen->push_back(length);
  return 0;
}

TEST(CSampleGrabberCB, CallsItsFunctionAndCountsNoReferences) {
  CSampleGrabberCB cb;
  std::vector<double> seen;
  cb.m_pCallback = &Record;
  cb.m_pUser = &seen;
  void* p = nullptr;
  EXPECT_EQ(E_POINTER, cb.QueryInterface(IID_IUnknown, nullptr));
  EXPECT_EQ(S_OK, cb.QueryInterface(IID_ISampleGrabberCB, &p));
  EXPECT_EQ(static_cast<ISampleGrabberCB*>(&cb), p);
  EXPECT_EQ(S_OK, cb.QueryInterface(IID_IUnknown, &p));
  EXPECT_EQ(E_NOINTERFACE, cb.QueryInterface(IID_IBaseFilter, &p));
  EXPECT_EQ(2u, cb.AddRef());
  EXPECT_EQ(1u, cb.Release());
  EXPECT_EQ(S_OK, cb.SampleCB(1.0, nullptr));
  EXPECT_TRUE(seen.empty());
  BYTE data[] = {42, 0};
  EXPECT_EQ(S_OK, cb.BufferCB(2.5, data, 2));
  EXPECT_EQ((std::vector<double>{2.5, 42, 2}), seen);
  EXPECT_EQ(2.5, cb.m_dLastSampleTime);
}

TEST(CDummyPCMWrite, OffersAStreamTypeAndTakesWaveFormats) {
  HRESULT hr = S_OK;
  CDummyPCMWrite* dummy = CDummyPCMWrite::CreateInstance(nullptr, &hr);
  ASSERT_NE(nullptr, dummy);
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(S_OK,
            dummy->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  CLSID id{};
  filter->GetClassID(&id);
  EXPECT_EQ(CLSID_DummyPCMWrite, id);
  EXPECT_EQ("{0543DA41-6248-4956-BDB8-CD30F0828322}", GuidToString(id));

  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  for (int position : {1, -1}) {
    EXPECT_EQ(VFW_S_NO_MORE_ITEMS, dummy->GetMediaType(position, &mt));
    EXPECT_EQ(MEDIATYPE_Audio, mt.majortype);
  }
  EXPECT_EQ(E_POINTER, dummy->GetMediaType(0, nullptr));
  EXPECT_EQ(S_OK, dummy->GetMediaType(0, &mt));
  EXPECT_EQ(MEDIATYPE_Stream, mt.majortype);
  EXPECT_EQ(MEDIASUBTYPE_WAVE, mt.subtype);

  CMediaType video;
  video.SetFormatType(&FORMAT_None);
  EXPECT_EQ(S_FALSE, dummy->CheckInputType(&video));
  EXPECT_EQ(S_OK, dummy->CheckTransform(&video, &mt));
  CMediaType wave;
  wave.SetFormatType(&FORMAT_WaveFormatEx);
  EXPECT_EQ(S_OK, dummy->CheckInputType(&wave));

  ALLOCATOR_PROPERTIES props{};
  EXPECT_EQ(E_UNEXPECTED, dummy->DecideBufferSize(nullptr, &props));
  filter->Release();
}

TEST(GraphFunctions, RefuseNullArgumentsAndUnknownClasses) {
  IBaseFilter* filter = reinterpret_cast<IBaseFilter*>(1);
  EXPECT_EQ(E_POINTER, AddFilterByClassId(nullptr, CLSID_FileWriter, u"x", &filter));
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)));
  EXPECT_TRUE(FAILED(AddFilterByClassId(graph, GUID_NULL, u"x", &filter)));
  EXPECT_EQ(nullptr, filter);
  EXPECT_EQ(E_POINTER, ConnectFilters(graph, nullptr, nullptr));
  EXPECT_EQ(E_POINTER, ConnectPinToFilter(graph, nullptr, nullptr));

  ASSERT_EQ(S_OK, AddFilterByClassId(graph, CLSID_FileWriter, u"File Writer", &filter));
  IPin* pin = nullptr;
  EXPECT_EQ(S_OK, FindUnconnectedPin(filter, PINDIR_INPUT, &pin));
  PIN_DIRECTION dir = PINDIR_OUTPUT;
  pin->QueryDirection(&dir);
  EXPECT_EQ(PINDIR_INPUT, dir);
  pin->Release();
  EXPECT_EQ(E_FAIL, FindUnconnectedPin(filter, PINDIR_OUTPUT, &pin));
  EXPECT_EQ(S_OK, FindNthPin(filter, PINDIR_INPUT, 0, &pin));
  pin->Release();
  EXPECT_EQ(E_FAIL, FindNthPin(filter, PINDIR_INPUT, 1, &pin));
  EXPECT_EQ(nullptr, FindOutputPin(filter, 0));
  filter->Release();
  graph->Release();
}

}  // namespace
