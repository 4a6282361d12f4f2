// Whole conversions of the newer types through the job with the program's own parts: the
// decoder at the source's own resolution, the settings step once per batch, the volume, and
// what a type cannot hold.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/control/cconversionjob.h"
#include "converter/control/cformatsettings.h"
#include "converter/control/cheadlesshost.h"
#include "converter/control/cprogramparts.h"
#include "foundation/errornumbers.h"
#include "platform/afxcore/cwinapp.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using wavro::test::Quote;
using wavro::test::RunFfmpeg;
using wavro::test::TestPath;

// The file decoded by ffmpeg as 32-bit samples, and its stream as ffprobe names it.
std::vector<std::int32_t> Decode32(const std::string& path) {
  std::string raw;
  const std::string command =
      "ffmpeg -nostdin -v error -i " + Quote(path) + " -f s32le -c:a pcm_s32le -";
  // If the pipe cannot be opened or ffmpeg prints nothing, the result is an empty vector, so a
  // caller has to check the size before it trusts a comparison.
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) raw.append(buf, n);
    ::pclose(p);
  }
  // Whole samples only: up to three trailing bytes are dropped by the division. The copy takes the
  // bytes as they are, so it needs a little-endian machine to match s32le.
  std::vector<std::int32_t> v(raw.size() / 4);
  std::memcpy(v.data(), raw.data(), v.size() * 4);
  return v;
}

std::string Stream(const std::string& path) {
  std::string out;
  // ffprobe prints the fields in its own order, not the requested one: the rate comes before the
  // channels, as in "flac,96000,6,24", and a newline ends the text.
  const std::string command =
      "ffprobe -v error -select_streams a:0 -show_entries "
      "stream=codec_name,channels,sample_rate,bits_per_raw_sample -of csv=p=0 " +
      Quote(path);
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Runs the job against a headless host whose settings step is steered by the members: answer edits
// the settings, cancel refuses them, and asked records each request.
class NewerTypes : public ::testing::Test {
 protected:
  NewerTypes() {
    m_app.SetRegistryKey("TARN");
    // The type is recorded before anything else, so a cancelled request counts as well. An empty
    // answer leaves the settings as the job offers them.
    m_host.SetFormatSettings([this](OutputType type, CFormatSettings& s) {
      asked.push_back(type);
      if (answer) answer(s);
      return cancel ? kErrorCancelled : 0;
    });
    m_job = std::make_unique<CConversionJob>(m_host, m_host, MakeProgramParts());
  }

  // A 24-bit 96 kHz 5.1 FLAC of two seconds.
  std::string HiRes(const std::string& name) {
    const std::string path = TestPath(name);
    EXPECT_TRUE(RunFfmpeg("-f lavfi -i \"" + std::string(wavro::test::kSurroundTone) +
                          "\" -t 2 -ar 96000 -c:a flac -sample_fmt s32 " + Quote(path)));
    return path;
  }

  // The empty output path makes the job name the file after the input, in the same folder.
  void Convert(const std::string& input, int type) { m_job->OnConversion(input, "", type); }

  CWinApp m_app{"Wavro"};
  CHeadlessHost m_host;
  // Declared after the host it refers to, so it is destroyed first.
  std::unique_ptr<CConversionJob> m_job;
  std::vector<OutputType> asked;
  std::function<void(CFormatSettings&)> answer;
  bool cancel = false;
};

TEST_F(NewerTypes, TheSourcesOwnSamplesReachTheFile) {
  const std::string in = HiRes("hi.flac");
  const std::vector<std::int32_t> source = Decode32(in);
  // 2 s * 96000 * 6 channels = 1152000 samples. This also keeps the exact comparisons below from
  // passing on two empty decodes.
  ASSERT_EQ(source.size(), 2u * 96000 * 6);
  struct Case {
    int type;
    const char* file;
    const char* stream;
    // Set for the lossless types, which must give back every sample. FLAC to FLAC would overwrite
    // its input, hence the _conv name; Opus is coded at 48 kHz, hence its rate.
    bool exact;
  } cases[] = {
      {kOutputFlac, "hi_conv.flac", "flac,96000,6,24\n", true},
      {kOutputAlac, "hi.m4a", "alac,96000,6,24\n", true},
      {kOutputOpus, "hi.opus", "opus,48000,6,N/A\n", false},
      {kOutputVorbis, "hi.ogg", "vorbis,96000,6,N/A\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each conversion outside a batch must ask again, exactly once.
    asked.clear();
    Convert(in, c.type);
    EXPECT_EQ(m_job->LastErrorNumber(), 0);
    EXPECT_EQ(m_host.OutputPath(), TestPath(c.file));
    EXPECT_EQ(asked, std::vector<OutputType>{static_cast<OutputType>(c.type)});
    EXPECT_EQ(Stream(m_host.OutputPath()), c.stream);
    if (c.exact) {
      EXPECT_TRUE(Decode32(m_host.OutputPath()) == source);
    }
  }
  EXPECT_TRUE(m_host.Warnings().empty());
}

// A batch asks for the settings at its first file only; the answer serves every file, and the
// volume reaches 24-bit samples.
TEST_F(NewerTypes, ABatchAsksOnceAndTheVolumeReachesWideSamples) {
  const std::string a = HiRes("a.flac");
  const std::string b = HiRes("b.flac");
  answer = [](CFormatSettings& s) {
    s.channels = 2;
    s.bits = 24;
  };
  m_job->Settings().VOL = 50;
  ASSERT_TRUE(m_job->BeginBatch());
  Convert(a, kOutputAlac);
  Convert(b, kOutputAlac);
  m_job->EndBatch();
  EXPECT_EQ(asked.size(), 1u);
  for (const char* out : {"a.m4a", "b.m4a"}) {
    SCOPED_TRACE(out);
    EXPECT_EQ(Stream(TestPath(out)), "alac,96000,2,24\n");
  }
  // Half the level of the same mix at full volume.
  m_job->Settings().VOL = 100;
  // The bits are left alone this time; only the mix to stereo has to match the batch's files.
  answer = [](CFormatSettings& s) { s.channels = 2; };
  Convert(a, kOutputFlac);
  const std::vector<std::int32_t> full = Decode32(TestPath("a_conv.flac"));
  const std::vector<std::int32_t> half = Decode32(TestPath("a.m4a"));
  ASSERT_EQ(full.size(), half.size());
  double worst = 0;
  // Dividing by 256 turns a 32-bit value into 24-bit steps, and by 512 halves it too. A full
  // sample of 1000 steps decodes to 256000 and gives 500; its half decodes to 128000 and also
  // gives 500.
  for (std::size_t i = 0; i < full.size(); ++i)
    worst = std::max(worst, std::fabs(half[i] / 256.0 - full[i] / 512.0));
  EXPECT_LT(worst, 3.0);  // in 24-bit steps: the two dithers and the rounding
}

TEST_F(NewerTypes, ACancelWritesNothingAndWhatATypeCannotHoldIsReported) {
  const std::string in = HiRes("c.flac");
  cancel = true;
  Convert(in, kOutputOpus);
  // The cancel is kept as the error number but shows no warning.
  EXPECT_EQ(m_job->LastErrorNumber(), kErrorCancelled);
  EXPECT_FALSE(std::filesystem::exists(TestPath("c.opus")));
  EXPECT_TRUE(m_host.Warnings().empty());

  cancel = false;
  answer = [](CFormatSettings& s) { s.rate = 192000; };  // more than AAC has: the nearest below
  Convert(in, kOutputAac);
  EXPECT_EQ(m_job->LastErrorNumber(), 0);
  EXPECT_EQ(Stream(m_host.OutputPath()), "aac,96000,6,N/A\n");

  std::string tones = "0.5*sin(2*PI*440*t)";
  // Nine more expressions, separated by bars, make ten channels; FLAC holds at most eight.
  for (int i = 1; i < 10; ++i) tones += "|0.1*sin(2*PI*440*t)";
  const std::string wide = TestPath("wide.wav");
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i 'aevalsrc=" + tones + ":s=8000:d=1' " + Quote(wide)));
  // Otherwise the 192000 answer from the AAC step would still apply here.
  answer = nullptr;
  Convert(wide, kOutputFlac);
  EXPECT_EQ(m_job->LastErrorNumber(), kErrorUnsupportedFormat);
  // The count covers the whole test, so it also shows that the lowered AAC rate gave no warning.
  ASSERT_EQ(m_host.Warnings().size(), 1u);
  EXPECT_EQ(m_host.Warnings()[0].caption, "Error No.-003");
}

}  // namespace
