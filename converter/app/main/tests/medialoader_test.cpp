// The window program's media parts as it gets them: from libWavroMedia.so beside the program,
// loaded on first need, converting real files.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/control/cconversionjob.h"
#include "converter/control/cheadlesshost.h"
#include "converter/control/cprogramparts.h"
#include "converter/encoding/systemprofilecount.h"
#include "platform/acm/acmchoose.h"
#include "platform/win/diaglog.h"
#include "platform/wmf/wmsdk.h"
#include "tests/support/opencounter.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using wavro::test::TestPath;

TEST(MediaLoader, TheLibrarysPartsConvertAndItsProfileCountAnswers) {
  const std::string input = TestPath("tone.flac");
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                         "'sine=frequency=440:sample_rate=44100:duration=1' -ac 2 -c:a flac "
                         "-sample_fmt s16 -metadata title='Through the library' '" +
                         input + "'")
                            .c_str()),
            0);
  for (int type : {kOutputWav, kOutputMp3}) {
    SCOPED_TRACE(type);
    CHeadlessHost host;
    CConversionJob job(host, host, MakeProgramParts(), CAudioInfo::Role::Copy);
    wavro::test::OpenCounter opens(input);
    job.OnConversion(input, "", type);
    EXPECT_EQ(job.LastErrorNumber(), 0);
    EXPECT_TRUE(host.Complete());
    // The library's decoder opens the input once for its duration probe and its graph.
    EXPECT_EQ(1, opens.Opens());
    const std::string output = TestPath(type == kOutputWav ? "tone.wav" : "tone.mp3");
    const std::vector<int16_t> decoded = wavro::test::DecodeWithFfmpeg(output);
    EXPECT_NEAR(static_cast<double>(decoded.size()) / 2, 44100, 2400);
    // The library's tag step carries the input's tags.
    EXPECT_NE(wavro::test::RunFfprobe("-show_entries format_tags=title -of csv=p=0", output)
                  .find("Through the library"),
              std::string::npos);
  }
  // A WAV target asked for ahead of the conversion (a normalised one is measured for it) reaches
  // the library's writer and serves the conversion, which does not ask again.
  CHeadlessHost host;
  int asked = 0;
  host.SetWavFormatChooser([&asked](ACMFORMATCHOOSEA& afc) {
    ++asked;
    const WAVEFORMATEX mono{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    return wavro::acm::AnswerFormatChoose(afc, mono);
  });
  CConversionJob job(host, host, MakeProgramParts(), CAudioInfo::Role::Copy);
  EXPECT_EQ(job.AskWavTargetFirst(input, kOutputWav), 0);
  EXPECT_EQ(asked, 1);
  job.OnConversion(input, "", kOutputWav);
  EXPECT_EQ(job.LastErrorNumber(), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(wavro::test::RunFfprobe("-show_entries stream=channels,sample_rate -of csv=p=0",
                                    TestPath("tone.wav")),
            "22050,1\n");

  EXPECT_EQ(SystemProfileCount(wmf::WMT_VER_4_0), 11);
  EXPECT_EQ(SystemProfileCount(wmf::WMT_VER_7_0), 24);
}

// The decoder in the library logs into the program's log: one log for the process.
TEST(MediaLoader, TheLibrarysReasonsReachTheProgramsLog) {
  std::vector<std::string> lines;
  wavro::diag::SetSink([&lines](const std::string& line) { lines.push_back(line); });
  CHeadlessHost host;
  CConversionJob job(host, host, MakeProgramParts(), CAudioInfo::Role::Copy);
  const std::string missing = TestPath("missing.flac");
  job.OnConversion(missing, "", kOutputWav);
  wavro::diag::SetSink({});
  EXPECT_NE(job.LastErrorNumber(), 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find(missing), std::string::npos) << lines.front();
}

}  // namespace
