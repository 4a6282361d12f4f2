// Whole conversions through the job into the program's own MP3 bridge (real LAME through the real
// libgogo.so) and Windows Media writer, checked by decoding the files again with ffmpeg.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/control/cconversionjob.h"
#include "converter/control/cheadlesshost.h"
#include "converter/control/cjobadapters.h"
#include "converter/control/tests/conversionfakes.h"
#include "converter/encoding/cencgogo.h"
#include "converter/encoding/cencwmvwma.h"
#include "platform/afxcore/cwinapp.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using wavro::test::CallLog;
using wavro::test::FakeWavWriter;
using wavro::test::TestPath;
using wavro::test::ToneDecoder;

constexpr int kRate = 44100;
constexpr int kSeconds = 2;

// Decodes a file to 44.1 kHz stereo 16-bit samples.
std::vector<std::int16_t> Decode(const std::string& path) {
  return wavro::test::DecodeWithFfmpeg(path, 2, 44100);
}

double Rms(const std::vector<std::int16_t>& s) {
  double sum = 0;
  for (std::int16_t v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

class JobWithEncoders : public ::testing::Test {
 protected:
  JobWithEncoders() {
    m_app.SetRegistryKey("TARN");
    CConversionParts parts;
    parts.makeDecoder = [] { return std::make_unique<ToneDecoder>(); };
    parts.SetEncoders(std::make_unique<FakeWavWriter>(m_log),
                      std::make_unique<CJobMp3EncoderOf<CEncGOGO>>(),
                      std::make_unique<CJobWmaWriterOf<CEncWMVWMA>>());
    m_job = std::make_unique<CConversionJob>(m_host, m_host, std::move(parts));
  }

  // Converts the tone and gives back the decoded output.
  std::vector<std::int16_t> Convert(int type, const std::string& output) {
    m_passes.clear();
    m_job->OnConversion(TestPath("tone.flac"), output.empty() ? "" : TestPath(output), type);
    EXPECT_TRUE(m_host.Warnings().empty())
        << m_host.Warnings().front().caption << " " << m_host.Warnings().front().text;
    EXPECT_TRUE(m_host.Complete());
    return Decode(m_host.OutputPath());
  }

  // Keeps the beginnings and ends of the passes.
  class Host : public CHeadlessHost {
   public:
    explicit Host(std::vector<std::string>& passes) : m_passes(passes) {}
    void PassStarted() override {
      m_passes.push_back("start");
      CHeadlessHost::PassStarted();
    }
    void PassFinished() override { m_passes.push_back("end"); }
    void Finished(int result, bool complete) override {
      m_passes.push_back(complete ? "end" : "stop");
      CHeadlessHost::Finished(result, complete);
    }

   private:
    std::vector<std::string>& m_passes;
  };

  CallLog m_log;
  std::vector<std::string> m_passes;
  CWinApp m_app{"Wavro"};
  Host m_host{m_passes};
  std::unique_ptr<CConversionJob> m_job;
};

// The source tone's level: 16000 / sqrt(2).
constexpr double kToneRms = 11313.7;

TEST_F(JobWithEncoders, Mp3AndLayer3Wav) {
  for (int type : {kOutputMp3, kOutputLayer3Wav}) {
    SCOPED_TRACE(type);
    const auto pcm = Convert(type, "out.txt");
    EXPECT_EQ(m_host.OutputPath(), TestPath(type == kOutputMp3 ? "out.mp3" : "out.wav"));
    const double seconds = static_cast<double>(pcm.size()) / 2 / kRate;
    EXPECT_NEAR(seconds, kSeconds, 0.1);
    EXPECT_NEAR(Rms(pcm), kToneRms, kToneRms * 0.1);
  }
}

TEST_F(JobWithEncoders, WmaAtHalfVolume) {
  m_job->Settings().VOL = 50;
  const auto pcm = Convert(kOutputWma, "");
  EXPECT_EQ(m_host.OutputPath(), TestPath("tone.wma"));
  const double seconds = static_cast<double>(pcm.size()) / 2 / kRate;
  EXPECT_NEAR(seconds, kSeconds, 0.2);
  EXPECT_NEAR(Rms(pcm), kToneRms / 2, kToneRms * 0.1);
}

// A VBR profile file first fails with 814 in one pass; the message turns two passes on, and the
// next conversion decodes the input twice and writes a file as long as the input once.
TEST_F(JobWithEncoders, WmaProfileThatNeedsTwoPasses) {
  m_job->Settings().wmaSelect = 2;
  m_job->Settings().wmaPRX = wavro::test::WritePrx("vbr.prx", true);
  m_job->Settings().wma2Pass = 0;
  m_job->OnConversion(TestPath("tone.flac"), "", kOutputWma);
  ASSERT_EQ(m_host.Warnings().size(), 1u);
  EXPECT_EQ(m_host.Warnings()[0].caption, "Error No.0814");
  EXPECT_EQ(m_job->Settings().wma2Pass, 1);

  m_job->Settings().wmaSelect = 2;
  m_passes.clear();
  m_job->OnConversion(TestPath("tone.flac"), "", kOutputWma);
  ASSERT_EQ(m_host.Warnings().size(), 1u) << m_host.Warnings().back().caption;
  EXPECT_EQ(m_passes, (std::vector<std::string>{"start", "end", "start", "end"}));
  const auto pcm = Decode(m_host.OutputPath());
  const double seconds = static_cast<double>(pcm.size()) / 2 / kRate;
  EXPECT_NEAR(seconds, kSeconds, 0.2);
  EXPECT_NEAR(Rms(pcm), kToneRms, kToneRms * 0.15);
}

// The loudness is measured on the PCM the encoder receives, on a thread beside it: every block
// of the last pass, after the volume, and the same in a measuring pass of its own.
TEST_F(JobWithEncoders, LoudnessIsMeasuredOnWhatTheEncoderReceives) {
  ToneDecoder tone;
  tone.Open("");
  wavro::loudness::LoudnessMeter direct;
  ASSERT_TRUE(direct.Open(2, kRate, 16));
  BYTE* block = nullptr;
  for (int n; (n = tone.Read(&block, 0)) > 0;) direct.Add(block, static_cast<std::size_t>(n));
  const wavro::loudness::Measurement reference = direct.Result();

  m_job->Loudness().SetMeasuring(true);
  Convert(kOutputMp3, "");
  const wavro::loudness::Measurement mp3 = m_job->Loudness().Meter().Result();
  EXPECT_NEAR(mp3.integrated, reference.integrated, 0.01);
  EXPECT_NEAR(mp3.truePeak, reference.truePeak, 1e-6);

  m_job->Settings().VOL = 50;
  Convert(kOutputWma, "");
  EXPECT_NEAR(m_job->Loudness().Meter().Result().integrated, reference.integrated - 6.02, 0.05);

  m_job->Settings().VOL = 100;
  EXPECT_EQ(m_job->MeasureInput(TestPath("tone.flac")), 0);
  EXPECT_NEAR(m_job->Loudness().Meter().Result().integrated, reference.integrated, 0.01);

  m_job->Loudness().SetMeasuring(false);
  EXPECT_EQ(m_job->MeasureInput(TestPath("tone.flac")), 0);
  EXPECT_FALSE(m_job->Loudness().Meter().IsOpen());
}

}  // namespace
