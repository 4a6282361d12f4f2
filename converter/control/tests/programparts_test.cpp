// The conversion job with the program's own decoder and encoders on files made by ffmpeg; every
// output is checked by decoding it again with ffmpeg.

#include "converter/control/cprogramparts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "converter/control/cconversionjob.h"
#include "converter/control/cheadlesshost.h"
#include "converter/decoding/cdecdshowaudio.h"
#include "converter/encoding/cgogostab.h"
#include "platform/acm/acmchoose.h"
#include "platform/acm/acmformats.h"
#include "tests/support/opencounter.h"
#include "tests/support/stallingpipe.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using wavro::test::MakeAudio;
using wavro::test::StallingPipe;
using wavro::test::TestPath;
using wavro::test::WritePrx;

// Left 440 Hz, right 660 Hz, so a swapped or dropped channel shows.
constexpr const char* kStereoTone = "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=";

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Tone(const std::string& name, double seconds) {
  return MakeAudio(name, kStereoTone + std::to_string(seconds), "-c:a flac -sample_fmt s16");
}

// ffprobe's view of the first audio stream: "codec,rate,channels".
std::string Probe(const std::string& path) {
  const std::string out = path + ".probe";
  Shell(
      "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
      "-of csv=p=0 '" +
      path + "' >'" + out + "'");
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  return line;
}

// The chunks of a RIFF WAVE file, when its sizes agree with the file.
struct Wave {
  bool valid = false;
  std::vector<BYTE> format;
  DWORD dataSize = 0;

  explicit Wave(const std::string& path) {
    const std::vector<BYTE> b = wavro::test::ReadBytes(path);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0 || wavro::test::Le32(&b[4]) != b.size() - 8)
      return;
    bool data = false;
    for (size_t at = 12; at + 8 <= b.size();) {
      const DWORD size = wavro::test::Le32(&b[at + 4]);
      if (at + 8 + size > b.size()) return;
      if (std::memcmp(&b[at], "fmt ", 4) == 0) format.assign(&b[at + 8], &b[at + 8] + size);
      if (std::memcmp(&b[at], "data", 4) == 0) {
        dataSize = size;
        data = true;
      }
      at += 8 + size + (size & 1);
    }
    valid = data && format.size() >= 16;
  }
  WORD Tag() const { return wavro::test::Le16(format.data()); }
};

// The passes' beginnings and ends in the order the job told them.
class RecordingHost : public CHeadlessHost {
 public:
  void PassStarted() override {
    CHeadlessHost::PassStarted();
    passes.push_back("start");
  }
  void PassFinished() override { passes.push_back("end"); }
  void Finished(int result, bool complete) override {
    CHeadlessHost::Finished(result, complete);
    passes.push_back(complete ? "end" : "stop");
  }
  std::vector<std::string> passes;
};

// Counts what passes through the program's decoder: opens, and the bytes since the last open.
struct DecoderLog {
  int opens = 0;
  std::vector<long long> bytesPerOpen;
};

class CountingDecoder : public CDecAudio {
 public:
  CountingDecoder(std::unique_ptr<CDecAudio> inner, DecoderLog& log)
      : m_inner(std::move(inner)), m_log(log) {}
  int GetProgress() override { return m_inner->GetProgress(); }
  int Read(BYTE** block, int maxBytes) override {
    const int n = m_inner->Read(block, maxBytes);
    if (n > 0) m_log.bytesPerOpen.back() += n;
    return n;
  }
  void Close() override { m_inner->Close(); }
  int Open(LPCSTR path) override {
    ++m_log.opens;
    m_log.bytesPerOpen.push_back(0);
    return m_inner->Open(path);
  }
  WAVEFORMATEX* GetFormat() override { return m_inner->GetFormat(); }

 private:
  std::unique_ptr<CDecAudio> m_inner;
  DecoderLog& m_log;
};

// The real job with the program's parts, on a host without a window.
struct Rig {
  RecordingHost host;
  DecoderLog decoder;
  std::unique_ptr<CConversionJob> job;
  int chooserAsked = 0;

  // sampleTimeoutMs: the decoder's stall guard.
  explicit Rig(DWORD sampleTimeoutMs = CDecDShowAudio::SAMPLE_TIMEOUT_MS) {
    CConversionParts parts = MakeProgramParts(sampleTimeoutMs);
    auto make = std::move(parts.makeDecoder);
    parts.makeDecoder = [make, this]() -> std::unique_ptr<CDecAudio> {
      return std::make_unique<CountingDecoder>(make(), decoder);
    };
    job = std::make_unique<CConversionJob>(host, host, std::move(parts), CAudioInfo::Role::Copy);
    Choose(std::nullopt);
  }

  // The host answers the format chooser with chosen, or keeps what the writer offers (the
  // decoder's own PCM), and counts how often it was asked.
  void Choose(std::optional<wavro::acm::FormatRecord> chosen) {
    host.SetWavFormatChooser([this, chosen](ACMFORMATCHOOSEA& afc) -> MMRESULT {
      ++chooserAsked;
      return chosen ? wavro::acm::AnswerFormatChoose(afc, chosen->wfx()) : MMSYSERR_NOERROR;
    });
  }

  int Convert(const std::string& input, int type, const std::string& output = "") {
    job->OnConversion(input, output, type);
    return job->LastErrorNumber();
  }
};

std::optional<wavro::acm::FormatRecord> Offered(WORD tag, DWORD rate, WORD bits, WORD channels) {
  auto format = wavro::acm::FindFormat(tag, rate, bits, channels);
  EXPECT_TRUE(format.has_value()) << tag;
  return format;
}

constexpr int kRate = 44100;

TEST(ProgramParts, EachFamilyWritesWhatFfmpegDecodesBackToTheSource) {
  struct Source {
    std::string path;
    int rate;
    int channels;
    std::vector<int16_t> pcm;
  };
  Source stereo{Tone("tone.flac", 3), kRate, 2, {}};
  Source mono{MakeAudio("mono.flac", "sine=frequency=500:sample_rate=22050:duration=3",
                        "-c:a flac -sample_fmt s16"),
              22050,
              1,
              {}};
  for (Source* s : {&stereo, &mono}) {
    s->pcm = wavro::test::DecodeWithFfmpeg(s->path);
    ASSERT_EQ(s->pcm.size(), 3u * s->rate * s->channels);
  }

  const struct {
    const char* name;
    const Source& source;
    int type;
    std::optional<wavro::acm::FormatRecord> chosen;  // WAV only
    const char* probe;
    double minSnr;    // 0: the samples of the source exactly
    int maxDelay;     // frames the codec may shift the signal by
    int extraFrames;  // frames the codec may add or drop at the ends
  } cases[] = {
      {"PCM WAV", stereo, kOutputWav, std::nullopt, "pcm_s16le,44100,2", 0, 0, 0},
      {"IMA ADPCM WAV", stereo, kOutputWav, Offered(0x11, kRate, 4, 2), "adpcm_ima_wav,44100,2", 20,
       0, 2048},
      {"Layer-3 WAV", stereo, kOutputLayer3Wav, std::nullopt, "mp3,44100,2", 20, 2400, 4096},
      {"MP3", stereo, kOutputMp3, std::nullopt, "mp3,44100,2", 20, 2400, 4096},
      {"WMA", stereo, kOutputWma, std::nullopt, "wmav2,44100,2", 20, 4096, 4096},
      {"mono PCM WAV", mono, kOutputWav, std::nullopt, "pcm_s16le,22050,1", 0, 0, 0},
      {"mono Layer-3 WAV", mono, kOutputLayer3Wav, std::nullopt, "mp3,22050,1", 20, 2400, 2048},
      {"mono MP3", mono, kOutputMp3, std::nullopt, "mp3,22050,1", 20, 2400, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Source& src = c.source;
    Rig rig;
    rig.Choose(c.chosen);
    rig.job->Settings().wmaSelect = 1;  // version 7, 128 kbit/s stereo
    rig.job->Settings().wma7 = 24;
    wavro::test::OpenCounter opens(src.path);
    ASSERT_EQ(rig.Convert(src.path, c.type), 0);
    // The duration probe, the graph and the tag step after it share one open.
    EXPECT_EQ(1, opens.Opens());
    EXPECT_TRUE(rig.host.Warnings().empty());
    EXPECT_TRUE(rig.host.Complete());
    EXPECT_FALSE(rig.host.IsRunning());
    EXPECT_EQ(rig.decoder.opens, 1);
    EXPECT_EQ(rig.decoder.bytesPerOpen.at(0), static_cast<long long>(src.pcm.size() * 2));
    EXPECT_EQ(rig.chooserAsked, c.type == kOutputWav ? 1 : 0);

    const std::string out = rig.job->GetOutputPath();
    EXPECT_EQ(out, fs::path(src.path)
                       .replace_extension(c.type == kOutputMp3   ? ".mp3"
                                          : c.type == kOutputWma ? ".wma"
                                                                 : ".wav")
                       .string());
    EXPECT_EQ(Probe(out), c.probe);
    if (c.type == kOutputWav || c.type == kOutputLayer3Wav) {
      const Wave wave(out);
      EXPECT_TRUE(wave.valid);
      EXPECT_EQ(wave.Tag(), c.type == kOutputLayer3Wav ? 0x55 : c.chosen ? 0x11 : WAVE_FORMAT_PCM);
    }
    const std::vector<int16_t> decoded = wavro::test::DecodeWithFfmpeg(out);
    if (c.minSnr == 0) {
      EXPECT_EQ(decoded, src.pcm);
    } else {
      EXPECT_NEAR(static_cast<double>(decoded.size()) / src.channels, 3.0 * src.rate,
                  c.extraFrames);
      EXPECT_GE(wavro::test::Snr(src.pcm, decoded, src.channels, c.maxDelay), c.minSnr);
    }
    fs::remove(out);
  }
}

// A cancelled chooser ends the conversion silently and writes nothing.
TEST(ProgramParts, ACancelledChooserWritesNothing) {
  const std::string in = Tone("tone.flac", 1);
  int asked = 0;
  Rig rig;
  rig.host.SetWavFormatChooser([&](ACMFORMATCHOOSEA&) -> MMRESULT {
    ++asked;
    return ACMERR_CANCELED;
  });
  EXPECT_EQ(rig.Convert(in, kOutputWav), -2);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(rig.host.Warnings().empty());
  EXPECT_FALSE(fs::exists(TestPath("tone.wav")));
  EXPECT_FALSE(rig.host.Complete());
  EXPECT_FALSE(rig.host.IsRunning());
}

// The MP3 library's loader tells the user through the host, and the conversion ends silently.
TEST(ProgramParts, AMissingMp3LibraryIsToldThroughTheHost) {
  const std::string in = Tone("tone.flac", 1);
  CGoGoStab::SetLibraryNameForTesting("nosuchgogo.dll");
  Rig rig;
  const int result = rig.Convert(in, kOutputMp3);
  CGoGoStab::SetLibraryNameForTesting("");
  EXPECT_EQ(result, -2);
  EXPECT_EQ(rig.host.Messages(), std::vector<std::string>{"It failed in reading GOGO.DLL"});
  EXPECT_TRUE(rig.host.Warnings().empty());
  EXPECT_FALSE(fs::exists(TestPath("tone.mp3")));
}

// The chooser once for the whole batch; every file, whatever its own shape, in the chosen format.
TEST(ProgramParts, ABatchOfWavFilesAsksForTheFormatOnce) {
  const struct {
    const char* name;
    int rate;
    double seconds;
  } files[] = {{"a.flac", 44100, 1.5}, {"b.flac", 48000, 1.0}, {"c.flac", 22050, 2.0}};
  std::vector<std::string> inputs;
  for (const auto& f : files)
    inputs.push_back(MakeAudio(f.name,
                               "sine=frequency=500:sample_rate=" + std::to_string(f.rate) +
                                   ":duration=" + std::to_string(f.seconds),
                               "-ac 2 -c:a flac -sample_fmt s16"));

  Rig rig;
  rig.Choose(Offered(0x11, 22050, 4, 1));
  ASSERT_TRUE(rig.job->BeginBatch());
  for (const std::string& in : inputs) rig.job->OnConversion(in, "", kOutputWav);
  rig.job->EndBatch();
  EXPECT_EQ(rig.chooserAsked, 1);
  EXPECT_TRUE(rig.host.Warnings().empty());
  EXPECT_EQ(rig.job->SavedWavFormat().GetCount(), 0);

  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    const std::string out = fs::path(inputs[i]).replace_extension(".wav").string();
    EXPECT_EQ(Probe(out), "adpcm_ima_wav,22050,1");
    EXPECT_TRUE(Wave(out).valid);
    const std::vector<int16_t> decoded = wavro::test::DecodeWithFfmpeg(out);
    EXPECT_NEAR(static_cast<double>(decoded.size()), files[i].seconds * 22050, 1024);
  }

  // Outside the batch the chooser is asked again.
  ASSERT_EQ(rig.Convert(inputs[0], kOutputWav, TestPath("single.wav")), 0);
  EXPECT_EQ(rig.chooserAsked, 2);
}

void ExpectWmaOfTheSource(const std::string& path, const std::vector<int16_t>& source,
                          double seconds) {
  EXPECT_EQ(Probe(path), "wmav2,44100,2");
  const std::vector<int16_t> decoded = wavro::test::DecodeWithFfmpeg(path);
  EXPECT_NEAR(static_cast<double>(decoded.size()) / 2, seconds * kRate, 4096);
  EXPECT_GE(wavro::test::Snr(source, decoded, 2, 4096), 15);
}

TEST(ProgramParts, TwoPassPrxDecodesTheInputTwice) {
  const std::string in = Tone("tone.flac", 2);
  const std::vector<int16_t> source = wavro::test::DecodeWithFfmpeg(in);
  Rig rig;
  rig.job->Settings().wmaSelect = 2;
  rig.job->Settings().wmaPRX = WritePrx("vbr.prx", true);
  rig.job->Settings().wma2Pass = 1;
  std::vector<bool> firstPass;  // what the progress display would say at every pump
  rig.host.SetProgressHandler([&]() { firstPass.push_back(rig.job->IsFirstOfTwoPasses()); });

  ASSERT_EQ(rig.Convert(in, kOutputWma), 0);
  EXPECT_TRUE(rig.host.Warnings().empty());
  EXPECT_EQ(rig.decoder.opens, 2);
  EXPECT_EQ(rig.decoder.bytesPerOpen,
            std::vector<long long>(2, static_cast<long long>(source.size() * 2)));
  EXPECT_EQ(rig.host.passes, (std::vector<std::string>{"start", "end", "start", "end"}));
  ASSERT_FALSE(firstPass.empty());
  EXPECT_TRUE(firstPass.front());
  EXPECT_FALSE(firstPass.back());
  ExpectWmaOfTheSource(rig.job->GetOutputPath(), source, 2);
}

// The writer's refusal turns the two-pass setting the way the profile needs, so the next try works.
TEST(ProgramParts, ThePrxMismatchHintFlipsTwoPass) {
  const std::string in = Tone("tone.flac", 1);
  const std::vector<int16_t> source = wavro::test::DecodeWithFfmpeg(in);
  Rig rig;
  CAudioInfo& settings = rig.job->Settings();
  settings.wmaSelect = 2;

  settings.wmaPRX = WritePrx("vbr.prx", true);
  settings.wma2Pass = 0;
  EXPECT_EQ(rig.Convert(in, kOutputWma), 814);
  ASSERT_EQ(rig.host.Warnings().size(), 1u);
  EXPECT_EQ(rig.host.Warnings()[0].caption, "Error No.0814");
  EXPECT_EQ(settings.wma2Pass, 1);
  EXPECT_EQ(rig.Convert(in, kOutputWma), 0);
  EXPECT_EQ(rig.decoder.opens, 3);
  ExpectWmaOfTheSource(rig.job->GetOutputPath(), source, 1);

  settings.wmaPRX = WritePrx("cbr.prx", false);
  EXPECT_EQ(rig.Convert(in, kOutputWma), 810);
  ASSERT_EQ(rig.host.Warnings().size(), 2u);
  EXPECT_EQ(rig.host.Warnings()[1].caption, "Error No.0810");
  EXPECT_EQ(settings.wma2Pass, 0);
  EXPECT_EQ(rig.Convert(in, kOutputWma), 0);
  EXPECT_EQ(rig.host.Warnings().size(), 2u);
  ExpectWmaOfTheSource(rig.job->GetOutputPath(), source, 1);
}

// Stop, pressed while a block is being converted, ends the conversion after that block with a
// complete file of what was converted so far; in the second pass of two as well.
TEST(ProgramParts, StopKeepsAValidShorterFile) {
  constexpr double kSeconds = 12;
  const std::string in = Tone("long.flac", kSeconds);
  const std::string prx = WritePrx("vbr.prx", true);
  const struct {
    const char* name;
    int type;
    bool twoPass;
  } cases[] = {{"WAV", kOutputWav, false},
               {"Layer-3 WAV", kOutputLayer3Wav, false},
               {"MP3", kOutputMp3, false},
               {"WMA", kOutputWma, false},
               {"two-pass WMA", kOutputWma, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.twoPass) {
      rig.job->Settings().wmaSelect = 2;
      rig.job->Settings().wmaPRX = prx;
      rig.job->Settings().wma2Pass = 1;
    }
    // Stop at the third block of the pass that writes the file.
    int pumps = 0;
    rig.host.SetProgressHandler([&]() {
      if (!rig.job->IsFirstOfTwoPasses() && ++pumps == 3) rig.job->OnStop();
    });
    ASSERT_EQ(rig.Convert(in, c.type), 0);
    EXPECT_TRUE(rig.host.Warnings().empty());
    EXPECT_FALSE(rig.host.Complete());
    EXPECT_FALSE(rig.host.IsRunning());
    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(rig.decoder.opens, c.twoPass ? 2 : 1);

    const std::string out = rig.job->GetOutputPath();
    if (c.type == kOutputWav || c.type == kOutputLayer3Wav) {
      EXPECT_TRUE(Wave(out).valid);
    }
    const double written = static_cast<double>(rig.decoder.bytesPerOpen.back()) / (kRate * 4);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, kSeconds / 2);
    const std::vector<int16_t> decoded = wavro::test::DecodeWithFfmpeg(out);
    EXPECT_NEAR(static_cast<double>(decoded.size()) / 2, written * kRate, 4096);
    fs::remove(out);
  }
}

// A conversion ended by a failing input: 1107 shown, the file of what came before it kept.
void ExpectFailedWithPartialWav(const Rig& rig, const std::string& out, double sourceSeconds) {
  EXPECT_EQ(rig.job->LastErrorNumber(), 1107);
  ASSERT_EQ(rig.host.Warnings().size(), 1u);
  EXPECT_EQ(rig.host.Warnings()[0].caption, "Error No.1107");
  EXPECT_FALSE(rig.host.Complete());
  const Wave wave(out);
  ASSERT_TRUE(wave.valid);
  EXPECT_EQ(wave.dataSize, rig.decoder.bytesPerOpen.at(0));
  const double written = static_cast<double>(wave.dataSize) / (kRate * 4);
  EXPECT_GT(written, 1);
  EXPECT_LT(written, sourceSeconds * 0.7);
  EXPECT_EQ(wavro::test::DecodeWithFfmpeg(out).size() * 2, wave.dataSize);
}

TEST(ProgramParts, AStalledInputEndsWith1107AndKeepsTheOutput) {
  // Long enough that opening (which reads ahead) never reaches the stall.
  constexpr double kSeconds = 60;
  const std::string mp3 =
      MakeAudio("source.mp3", kStereoTone + std::to_string(kSeconds), "-c:a libmp3lame -b:a 128k");
  std::vector<BYTE> stream = wavro::test::ReadBytes(mp3);
  const size_t limit = stream.size() * 6 / 10;
  const std::string pipe = TestPath("stalling.mp3");
  StallingPipe feeder(pipe, std::move(stream), limit);

  Rig rig(/*sampleTimeoutMs=*/1000);  // a stall guard shorter than the program's, for speed
  rig.Convert(pipe, kOutputWav, TestPath("partial.wav"));
  ExpectFailedWithPartialWav(rig, TestPath("partial.wav"), kSeconds);
}

// The input file cut to half its size while it is being converted.
TEST(ProgramParts, AnInputCutShortWhileConvertedEndsWith1107AndKeepsTheOutput) {
  constexpr double kSeconds = 12;
  for (const char* name : {"cut.wav", "cut.flac", "cut.mp3"}) {
    SCOPED_TRACE(name);
    const std::string in = MakeAudio(name, kStereoTone + std::to_string(kSeconds), "");
    Rig rig;
    int pumps = 0;
    rig.host.SetProgressHandler([&]() {
      if (++pumps == 3) fs::resize_file(in, fs::file_size(in) / 2);
    });
    rig.Convert(in, kOutputWav, TestPath("partial.wav"));
    ExpectFailedWithPartialWav(rig, TestPath("partial.wav"), kSeconds);
  }
}

}  // namespace
