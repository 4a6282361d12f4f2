/*
 * Encodes generated tones through the writer's COM interfaces, decodes the finished files again
 * and compares format, length and sound with what went in. Profiles come from the built-in lists
 * or from XML assembled here, and WriteSession then carries one file from input format over file
 * name and timed samples to EndWriting. ExpectTone judges most results. Other tests call the
 * writer directly, to pin the error codes for steps taken out of order. The order is fixed:
 * profile, input format, file name and BeginWriting, an optional preprocessing pass, samples,
 * EndWriting.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/wmf/wmfobjects.h"
#include "platform/wmf/wmsdk.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

using namespace wmf;
using wavro::test::TestPath;

namespace {

// Tones come through the codec far above this; a shifted, swapped or garbled channel falls below.
constexpr double kMinSnr = 30;

// The last two fields are derived and have to agree with the rest: 44100 Hz, 2 channels and 16
// bits give a block of 4 bytes and 176400 bytes per second. WriteSession::TimeOf divides by that
// second figure.
WAVEFORMATEX Pcm(int rate, int channels, int bits) {
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = static_cast<WORD>(channels);
  wf.nSamplesPerSec = static_cast<DWORD>(rate);
  wf.wBitsPerSample = static_cast<WORD>(bits);
  wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
  return wf;
}

// The version is set before loading because `index` counts within that version's list. Failures
// are only recorded, so the result can be null and a caller that depends on it has to check. Adopt
// takes over the reference each out parameter delivers.
ComPtr<IWMProfile> SystemProfile(WMT_VERSION version, DWORD index) {
  IWMProfileManager* raw = nullptr;
  EXPECT_EQ(WMCreateProfileManager(&raw), S_OK);
  auto manager = ComPtr<IWMProfileManager>::Adopt(raw);
  IWMProfileManager2* m2 = nullptr;
  EXPECT_EQ(manager->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&m2)), S_OK);
  auto manager2 = ComPtr<IWMProfileManager2>::Adopt(m2);
  EXPECT_EQ(manager2->SetSystemProfileVersion(version), S_OK);
  IWMProfile* profile = nullptr;
  EXPECT_EQ(manager->LoadSystemProfile(index, &profile), S_OK);
  return ComPtr<IWMProfile>::Adopt(profile);
}

// Counterpart of SystemProfile for profiles given as XML. Text the manager rejects fails the
// expectation here and leaves the returned pointer null.
ComPtr<IWMProfile> PrxProfile(const std::u16string& xml) {
  IWMProfileManager* raw = nullptr;
  EXPECT_EQ(WMCreateProfileManager(&raw), S_OK);
  auto manager = ComPtr<IWMProfileManager>::Adopt(raw);
  IWMProfile* profile = nullptr;
  EXPECT_EQ(manager->LoadProfileByData(xml.c_str(), &profile), S_OK);
  return ComPtr<IWMProfile>::Adopt(profile);
}

// `streamAttrs` goes unescaped into the streamconfig tag, which is how the tests choose constant
// or variable bit rate. The defaults fit together: tag 353 is 0x161, WMA version 2, and 8000 bytes
// per second are the 64000 bits per second of the bitrate attribute.
std::u16string PrxAudio(const char* streamAttrs, int tag = 353, int channels = 2, int rate = 44100,
                        int avgBytes = 8000) {
  const std::string text =
      "<profile version=\"589824\" name=\"Test\"><streamconfig "
      "majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
      "inputname=\"Audio409\" bitrate=\"64000\" " +
      std::string(streamAttrs) +
      "><wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\">"
      "<waveformatex wFormatTag=\"" +
      std::to_string(tag) + "\" nChannels=\"" + std::to_string(channels) + "\" nSamplesPerSec=\"" +
      std::to_string(rate) + "\" nAvgBytesPerSec=\"" + std::to_string(avgBytes) +
      "\" nBlockAlign=\"2973\" wBitsPerSample=\"16\" codecdata=\"008800000F0036B30000\"/>"
      "</wmmediatype></streamconfig></profile>";
  // Widens char by char, which is correct only while the text is plain ASCII.
  return std::u16string(text.begin(), text.end());
}

// Drives the writer as the converter does: input type, file name, samples timed by the bytes
// written before them.
class WriteSession {
 public:
  // Uses EXPECT because the ASSERT macros return from the enclosing function with a value, which a
  // constructor cannot do. A failure here is therefore recorded and the test runs on.
  explicit WriteSession(IWMProfile* profile) {
    IWMWriter* w = nullptr;
    EXPECT_EQ(WMCreateWriter(nullptr, &w), S_OK);
    writer_ = ComPtr<IWMWriter>::Adopt(w);
    EXPECT_EQ(writer_->SetProfile(profile), S_OK);
  }

  // Fetches the properties of input 0, replaces their media type and hands them back. The last
  // step is the one that counts: SetMediaType changes the properties object, while the writer
  // accepts or refuses the format in SetInputProps.
  HRESULT SetInput(const WAVEFORMATEX& wf) {
    format_ = wf;
    IWMInputMediaProps* props = nullptr;
    HRESULT hr = writer_->GetInputProps(0, &props);
    if (FAILED(hr)) return hr;
    auto hold = ComPtr<IWMInputMediaProps>::Adopt(props);
    // The media type holds a non-const pointer to the format, so it points at a local copy and not
    // at the caller's const record.
    WAVEFORMATEX copy = wf;
    WM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = WMMEDIASUBTYPE_PCM;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = wf.nSamplesPerSec;
    mt.formattype = WMFORMAT_WaveFormatEx;
    mt.cbFormat = sizeof copy;
    mt.pbFormat = reinterpret_cast<BYTE*>(&copy);
    hr = props->SetMediaType(&mt);
    return FAILED(hr) ? hr : writer_->SetInputProps(0, props);
  }

  // The name has to be set first, since BeginWriting refuses to start without one. The path is
  // widened char by char, so it must be ASCII.
  HRESULT Begin(const std::string& path) {
    const std::u16string wide(path.begin(), path.end());
    const HRESULT hr = writer_->SetOutputFilename(wide.c_str());
    return FAILED(hr) ? hr : writer_->BeginWriting();
  }

  // Turns a byte position into the writer's 100 ns units, rounded down. At 176400 bytes per
  // second, 17640 bytes give 1,000,000, or 0.1 s. SetInput must have run before, because the
  // divisor is zero until then.
  QWORD TimeOf(std::uint64_t bytes) const { return bytes * 10'000'000 / format_.nAvgBytesPerSec; }

  // Writes the PCM in blocks of `block` bytes; `preprocess` sends them to the preprocessing pass.
  HRESULT Feed(const std::vector<std::uint8_t>& pcm, size_t block, bool preprocess = false,
               std::uint64_t timeOffsetBytes = 0) {
    // Stays null for plain writing, and that null later selects WriteSample over PreprocessSample.
    IWMWriterPreprocess* pre = nullptr;
    if (preprocess) {
      EXPECT_EQ(writer_->QueryInterface(IID_IWMWriterPreprocess, reinterpret_cast<void**>(&pre)),
                S_OK);
    }
    auto holdPre = ComPtr<IWMWriterPreprocess>::Adopt(pre);
    // The last block may be shorter: 10 bytes in blocks of 4 go out as 4, 4 and 2. `block` must
    // not be zero, or the loop would not advance. The first failing call ends the feed and its
    // code is returned, so later blocks are not sent.
    for (size_t at = 0; at < pcm.size(); at += block) {
      const DWORD n = static_cast<DWORD>(std::min(block, pcm.size() - at));
      INSSBuffer* raw = nullptr;
      HRESULT hr = writer_->AllocateSample(n, &raw);
      if (FAILED(hr)) return hr;
      // This reference is dropped at the end of each turn, on the early return as well.
      auto sample = ComPtr<INSSBuffer>::Adopt(raw);
      BYTE* p = nullptr;
      DWORD len = 0;
      EXPECT_EQ(sample->GetBufferAndLength(&p, &len), S_OK);
      std::memcpy(p, pcm.data() + at, n);
      EXPECT_EQ(sample->SetLength(n), S_OK);
      // The offset moves only the time stamps, not the position in `pcm`, so a second feed can
      // leave a gap or continue an earlier one.
      const QWORD t = TimeOf(at + timeOffsetBytes);
      hr = pre ? pre->PreprocessSample(0, t, 0, raw) : writer_->WriteSample(0, t, 0, raw);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Gives access to the calls the session does not wrap, such as EndWriting.
  IWMWriter* operator->() const { return writer_.Get(); }
  // The session keeps the reference in `pre_`, so callers must not release the returned pointer
  // and may use it only while the session lives. It is null if the writer does not offer the
  // interface.
  IWMWriterPreprocess* Preprocess() {
    IWMWriterPreprocess* pre = nullptr;
    writer_->QueryInterface(IID_IWMWriterPreprocess, reinterpret_cast<void**>(&pre));
    pre_ = ComPtr<IWMWriterPreprocess>::Adopt(pre);
    return pre;
  }

 private:
  ComPtr<IWMWriter> writer_;
  ComPtr<IWMWriterPreprocess> pre_;
  WAVEFORMATEX format_{};
};

std::int64_t FramesOf(double seconds, int rate) {
  return static_cast<std::int64_t>(seconds * rate);
}

// The decoded file has the profile's format and the source's length (the codec works in frames
// of at most 2048 samples, so up to two frames more) and carries the tone on each channel.
void ExpectTone(const std::string& path, const char* codec, int channels, int rate, double seconds,
                double minSnr, bool distinct = true) {
  const wavro::test::DecodedFile d = wavro::test::DecodeFile(path);
  // A fatal failure leaves only this helper. The calling test continues after it.
  ASSERT_TRUE(d.ok) << path;
  EXPECT_EQ(d.codec, codec);
  EXPECT_EQ(d.channels, channels);
  EXPECT_EQ(d.rate, rate);
  const std::int64_t frames = FramesOf(seconds, rate);
  EXPECT_GE(d.Frames(), frames);
  // The extra rate / 100 allows another 10 ms. One second at 44100 Hz may thus decode to between
  // 44100 and 44100 + 4096 + 441 = 48637 frames.
  EXPECT_LE(d.Frames(), frames + 2 * 2048 + rate / 100);
  for (int c = 0; c < d.channels; ++c) {
    double gain = 0;
    // Without `distinct` the source had the same tone on all channels, so each decoded channel is
    // compared with tone 0. The ratio is taken against a fitted scale and would not notice a wrong
    // level, which is why the gain is checked separately.
    const double snr = wavro::test::ToneSnr(d, c, distinct ? c : 0, frames, &gain);
    EXPECT_GE(snr, minSnr) << "channel " << c << " of " << path;
    EXPECT_NEAR(gain, 1.0, 0.3) << "channel " << c << " of " << path;
  }
}

// One row names the profile to load and the codec, channel count and rate its file must decode to.
struct SystemCase {
  WMT_VERSION version;
  DWORD index;  // 0-based
  const char* codec;
  int channels;
  int rate;
};

class SystemProfileWrite : public ::testing::TestWithParam<SystemCase> {};

// Every entry the WMA settings offer: stereo 44.1 kHz 16-bit in, the profile's format out.
TEST_P(SystemProfileWrite, DecodesWithProfileFormatLengthAndTone) {
  const SystemCase c = GetParam();
  ComPtr<IWMProfile> profile = SystemProfile(c.version, c.index);
  ASSERT_TRUE(profile);
  WriteSession s(profile.Get());
  const WAVEFORMATEX in = Pcm(44100, 2, 16);
  ASSERT_EQ(s.SetInput(in), S_OK);
  const std::string path = TestPath("out.wma");
  ASSERT_EQ(s.Begin(path), S_OK);
  const double seconds = 1.0;
  // A mono profile gets the same tone on both input channels, since a downmix of two different
  // tones would match neither. The last argument of ExpectTone follows the same condition. Blocks
  // of 17640 bytes are 0.1 s each.
  ASSERT_EQ(s.Feed(wavro::test::TonePcm(44100, 2, 16, seconds, c.channels == 1), 17640), S_OK);
  ASSERT_EQ(s->EndWriting(), S_OK);
  ExpectTone(path, c.codec, c.channels, c.rate, seconds, kMinSnr, c.channels == 2);
}

// The rows start at index 3 for version 4 and 16 for version 7, exactly where
// EveryOtherEntryEncodes stops. Moving one boundary means moving the other, or entries go untested
// or are tested twice.
INSTANTIATE_TEST_SUITE_P(DialogEntries, SystemProfileWrite,
                         ::testing::Values(SystemCase{WMT_VER_4_0, 3, "wmav1", 1, 8000},
                                           SystemCase{WMT_VER_4_0, 4, "wmav1", 1, 16000},
                                           SystemCase{WMT_VER_4_0, 5, "wmav1", 1, 22050},
                                           SystemCase{WMT_VER_4_0, 6, "wmav1", 2, 22050},
                                           SystemCase{WMT_VER_4_0, 7, "wmav1", 2, 22050},
                                           SystemCase{WMT_VER_4_0, 8, "wmav1", 2, 44100},
                                           SystemCase{WMT_VER_4_0, 9, "wmav1", 2, 44100},
                                           SystemCase{WMT_VER_4_0, 10, "wmav1", 2, 44100},
                                           SystemCase{WMT_VER_7_0, 16, "wmav2", 1, 8000},
                                           SystemCase{WMT_VER_7_0, 17, "wmav2", 1, 22050},
                                           SystemCase{WMT_VER_7_0, 18, "wmav2", 2, 22050},
                                           SystemCase{WMT_VER_7_0, 19, "wmav2", 2, 22050},
                                           SystemCase{WMT_VER_7_0, 20, "wmav2", 2, 32000},
                                           SystemCase{WMT_VER_7_0, 21, "wmav2", 2, 44100},
                                           SystemCase{WMT_VER_7_0, 22, "wmav2", 2, 44100},
                                           SystemCase{WMT_VER_7_0, 23, "wmav2", 2, 44100}));

// The remaining entries of both lists must encode too.
TEST(SystemProfileWrite, EveryOtherEntryEncodes) {
  for (WMT_VERSION v : {WMT_VER_4_0, WMT_VER_7_0}) {
    const auto& list = SystemProfiles(v);
    const DWORD firstDialogEntry = v == WMT_VER_4_0 ? 3 : 16;
    for (DWORD i = 0; i < firstDialogEntry; ++i) {
      // The expected channels and rate are read from the profile data itself, so this loop needs
      // no table of its own.
      const StreamInfo& st = list[i]->streams[0];
      ComPtr<IWMProfile> profile = SystemProfile(v, i);
      WriteSession s(profile.Get());
      ASSERT_EQ(s.SetInput(Pcm(44100, 2, 16)), S_OK);
      const std::string path = TestPath("other" + std::to_string(v) + "_" + std::to_string(i));
      ASSERT_EQ(s.Begin(path), S_OK);
      ASSERT_EQ(s.Feed(wavro::test::TonePcm(44100, 2, 16, 0.5, st.channels == 1), 8820), S_OK);
      ASSERT_EQ(s->EndWriting(), S_OK);
      // ExpectTone reports from inside a helper, so the trace tells which profile failed. The
      // shift leaves the major version, and the entry is printed counting from 1, unlike the index
      // in the code.
      SCOPED_TRACE("version " + std::to_string(v >> 16) + " entry " + std::to_string(i + 1));
      ExpectTone(path, v == WMT_VER_4_0 ? "wmav1" : "wmav2", st.channels, static_cast<int>(st.rate),
                 0.5, kMinSnr, st.channels == 2);
    }
  }
}

struct InputCase {
  int rate, channels, bits;
  size_t block;  // bytes per sample handed to the writer
};

class InputFormats : public ::testing::TestWithParam<InputCase> {};

// PCM of other widths, rates and channel counts, and blocks that split frames, come out as the
// profile's 44.1 kHz stereo.
TEST_P(InputFormats, ConvertedToProfileFormat) {
  const InputCase c = GetParam();
  ComPtr<IWMProfile> profile = SystemProfile(WMT_VER_7_0, 23);
  WriteSession s(profile.Get());
  ASSERT_EQ(s.SetInput(Pcm(c.rate, c.channels, c.bits)), S_OK);
  const std::string path = TestPath("in.wma");
  ASSERT_EQ(s.Begin(path), S_OK);
  // Inputs with more than two channels carry one tone throughout, because folding them into stereo
  // would otherwise mix two. Mono input reaches both output channels as the first tone. Only true
  // stereo input is therefore checked with distinct tones.
  ASSERT_EQ(s.Feed(wavro::test::TonePcm(c.rate, c.channels, c.bits, 1.0, c.channels > 2), c.block),
            S_OK);
  ASSERT_EQ(s->EndWriting(), S_OK);
  ExpectTone(path, "wmav2", 2, 44100, 1.0, kMinSnr, c.channels == 2);
}

// Several block sizes cut through frames on purpose. 24-bit stereo has 6-byte frames and 1001 =
// 166 * 6 + 5, six 16-bit channels make 12-byte frames against blocks of 7, and 3 bytes end in the
// middle of a 16-bit sample. The writer has to carry the remainder into the next block.
INSTANTIATE_TEST_SUITE_P(Pcm, InputFormats,
                         ::testing::Values(InputCase{22050, 1, 8, 999},
                                           InputCase{48000, 2, 24, 1001},
                                           InputCase{96000, 2, 32, 4096},
                                           InputCase{44100, 6, 16, 7}, InputCase{8000, 1, 16, 3}));

// A sample whose time lies beyond the end of what was written leaves silence in between.
TEST(Writer, GapInSampleTimesBecomesSilence) {
  ComPtr<IWMProfile> profile = SystemProfile(WMT_VER_7_0, 23);
  WriteSession s(profile.Get());
  ASSERT_EQ(s.SetInput(Pcm(44100, 2, 16)), S_OK);
  const std::string path = TestPath("gap.wma");
  ASSERT_EQ(s.Begin(path), S_OK);
  // A quarter second is 11025 frames or 44100 bytes, so the offset of four parts below is 176400
  // bytes.
  const auto part = wavro::test::TonePcm(44100, 2, 16, 0.25);
  ASSERT_EQ(s.Feed(part, 4410), S_OK);
  ASSERT_EQ(s.Feed(part, 4410, false, part.size() * 4), S_OK);  // resumes at 1.0 s
  ASSERT_EQ(s->EndWriting(), S_OK);
  const wavro::test::DecodedFile d = wavro::test::DecodeFile(path);
  ASSERT_TRUE(d.ok);
  EXPECT_GE(d.Frames(), FramesOf(1.25, 44100));
  EXPECT_LE(d.Frames(), FramesOf(1.25, 44100) + 2 * 2048);
  double quiet = 0;
  // The silence runs from 0.25 s to 1.0 s. The window stays 50 ms away from both ends, where the
  // codec's overlapping blocks can spread some of the tone into it.
  for (std::int64_t i = FramesOf(0.3, 44100); i < FramesOf(0.95, 44100); ++i) {
    quiet = std::max(quiet, std::abs(static_cast<double>(d.samples[0][static_cast<size_t>(i)])));
  }
  EXPECT_LT(quiet, 0.01);
}

// The sound's last frame decodes as well as the rest, and only silence follows it: the codec's
// blocks overlap, so the last one is only whole when a further block follows.
TEST(Writer, SoundEndsCleanly) {
  // Covers both codec versions in stereo, and version 2 again at 8 kHz mono, where the same number
  // of samples lasts much longer.
  for (auto [version, index] :
       {std::pair{WMT_VER_4_0, 10u}, std::pair{WMT_VER_7_0, 23u}, std::pair{WMT_VER_7_0, 16u}}) {
    SCOPED_TRACE("version " + std::to_string(version >> 16) + " entry " + std::to_string(index));
    ComPtr<IWMProfile> profile = SystemProfile(version, index);
    WriteSession s(profile.Get());
    ASSERT_EQ(s.SetInput(Pcm(44100, 2, 16)), S_OK);
    const std::string path = TestPath("end.wma");
    ASSERT_EQ(s.Begin(path), S_OK);
    ASSERT_EQ(s.Feed(wavro::test::TonePcm(44100, 2, 16, 1.0, true), 17640), S_OK);
    ASSERT_EQ(s->EndWriting(), S_OK);
    const wavro::test::DecodedFile d = wavro::test::DecodeFile(path);
    ASSERT_TRUE(d.ok);
    const std::int64_t frames = FramesOf(1.0, d.rate);
    // Fatal, because the loop below reads samples up to `frames`.
    ASSERT_GE(d.Frames(), frames);
    const std::vector<float>& left = d.samples[0];
    double signal = 0, noise = 0;
    // The tone is compared unscaled here, so a wrong level counts as noise too. At 44100 Hz the
    // window is 882 frames, at 8000 Hz 160. A ratio of 30 dB means the error has at most a
    // thousandth of the tone's energy.
    for (std::int64_t i = frames - d.rate / 50; i < frames; ++i) {  // the last 20 ms
      const double ref = wavro::test::ToneAt(static_cast<double>(i) / d.rate, 0);
      const double e = left[static_cast<size_t>(i)] - ref;
      signal += ref * ref;
      noise += e * e;
    }
    EXPECT_GE(10 * std::log10(signal / noise), kMinSnr);
    double after = 0;
    // Starts 5 ms after the end, 220 frames at 44100 Hz, to let the codec's ringing die away.
    for (std::int64_t i = frames + d.rate / 200; i < d.Frames(); ++i) {
      after = std::max(after, std::abs(static_cast<double>(left[static_cast<size_t>(i)])));
    }
    EXPECT_LT(after, 0.05);
  }
}

// Walks one writer through its states, adding one requirement at a time, so the order of the calls
// matters. Each refusal must leave the writer usable for the next step.
TEST(Writer, OrderAndFormatErrors) {
  IWMWriter* raw = nullptr;
  ASSERT_EQ(WMCreateWriter(nullptr, &raw), S_OK);
  auto w = ComPtr<IWMWriter>::Adopt(raw);
  EXPECT_EQ(w->BeginWriting(), NS_E_INVALID_REQUEST);  // no profile
  EXPECT_EQ(w->EndWriting(), S_OK);                    // nothing to end
  INSSBuffer* sample = nullptr;
  ASSERT_EQ(w->AllocateSample(16, &sample), S_OK);
  auto holdSample = ComPtr<INSSBuffer>::Adopt(sample);
  // A buffer can be allocated before there is a profile, but not written.
  EXPECT_EQ(w->WriteSample(0, 0, 0, sample), NS_E_INVALID_REQUEST);

  ComPtr<IWMProfile> profile = SystemProfile(WMT_VER_7_0, 23);
  ASSERT_EQ(w->SetProfile(profile.Get()), S_OK);
  DWORD inputs = 0;
  ASSERT_EQ(w->GetInputCount(&inputs), S_OK);
  EXPECT_EQ(inputs, 1u);
  EXPECT_EQ(w->BeginWriting(), NS_E_INVALID_REQUEST);  // no file name

  IWMInputMediaProps* props = nullptr;
  ASSERT_EQ(w->GetInputProps(0, &props), S_OK);
  auto holdProps = ComPtr<IWMInputMediaProps>::Adopt(props);
  GUID major{};
  ASSERT_EQ(props->GetType(&major), S_OK);
  EXPECT_EQ(major, MEDIATYPE_Audio);
  WAVEFORMATEX wf = Pcm(44100, 2, 16);
  wf.nBlockAlign = 3;  // does not match channels and width
  WM_MEDIA_TYPE mt{MEDIATYPE_Audio,
                   WMMEDIASUBTYPE_PCM,
                   TRUE,
                   FALSE,
                   44100,
                   WMFORMAT_WaveFormatEx,
                   nullptr,
                   sizeof wf,
                   reinterpret_cast<BYTE*>(&wf)};
  // The properties object takes the mismatched format without complaint. The refusal comes from
  // SetInputProps.
  ASSERT_EQ(props->SetMediaType(&mt), S_OK);
  EXPECT_EQ(w->SetInputProps(0, props), NS_E_INVALID_INPUT_FORMAT);
  mt.subtype = WMMEDIASUBTYPE_WMAudioV2;
  // `mt` still points at `wf`, so restoring the record repairs the format and leaves the
  // compressed subtype as the only thing wrong.
  wf = Pcm(44100, 2, 16);
  ASSERT_EQ(props->SetMediaType(&mt), S_OK);
  EXPECT_EQ(w->SetInputProps(0, props), NS_E_INVALID_INPUT_FORMAT);
  EXPECT_EQ(w->GetInputProps(1, &props), E_INVALIDARG);

  // A folder that does not exist cannot take the file.
  const std::u16string bad = u"/nonexistent-folder/x.wma";
  // Setting the name does not touch the disk, so the bad folder shows only in BeginWriting.
  // EndWriting after that failed start still succeeds.
  ASSERT_EQ(w->SetOutputFilename(bad.c_str()), S_OK);
  EXPECT_TRUE(FAILED(w->BeginWriting()));
  EXPECT_EQ(w->EndWriting(), S_OK);
}

// A name that looks like an FFmpeg protocol is still a file in the current folder.
TEST(Writer, RelativeNameIsAFile) {
  // Changes the directory of the whole process, so it stays in force for tests that run later in
  // it.
  ASSERT_EQ(chdir(wavro::test::TestDir().c_str()), 0);
  ComPtr<IWMProfile> profile = SystemProfile(WMT_VER_7_0, 23);
  WriteSession s(profile.Get());
  ASSERT_EQ(s.SetInput(Pcm(44100, 2, 16)), S_OK);
  ASSERT_EQ(s.Begin("pipe:1.wma"), S_OK);
  ASSERT_EQ(s.Feed(wavro::test::TonePcm(44100, 2, 16, 0.2), 4410), S_OK);
  ASSERT_EQ(s->EndWriting(), S_OK);
  // FFmpeg reads "pipe:1" as standard output. Finding the data on disk under the full name shows
  // that the name was not taken that way.
  EXPECT_GT(std::filesystem::file_size(TestPath("pipe:1.wma")), 1000u);
}

// Constant bit rate offers zero preprocessing passes: asking for one is an error, asking for none
// is allowed, and a pass cannot be started.
TEST(Preprocess, ConstantBitRateHasNoPass) {
  ComPtr<IWMProfile> profile = PrxProfile(PrxAudio("vbrenabled=\"0\""));
  ASSERT_TRUE(profile);
  WriteSession s(profile.Get());
  ASSERT_EQ(s.SetInput(Pcm(44100, 2, 16)), S_OK);
  IWMWriterPreprocess* pre = s.Preprocess();
  ASSERT_TRUE(pre);
  ASSERT_EQ(s.Begin(TestPath("cbr.wma")), S_OK);
  // Starts at a value other than the expected 0, so a call that leaves it untouched is noticed.
  DWORD max = 9;
  ASSERT_EQ(pre->GetMaxPreprocessingPasses(0, 0, &max), S_OK);
  EXPECT_EQ(max, 0u);
  EXPECT_EQ(pre->SetNumPreprocessingPasses(0, 0, 1), E_INVALIDARG);
  EXPECT_EQ(pre->SetNumPreprocessingPasses(0, 0, 0), S_OK);
  EXPECT_TRUE(FAILED(pre->BeginPreprocessingPass(0, 0)));
  // One pass writes directly.
  ASSERT_EQ(s.Feed(wavro::test::TonePcm(44100, 2, 16, 0.5), 8820), S_OK);
  ASSERT_EQ(s->EndWriting(), S_OK);
  ExpectTone(TestPath("cbr.wma"), "wmav2", 2, 44100, 0.5, kMinSnr);
}

// Both attribute sets, one plain and one with a peak rate, select variable bit rate by bit rate.
// BeginWriting still succeeds, and the missing pass is reported with the first sample.
TEST(Preprocess, BitRateVbrNeedsThePassFirst) {
  for (const char* attrs : {"vbrenabled=\"1\" vbrquality=\"0\" bitratemax=\"0\"",
                            "vbrenabled=\"1\" bitratemax=\"128000\""}) {
    ComPtr<IWMProfile> profile = PrxProfile(PrxAudio(attrs));
    ASSERT_TRUE(profile);
    WriteSession s(profile.Get());
    ASSERT_EQ(s.SetInput(Pcm(44100, 2, 16)), S_OK);
    ASSERT_EQ(s.Begin(TestPath("vbr1.wma")), S_OK);
    EXPECT_EQ(s.Feed(wavro::test::TonePcm(44100, 2, 16, 0.1), 4410), NS_E_INVALID_NUM_PASSES);
    // Pins the numeric value of the code. The cast is needed because HRESULT is signed and this
    // value has its top bit set.
    EXPECT_EQ(static_cast<std::uint32_t>(NS_E_INVALID_NUM_PASSES), 0xC00D0BD5u);
    EXPECT_EQ(s->EndWriting(), S_OK);
  }
}

// Two passes: the whole input to the preprocessing, then again for the file, times from 0.
TEST(Preprocess, TwoPassWritesTheSecondPass) {
  ComPtr<IWMProfile> profile = PrxProfile(PrxAudio("vbrenabled=\"1\" vbrquality=\"0\""));
  WriteSession s(profile.Get());
  ASSERT_EQ(s.SetInput(Pcm(44100, 2, 16)), S_OK);
  IWMWriterPreprocess* pre = s.Preprocess();
  const std::string path = TestPath("twopass.wma");
  ASSERT_EQ(s.Begin(path), S_OK);
  DWORD max = 0;
  ASSERT_EQ(pre->GetMaxPreprocessingPasses(0, 0, &max), S_OK);
  ASSERT_EQ(max, 1u);
  ASSERT_EQ(pre->SetNumPreprocessingPasses(0, 0, max), S_OK);
  ASSERT_EQ(pre->BeginPreprocessingPass(0, 0), S_OK);
  const auto pcm = wavro::test::TonePcm(44100, 2, 16, 1.0);
  // Feed stops at the first refused block, so nothing gets in and the pass can go on with the
  // right call.
  EXPECT_EQ(s.Feed(pcm, 8820), NS_E_INVALID_REQUEST);  // no plain samples during the pass
  ASSERT_EQ(s.Feed(pcm, 8820, true), S_OK);
  ASSERT_EQ(pre->EndPreprocessingPass(0, 0), S_OK);
  EXPECT_EQ(pre->BeginPreprocessingPass(0, 0), NS_E_INVALID_REQUEST);  // only one pass
  // Feeds the same data again with no offset, so the times restart at 0 as they did in the pass.
  ASSERT_EQ(s.Feed(pcm, 8820), S_OK);
  ASSERT_EQ(s->EndWriting(), S_OK);
  // 64 kbit/s from the format record's average bytes per second.
  ExpectTone(path, "wmav2", 2, 44100, 1.0, kMinSnr);
}

// A profile with a video stream offers a video input that takes no empty format; the writer
// here encodes audio only.
TEST(Writer, VideoInputOfAProfile) {
  std::u16string xml = PrxAudio("");
  const std::u16string video =
      u"<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\" "
      u"bitrate=\"300000\"><wmmediatype subtype=\"{33564D57-0000-0010-8000-00AA00389B71}\">"
      u"<videoinfoheader/></wmmediatype></streamconfig>";
  // Placed before the closing tag, the video stream becomes the second one and so input 1, while
  // the audio stays input 0.
  xml.insert(xml.find(u"</profile>"), video);
  ComPtr<IWMProfile> profile = PrxProfile(xml);
  ASSERT_TRUE(profile);
  IWMWriter* raw = nullptr;
  ASSERT_EQ(WMCreateWriter(nullptr, &raw), S_OK);
  auto w = ComPtr<IWMWriter>::Adopt(raw);
  ASSERT_EQ(w->SetProfile(profile.Get()), S_OK);
  DWORD count = 0;
  ASSERT_EQ(w->GetInputCount(&count), S_OK);
  ASSERT_EQ(count, 2u);
  IWMInputMediaProps* props = nullptr;
  ASSERT_EQ(w->GetInputProps(1, &props), S_OK);
  auto hold = ComPtr<IWMInputMediaProps>::Adopt(props);
  GUID major{};
  ASSERT_EQ(props->GetType(&major), S_OK);
  EXPECT_EQ(major, MEDIATYPE_Video);
  VIDEOINFOHEADER vih{};
  WM_MEDIA_TYPE mt{
      MEDIATYPE_Video, WMMEDIASUBTYPE_RGB24,         TRUE, FALSE, 0, WMFORMAT_VideoInfo, nullptr,
      sizeof vih,      reinterpret_cast<BYTE*>(&vih)};
  // The zeroed header is accepted by the properties object and refused by the writer, just as with
  // a bad audio format.
  ASSERT_EQ(props->SetMediaType(&mt), S_OK);
  EXPECT_EQ(w->SetInputProps(1, props), NS_E_INVALID_INPUT_FORMAT);
  const std::string path = TestPath("video.wma");
  const std::u16string wide(path.begin(), path.end());
  ASSERT_EQ(w->SetOutputFilename(wide.c_str()), S_OK);
  // The profile and the file name are accepted. Only the start of writing reports that video is
  // not implemented.
  EXPECT_EQ(w->BeginWriting(), E_NOTIMPL);
}

}  // namespace
