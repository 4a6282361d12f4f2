/*
 * Builds real filter graphs over audio made with ffmpeg, runs them, and compares the captured
 * 16-bit PCM with ffmpeg's own decode of the same file. Many tests go through CaptureGraph: Open
 * builds and connects the chain, RunToEnd runs it until an event ends it and then stops it, and
 * after that the collector and the written file can be compared. The others build their graphs by
 * hand to cover converter insertion, refused input, a stalled open and the reported duration.
 * Format and UpstreamOfGrabber need a connected grabber, so they come after the connection is
 * made.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <random>

#include <gtest/gtest.h>

#include "platform/dshow/dshow.h"
#include "platform/dshow/tests/graphhelpers.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace wavro::test {
namespace {

// source → Sample Grabber (PCM) → byte stamp → File Writer, as the decoders build it.
struct CaptureGraph {
  Collector collector;  // outlives the grabber that calls it
  Com<IGraphBuilder> graph;
  Com<IBaseFilter> source;
  Com<ISampleGrabber> grabber;
  Com<IBaseFilter> grabberFilter;
  Com<IBaseFilter> stamp;
  Com<IBaseFilter> writer;
  std::string outPath;

  // Returns a failure where the input decides the outcome, that is, loading the source and
  // connecting it, so tests can assert on bad files. Steps that should work for any input are
  // checked with EXPECT instead. After an early failure the members filled so far stay set, and
  // the rest are null.
  HRESULT Open(const std::string& path) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, graph.putVoid());
    if (FAILED(hr)) {
      return hr;
    }
    hr = graph->AddSourceFilter(Wide(path).c_str(), u"Source", source.put());
    if (FAILED(hr)) {
      return hr;
    }
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_ISampleGrabber,
                                     grabber.putVoid()));
    // Just the major type and subtype are asked for. Rate, channels and block size come from the
    // source, and Format reads them back after the connection.
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    grabber->SetMediaType(&mt);
    grabber->QueryInterface(IID_IBaseFilter, grabberFilter.putVoid());
    EXPECT_EQ(S_OK, graph->AddFilter(grabberFilter.get(), u"AudioGrabber"));
    Com<IPin> out(PinOf(source.get(), PINDIR_OUTPUT));
    Com<IPin> in(PinOf(grabberFilter.get(), PINDIR_INPUT));
    // A source without audio loads but has no output pin, so this is the normal way out for a
    // silent video.
    if (out.get() == nullptr) {
      return E_FAIL;
    }
    hr = graph->Connect(out.get(), in.get());
    if (FAILED(hr)) {
      return hr;
    }
    // Mode 1 selects BufferCB, which gets the raw bytes; mode 0 would call SampleCB, which
    // Collector ignores.
    grabber->SetCallback(&collector, 1);

    auto* stampFilter = new ByteStamp;
    // The holder takes its reference through this query, and from then on that reference and the
    // graph's keep the filter alive. The raw pointer is not used again.
    stampFilter->NonDelegatingQueryInterface(IID_IBaseFilter, stamp.putVoid());
    EXPECT_EQ(S_OK, graph->AddFilter(stamp.get(), u"Stamp"));
    Com<IPin> grabOut(PinOf(grabberFilter.get(), PINDIR_OUTPUT));
    Com<IPin> stampIn(PinOf(stamp.get(), PINDIR_INPUT));
    EXPECT_EQ(S_OK, graph->Connect(grabOut.get(), stampIn.get()));

    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, writer.putVoid()));
    EXPECT_EQ(S_OK, graph->AddFilter(writer.get(), u"File Writer"));
    Com<IFileSinkFilter> sink;
    writer->QueryInterface(IID_IFileSinkFilter, sink.putVoid());
    outPath = path + ".captured";
    EXPECT_EQ(S_OK, sink->SetFileName(Wide(outPath).c_str(), nullptr));
    // GetCurFile returns a string that the caller owns, hence the CoTaskMemFree after the
    // comparison.
    LPOLESTR name = nullptr;
    EXPECT_EQ(S_OK, sink->GetCurFile(&name, nullptr));
    EXPECT_EQ(Wide(outPath), std::u16string(name));
    CoTaskMemFree(name);
    Com<IPin> stampOut(PinOf(stamp.get(), PINDIR_OUTPUT));
    Com<IPin> writerIn(PinOf(writer.get(), PINDIR_INPUT));
    return graph->Connect(stampOut.get(), writerIn.get());
  }

  // Runs to the end; the event that ended the graph.
  LONG RunToEnd() {
    // Needs a successful Open. The wait is limited to 30 seconds, so a graph that never ends fails
    // the test instead of blocking it. Stop comes before the return so that callers compare the
    // collector and the output file with the graph at rest.
    Com<IMediaControl> control;
    Com<IMediaEvent> events;
    graph->QueryInterface(IID_IMediaControl, control.putVoid());
    graph->QueryInterface(IID_IMediaEvent, events.putVoid());
    EXPECT_EQ(S_OK, control->Run());
    LONG code = 0;
    EXPECT_EQ(S_OK, events->WaitForCompletion(30000, &code));
    control->Stop();
    return code;
  }

  WAVEFORMATEX Format() {
    // The grabber hands out its own copy of the type, so the format block is freed here after the
    // copy. If the block is shorter than WAVEFORMATEX, the result stays all zero and the callers'
    // checks on it fail.
    AM_MEDIA_TYPE mt{};
    EXPECT_EQ(S_OK, grabber->GetConnectedMediaType(&mt));
    WAVEFORMATEX wfx{};
    EXPECT_EQ(FORMAT_WaveFormatEx, mt.formattype);
    if (mt.cbFormat >= sizeof(wfx)) {
      std::memcpy(&wfx, mt.pbFormat, sizeof(wfx));
    }
    FreeMediaType(mt);
    return wfx;
  }

  // The filter right upstream of the grabber.
  CLSID UpstreamOfGrabber() {
    Com<IPin> in(PinOf(grabberFilter.get(), PINDIR_INPUT));
    Com<IPin> peer;
    Com<IBaseFilter> filter;
    // Stays GUID_NULL when the input pin is not connected, so callers can tell a missing peer from
    // a real filter.
    CLSID id = GUID_NULL;
    if (SUCCEEDED(in->ConnectedTo(peer.put())) && SUCCEEDED(peer->QueryFilter(filter.put()))) {
      filter->GetClassID(&id);
    }
    return id;
  }
};

CLSID ClassOf(IBaseFilter* f) {
  CLSID id = GUID_NULL;
  f->GetClassID(&id);
  return id;
}

// One input and what the grabber should see. The source channels and the delivered channels differ
// for surround: 6 channels go in and 2 come out, while mono stays at 1.
struct FormatCase {
  const char* name;
  const char* source;
  const char* options;
  int sourceChannels;
  WORD channels;
  DWORD rate;
  // Decides how strict the comparison is: equal sample for sample, or the same length with each
  // value at most 1 apart, which leaves room for rounding in lossy decoders.
  bool lossless;
};

const FormatCase kFormats[] = {
    {"u8.wav", kStereoTone, "-c:a pcm_u8", 2, 2, 44100, true},
    {"s16.wav", kStereoTone, "-c:a pcm_s16le", 2, 2, 44100, true},
    {"s24.wav", kStereoTone, "-c:a pcm_s24le", 2, 2, 44100, true},
    {"f32.wav", kStereoTone, "-c:a pcm_f32le", 2, 2, 44100, true},
    {"tone.flac", kStereoTone, "-c:a flac -sample_fmt s16", 2, 2, 44100, true},
    {"hires.flac", kStereoTone, "-c:a flac -sample_fmt s32", 2, 2, 44100, true},
    {"tone.mp3", kStereoTone, "-c:a libmp3lame -b:a 128k", 2, 2, 44100, false},
    {"tone.ogg", kStereoTone, "-c:a libvorbis", 2, 2, 44100, false},
    {"tone.m4a", kStereoTone, "-c:a aac -b:a 128k", 2, 2, 44100, false},
    {"surround.flac", kSurroundTone, "-c:a flac", 6, 2, 48000, true},
    {"mono.wav", kMonoTone, "-c:a pcm_s16le", 1, 1, 22050, true},
};

TEST(MediaGraph, DecodesEachFormatToSixteenBitPcmLikeFfmpeg) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeAudio(c.name, c.source, c.options);
    CaptureGraph g;
    ASSERT_EQ(S_OK, g.Open(path));
    const WAVEFORMATEX wfx = g.Format();
    EXPECT_EQ(WAVE_FORMAT_PCM, wfx.wFormatTag);
    EXPECT_EQ(16, wfx.wBitsPerSample);
    EXPECT_EQ(c.channels, wfx.nChannels);
    EXPECT_EQ(c.rate, wfx.nSamplesPerSec);
    // Two bytes for each channel: 4 for stereo, 2 for mono.
    EXPECT_EQ(c.channels * 2, wfx.nBlockAlign);
    // The source offers 16-bit PCM itself: nothing stands between it and the grabber.
    EXPECT_EQ(ClassOf(g.source.get()), g.UpstreamOfGrabber());

    EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
    const std::vector<int16_t> got = Samples(g.collector.bytes);
    // ffmpeg is asked for the same downmix: min(6, 2) = 2 for surround, min(1, 2) = 1 for mono.
    const std::vector<int16_t> want = DecodeWithFfmpeg(path, std::min(c.sourceChannels, 2));
    // Without this, two empty results would compare as equal and the test would prove nothing.
    ASSERT_FALSE(want.empty());
    if (c.lossless) {
      EXPECT_EQ(want, got);
    } else {
      EXPECT_EQ(want.size(), got.size());
      EXPECT_LE(MaxDifference(want, got), 1);
    }
    // The stamp put every sample at its byte offset: the file is the whole stream.
    EXPECT_EQ(g.collector.bytes, ReadBytes(g.outPath));
    // Sample times rise from 0 in step with the data.
    ASSERT_FALSE(g.collector.times.empty());
    EXPECT_EQ(0.0, g.collector.times.front());
    for (std::size_t i = 1; i < g.collector.times.size(); ++i) {
      // Strictly greater, so two buffers with the same start time fail as well.
      EXPECT_GT(g.collector.times[i], g.collector.times[i - 1]);
    }
  }
}

TEST(MediaGraph, ConnectInsertsAConverterWhereTheTypesDoNotMeet) {
  // A first grabber takes the source's own float samples; its output offers only those, which
  // the PCM grabber behind it refuses, so the graph puts its converter in between.
  struct Case {
    const char* name;
    const char* source;
    const char* options;
    int channels;
  } cases[] = {{"float.mp3", kStereoTone, "-c:a libmp3lame", 2},
               {"surround-float.wav", kSurroundTone, "-c:a pcm_f32le", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeAudio(c.name, c.source, c.options);
    // The parts are put together by hand because Open would connect the source straight to the PCM
    // grabber. The same members are filled, so Format, UpstreamOfGrabber and RunToEnd still work.
    CaptureGraph g;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                     g.graph.putVoid()));
    ASSERT_EQ(S_OK, g.graph->AddSourceFilter(Wide(path).c_str(), u"Source", g.source.put()));
    Com<ISampleGrabber> floats;
    Com<IBaseFilter> floatsFilter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_ISampleGrabber,
                                     floats.putVoid()));
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_IEEE_FLOAT;
    floats->SetMediaType(&mt);
    floats->QueryInterface(IID_IBaseFilter, floatsFilter.putVoid());
    ASSERT_EQ(S_OK, g.graph->AddFilter(floatsFilter.get(), u"Floats"));
    Com<IPin> sourceOut(PinOf(g.source.get(), PINDIR_OUTPUT));
    Com<IPin> floatsIn(PinOf(floatsFilter.get(), PINDIR_INPUT));
    ASSERT_EQ(S_OK, g.graph->Connect(sourceOut.get(), floatsIn.get()));
    // Shows that the source itself delivers float here, so any converter found later was added for
    // the second connection and not for this one.
    EXPECT_EQ(ClassOf(g.source.get()), [&] {
      Com<IPin> peer;
      Com<IBaseFilter> f;
      floatsIn->ConnectedTo(peer.put());
      peer->QueryFilter(f.put());
      return ClassOf(f.get());
    }());

    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_ISampleGrabber,
                                     g.grabber.putVoid()));
    // The type from the first grabber is reused with another subtype; the major type stays audio.
    mt.subtype = MEDIASUBTYPE_PCM;
    g.grabber->SetMediaType(&mt);
    g.grabber->QueryInterface(IID_IBaseFilter, g.grabberFilter.putVoid());
    ASSERT_EQ(S_OK, g.graph->AddFilter(g.grabberFilter.get(), u"AudioGrabber"));
    Com<IPin> floatsOut(PinOf(floatsFilter.get(), PINDIR_OUTPUT));
    Com<IPin> pcmIn(PinOf(g.grabberFilter.get(), PINDIR_INPUT));
    // The direct attempt must fail first. It proves that the two pins share no type, so the
    // success of Connect below can only come from an extra filter.
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES,
              g.graph->ConnectDirect(floatsOut.get(), pcmIn.get(), nullptr));
    ASSERT_EQ(S_OK, g.graph->Connect(floatsOut.get(), pcmIn.get()));
    const CLSID between = g.UpstreamOfGrabber();
    EXPECT_NE(ClassOf(floatsFilter.get()), between);
    // A failed lookup would also differ from the float grabber's class, so GUID_NULL is ruled out
    // separately.
    EXPECT_NE(GUID_NULL, between);
    const WAVEFORMATEX wfx = g.Format();
    EXPECT_EQ(16, wfx.wBitsPerSample);
    // Both cases end in stereo, so the 6-channel file also shows that the inserted filter mixes
    // down as well as changing the sample format.
    EXPECT_EQ(2, wfx.nChannels);
    g.grabber->SetCallback(&g.collector, 1);

    // A renderer to end the stream.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                     g.writer.putVoid()));
    ASSERT_EQ(S_OK, g.graph->AddFilter(g.writer.get(), u"File Writer"));
    Com<IFileSinkFilter> sink;
    g.writer->QueryInterface(IID_IFileSinkFilter, sink.putVoid());
    sink->SetFileName(Wide(path + ".out").c_str(), nullptr);
    auto* stampFilter = new ByteStamp;
    stampFilter->NonDelegatingQueryInterface(IID_IBaseFilter, g.stamp.putVoid());
    ASSERT_EQ(S_OK, g.graph->AddFilter(g.stamp.get(), u"Stamp"));
    Com<IPin> grabOut(PinOf(g.grabberFilter.get(), PINDIR_OUTPUT));
    Com<IPin> stampIn(PinOf(g.stamp.get(), PINDIR_INPUT));
    Com<IPin> stampOut(PinOf(g.stamp.get(), PINDIR_OUTPUT));
    Com<IPin> writerIn(PinOf(g.writer.get(), PINDIR_INPUT));
    ASSERT_EQ(S_OK, g.graph->Connect(grabOut.get(), stampIn.get()));
    ASSERT_EQ(S_OK, g.graph->Connect(stampOut.get(), writerIn.get()));

    EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
    const std::vector<int16_t> want = DecodeWithFfmpeg(path, std::min(c.channels, 2));
    // The collector counts bytes and ffmpeg's result counts 16-bit samples, hence the division by
    // 2.
    EXPECT_EQ(want.size(), g.collector.bytes.size() / 2);
    EXPECT_LE(MaxDifference(want, Samples(g.collector.bytes)), 1);
  }
}

TEST(MediaGraph, TakesTheAudioOfAVideoFile) {
  const std::string path = TestPath("clip.avi");
  // The video stream is mapped first, so a source that simply took stream 0 would not find the
  // audio.
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=64x48:rate=10:d=2 -f lavfi -i \"" +
                        std::string(kStereoTone) +
                        "\" -map 0:v -map 1:a -c:v mpeg4 -c:a pcm_s16le " + Quote(path)));
  CaptureGraph g;
  ASSERT_EQ(S_OK, g.Open(path));
  EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
  // PCM in the container is lossless, so the comparison is exact.
  EXPECT_EQ(DecodeWithFfmpeg(path, 2), Samples(g.collector.bytes));
}

TEST(MediaGraph, RefusesWhatIsNoMedia) {
  const std::string folder = TestPath("folder");
  std::filesystem::create_directory(folder);
  WriteBytes(TestPath("empty.wav"), {});
  std::vector<uint8_t> noise(100000);
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(4);
  for (auto& b : noise) {
    b = static_cast<uint8_t>(random());
  }
  WriteBytes(TestPath("noise.mp3"), noise);
  // A file that is not media at all fails to load; noise that looks like an MP3 by its name
  // loads but offers no audio to connect.
  for (const auto& [path, loads] :
       {std::pair{TestPath("missing.wav"), false}, std::pair{folder, false},
        std::pair{TestPath("empty.wav"), false}, std::pair{TestPath("noise.mp3"), true}}) {
    SCOPED_TRACE(path);
    Com<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                     graph.putVoid()));
    Com<IBaseFilter> source;
    // The flag covers loading alone. Whether a file loads or not, the later checks expect no audio
    // pin and a failed RenderFile.
    EXPECT_EQ(loads,
              SUCCEEDED(graph->AddSourceFilter(Wide(path).c_str(), u"Source", source.put())));
    if (source.get() != nullptr) {
      // The temporary holder releases a pin that turns up against expectation, so even a failing
      // check does not leak it.
      EXPECT_EQ(nullptr, Com<IPin>(PinOf(source.get(), PINDIR_OUTPUT)).get());
    }
    EXPECT_TRUE(FAILED(graph->RenderFile(Wide(path).c_str(), nullptr)));
  }
}

// A named pipe that nobody writes to: opening it for reading alone would wait for a writer for
// ever. The source gives up after the graph's open guard, as on any stalled input.
TEST(MediaGraph, PipeWithoutAWriterFailsInsteadOfHanging) {
  const std::string pipe = TestPath("nobody.mp3");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  constexpr DWORD kGuardMs = 200;  // shorter than the layer's own, for speed
  const auto start = std::chrono::steady_clock::now();
  // The open runs on its own thread so that this one can give up waiting. The path is captured by
  // reference, which holds because the future is waited for before the path leaves scope.
  auto opening = std::async(std::launch::async, [&pipe] {
    Com<IGraphBuilder> graph;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                     graph.putVoid()));
    Com<IOpenStallGuard> guard;
    EXPECT_EQ(S_OK, graph->QueryInterface(IID_IOpenStallGuard, guard.putVoid()));
    // Zero is refused rather than taken as no wait or no limit, and the next call still sets a
    // valid guard.
    EXPECT_EQ(E_INVALIDARG, guard->SetOpenStallTimeout(0));
    EXPECT_EQ(S_OK, guard->SetOpenStallTimeout(kGuardMs));
    Com<IBaseFilter> source;
    return graph->AddSourceFilter(Wide(pipe).c_str(), u"Source", source.put());
  });
  if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the source hangs on the pipe";
    // A writer that comes and goes lets the blocked open return, so the test can end.
    const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
    }
  }
  // This get waits for the thread to finish, so the time measured below covers the whole open.
  EXPECT_TRUE(FAILED(opening.get()));
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the source really waited for the guard and did not fail for some
  // other reason at once.
  EXPECT_GE(waited, std::chrono::milliseconds(kGuardMs));
  // The graph's guard, not the layer's own 3000 ms, ended the wait.
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
}

TEST(MediaGraph, FileWithoutAudioHasNothingToConnect) {
  const std::string path = TestPath("silent.avi");
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=64x48:rate=10:d=1 -c:v mpeg4 " + Quote(path)));
  CaptureGraph g;
  // Open gets as far as the pin lookup and returns E_FAIL there, after the source member has been
  // filled.
  EXPECT_TRUE(FAILED(g.Open(path)));
  EXPECT_NE(nullptr, g.source.get());  // the file opens; it just has no audio pin
  Com<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                   graph.putVoid()));
  // RenderFile loads the file by itself and reports the specific code for having nothing it can
  // render, not just some failure.
  EXPECT_EQ(VFW_E_CANNOT_RENDER, graph->RenderFile(Wide(path).c_str(), nullptr));
}

TEST(MediaGraph, DurationIsKnownOrReportedUnknown) {
  const std::string known = MakeAudio("known.flac", kStereoTone, "-c:a flac");
  const std::string unknown = TestPath("streamed.flac");
  // Writing through a pipe keeps ffmpeg from seeking back to put the total length into the FLAC
  // header, so this file does not state its duration.
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i \"" + std::string(kStereoTone) + "\" -f flac - | cat > " +
                        Quote(unknown)));
  for (const auto& [path, expected] : {std::pair{known, 4.0}, std::pair{unknown, 0.0}}) {
    SCOPED_TRACE(path);
    Com<IGraphBuilder> graph;
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_FilterGraph, nullptr, 7, IID_IGraphBuilder, graph.putVoid()));
    ASSERT_EQ(S_OK, graph->RenderFile(Wide(path).c_str(), nullptr));
    Com<IMediaPosition> position;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaPosition, position.putVoid()));
    // Starts at a value that neither case expects, so the unknown case passes only if the call
    // really writes 0.
    REFTIME length = -1;
    const HRESULT hr = position->get_Duration(&length);
    EXPECT_NEAR(expected, length, 0.01);
    // The known file must succeed with about 4 seconds; the streamed one must fail and still set
    // the length to 0.
    EXPECT_EQ(expected > 0, SUCCEEDED(hr));
  }
  // The streamed file decodes all the same.
  CaptureGraph g;
  ASSERT_EQ(S_OK, g.Open(unknown));
  EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
  EXPECT_EQ(DecodeWithFfmpeg(unknown, 2), Samples(g.collector.bytes));
}

TEST(MediaGraph, TruncatedFileDecodesAsFarAsItGoes) {
  for (const char* name : {"cut.flac", "cut.mp3", "cut.wav"}) {
    SCOPED_TRACE(name);
    const std::string full = MakeAudio(std::string("full-") + name, kStereoTone,
                                       std::string(name) == "cut.mp3" ? "-c:a libmp3lame" : "");
    std::vector<uint8_t> bytes = ReadBytes(full);
    // Cuts the file at an arbitrary byte, usually inside a frame. The WAV header still announces
    // the full size, so the source has to stop at the real end of the data.
    bytes.resize(bytes.size() / 2);
    const std::string path = TestPath(name);
    WriteBytes(path, bytes);
    CaptureGraph g;
    ASSERT_EQ(S_OK, g.Open(path));
    EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
    // About half of the 4 s tone: 44100 frames of 4 bytes a second.
    const double seconds = static_cast<double>(g.collector.bytes.size()) / (44100 * 4);
    // The bounds allow 0.4 seconds either side of 2, since half the bytes of a compressed file
    // need not be half the time. In bytes that is 282240 to 423360.
    EXPECT_GT(seconds, 1.6);
    EXPECT_LT(seconds, 2.4);
  }
}

TEST(MediaGraph, OneShotGrabberEndsTheStreamAfterOneSample) {
  const std::string path = MakeAudio("tone.wav", kStereoTone, "-c:a pcm_s16le");
  CaptureGraph g;
  ASSERT_EQ(S_OK, g.Open(path));
  // Set after connecting and before running, so it applies from the first sample.
  g.grabber->SetOneShot(TRUE);
  EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
  EXPECT_EQ(1u, g.collector.times.size());
  // The one sample is also passed downstream: the file holds the same bytes the callback received.
  EXPECT_EQ(g.collector.bytes, ReadBytes(g.outPath));
}

TEST(MediaGraph, ARunThatFailsLeavesEveryFilterStopped) {
  const std::string path = MakeAudio("tone.wav", kStereoTone, "-c:a pcm_s16le");
  CaptureGraph g;
  ASSERT_EQ(S_OK, g.Open(path));
  // The writer cannot open its file, after the filters before it in the graph have started.
  Com<IFileSinkFilter> sink;
  g.writer->QueryInterface(IID_IFileSinkFilter, sink.putVoid());
  // The name is accepted although its folder does not exist; the failure comes when the graph
  // starts.
  ASSERT_EQ(S_OK, sink->SetFileName(Wide(TestPath("missing/out.wav")).c_str(), nullptr));
  Com<IMediaControl> control;
  g.graph->QueryInterface(IID_IMediaControl, control.putVoid());
  EXPECT_TRUE(FAILED(control->Run()));
  for (IBaseFilter* filter :
       {g.source.get(), g.grabberFilter.get(), g.stamp.get(), g.writer.get()}) {
    // Starts as running, so a GetState that leaves the value alone fails the check.
    FILTER_STATE state = State_Running;
    filter->GetState(0, &state);
    EXPECT_EQ(State_Stopped, state);
  }
  // Stopped, the graph can be taken apart and run again.
  ASSERT_EQ(S_OK, sink->SetFileName(Wide(g.outPath).c_str(), nullptr));
  // The same filters and connections are used again; only the file name has changed.
  EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
}

void OnGraphEvent(void* context) {
  // The counter is atomic because the notification may arrive on a thread other than the test's.
  ++*static_cast<std::atomic<int>*>(context);
}

TEST(MediaGraph, ReportsTheEndOnceThroughTheNotifyCallbackAndRunsAgain) {
  const std::string path = MakeAudio("tone.wav", kStereoTone, "-c:a pcm_s16le");
  CaptureGraph g;
  ASSERT_EQ(S_OK, g.Open(path));
  Com<IMediaEventEx> events;
  ASSERT_EQ(S_OK, g.graph->QueryInterface(IID_IMediaEventEx, events.putVoid()));
  std::atomic<int> notified{0};
  // Registered before the run, so the notification for its end cannot be missed.
  events->SetNotifyCallback(&OnGraphEvent, &notified);
  EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
  EXPECT_EQ(1, notified.load());
  LONG code = 0;
  LONG_PTR p1 = 0;
  LONG_PTR p2 = 0;
  // Waiting for completion leaves the event in the queue, so it can still be read here with a
  // timeout of 0.
  EXPECT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(EC_COMPLETE, code);
  // With no wait allowed, E_ABORT means the queue is empty: the end was queued once and not once
  // per filter.
  EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));

  // A second run starts from the beginning again.
  const std::vector<uint8_t> first = g.collector.bytes;
  // Collector appends, so without this the second run would be added behind the first and the
  // comparison would fail.
  g.collector.bytes.clear();
  EXPECT_EQ(EC_COMPLETE, g.RunToEnd());
  EXPECT_EQ(first, g.collector.bytes);
  // Unhooked while the counter still exists; it is destroyed before the graph when the test ends.
  events->SetNotifyCallback(nullptr, nullptr);
}

// Holds the streaming thread in the callback until released, like the decoder's hand-over.
class Blocker final : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  // As with Collector, the scope owns the object and the counts are fixed.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
  HRESULT BufferCB(double, BYTE*, LONG) override {
    std::unique_lock lock(m);
    ++calls;
    // The same condition variable serves both directions: here it tells the test that a buffer has
    // arrived, and later the test uses it to let this thread go on.
    cv.notify_all();
    // The wait gives up the mutex, which lets the test look at the call count. The flag is never
    // reset, so later buffers pass straight through.
    cv.wait(lock, [this] { return released; });
    return S_OK;
  }
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;
  bool released = false;
};

TEST(MediaGraph, StopEndsTheStreamingThreadMidStream) {
  const std::string path = MakeAudio("tone.flac", kStereoTone, "-c:a flac");
  // Declared before the graph and so destroyed after it, because the grabber keeps calling it
  // until the graph is stopped.
  Blocker blocker;
  CaptureGraph g;
  ASSERT_EQ(S_OK, g.Open(path));
  ASSERT_EQ(S_OK, g.grabber->SetCallback(&blocker, 1));
  Com<IMediaControl> control;
  g.graph->QueryInterface(IID_IMediaControl, control.putVoid());
  ASSERT_EQ(S_OK, control->Run());
  {
    std::unique_lock lock(blocker.m);
    // Waits until the streaming thread is inside the callback, so Stop is called on a stream that
    // has begun.
    blocker.cv.wait(lock, [&] { return blocker.calls > 0; });
    // Must come before Stop. Stop has to wait for the streaming thread, and that thread would
    // still be held in the callback, so neither could go on.
    blocker.released = true;
    blocker.cv.notify_all();
  }
  EXPECT_EQ(S_OK, control->Stop());
  // -1 is no valid filter state, so the check depends on GetState writing a value.
  OAFilterState state = -1;
  control->GetState(0, &state);
  EXPECT_EQ(State_Stopped, state);
}

}  // namespace
}  // namespace wavro::test
