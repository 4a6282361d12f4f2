#include "converter/control/cconversionjob.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/control/errormessages.h"
#include "converter/control/tests/conversionfakes.h"
#include "converter/control/tests/testlocale.h"
#include "platform/afxcore/cwinapp.h"
#include "platform/win/winbase.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

using namespace wavro::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConversionJobTest : public ::testing::Test {
 protected:
  ConversionJobTest() {
    m_app.SetRegistryKey("TARN");
    CConversionParts parts;
    parts.makeDecoder = [this] {
      ++decodersMade;
      return std::make_unique<FakeDecoder>(script, log);
    };
    auto wavWriter = std::make_unique<FakeWavWriter>(log);
    auto mp3Encoder = std::make_unique<FakeMp3Encoder>(log);
    auto wmaWriter = std::make_unique<FakeWmaWriter>(log);
    wav = wavWriter.get();
    mp3 = mp3Encoder.get();
    wma = wmaWriter.get();
    parts.SetEncoders(std::move(wavWriter), std::move(mp3Encoder), std::move(wmaWriter));
    job = std::make_unique<CConversionJob>(host, host, std::move(parts));

    script.blocks = {Pcm16({100, -100, 1000, -1000}), Pcm16({1, 2, 3, 4}), Pcm16({-7, 7})};
  }

  // The paths of the next conversions.
  void SetPaths(const std::string& in, const std::string& out) {
    input = in;
    output = out;
  }
  // One conversion of the paths to the given type, on a fresh log.
  void Convert(int type) {
    log.clear();
    job->OnConversion(input, output, type);
  }
  // A batch's conversion of one file: no output path.
  void ConvertInBatch(const std::string& file, int type) { job->OnConversion(file, "", type); }

  // The job is idle: every conversion that started has finished.
  void ExpectIdle() {
    EXPECT_FALSE(host.IsRunning());
    EXPECT_TRUE(job->IsStopped());
    EXPECT_FALSE(job->IsConverting());
  }

  // The host keeps its warnings over several conversions while the log starts afresh, so these
  // captions add up within a test.
  std::vector<std::string> WarningCaptions() const {
    std::vector<std::string> out;
    for (const auto& w : host.Warnings()) out.push_back(w.caption);
    return out;
  }

  CallLog log;
  std::string input = "/in/song.flac";
  std::string output;
  ScopedLocale m_locale{kEnglish};
  CWinApp m_app{"Wavro"};
  DecoderScript script;
  RecordingHost host{log};
  FakeWavWriter* wav = nullptr;
  FakeMp3Encoder* mp3 = nullptr;
  FakeWmaWriter* wma = nullptr;
  int decodersMade = 0;
  std::unique_ptr<CConversionJob> job;
};

// ---- naming
// ---------------------------------------------------------------------------------------

TEST_F(ConversionJobTest, OutputNaming) {
  struct Case {
    const char* input;
    const char* output;
    int type;
    const char* want;
  };
  const Case cases[] = {
      {R"(C:\m\song.mp3)", "", kOutputMp3, R"(C:\m\song_conv.mp3)"},
      {R"(C:\m\a.WAV)", "", kOutputWav, R"(C:\m\a_conv.wav)"},
      {R"(C:\m\x.flac)", R"(D:\x\out.txt)", kOutputWma, R"(D:\x\out.wma)"},
      {R"(C:\m\x.flac)", "", kOutputLayer3Wav, R"(C:\m\x.wav)"},
      {"/home/me/song.mp3", "", kOutputMp3, "/home/me/song_conv.mp3"},
      {"/home/me/a.WAV", "", kOutputWav, "/home/me/a_conv.wav"},
      {"/home/me/x.flac", "/data/out.txt", kOutputWma, "/data/out.wma"},
      {"/home/me/b.wav", "", kOutputMp3, "/home/me/b.mp3"},
      {"/home/me/b.wma", "/home/me/B.WMA", kOutputWma, "/home/me/b_conv.wma"},
      {"/home/me/a.tar.gz", "", kOutputLayer3Wav, "/home/me/a.tar.wav"},
      {"/home/me/x.flac", "", -1, "/home/me/x.flac"},  // no type: the path stays as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " -> " + c.want);
    SetPaths(c.input, c.output);
    script.blocks.clear();
    Convert(c.type);
    EXPECT_EQ(host.OutputPath(), c.want);
    EXPECT_EQ(job->GetOutputPath(), c.want);
    EXPECT_EQ(job->GetOutputType(), c.type);
  }
}

// The output names the input by another spelling: the input would be truncated while it is read.
TEST_F(ConversionJobTest, TheInputUnderAnotherSpellingTakesTheConvName) {
  const std::string same = TestPath("same");
  std::filesystem::create_directories(same + "/sub");
  WriteBytes(same + "/pcm.wav", {1, 2, 3});
  std::filesystem::create_hard_link(same + "/pcm.wav", same + "/hard.wav");
  std::filesystem::create_symlink("pcm.wav", same + "/link.wav");
  std::filesystem::create_symlink(same, TestPath("alias"));
  const struct {
    std::string input, output;
    int type;
    std::string want;
  } cases[] = {
      {"same/pcm.wav", "same/./pcm.wav", kOutputWav, "same/pcm_conv.wav"},
      {"same/pcm.wav", "same//sub/../pcm.wav", kOutputLayer3Wav, "same/pcm_conv.wav"},
      {"same/pcm.wav", "alias/pcm.mp3", kOutputWav, "same/pcm_conv.wav"},
      {"same/pcm.wav", "same/hard.wav", kOutputWav, "same/pcm_conv.wav"},
      {"same/pcm.wav", "same/link.wav", kOutputWav, "same/pcm_conv.wav"},
      {"same/link.wav", "same/pcm.wav", kOutputWav, "same/link_conv.wav"},
      {"same/pcm.wav", "same/PCM.wav", kOutputWav, "same/pcm_conv.wav"},
      {"same/pcm.wav", "alias/pcm.wav", kOutputMp3, "alias/pcm.mp3"},
      {"same/pcm.wav", "same/other.wav", kOutputWav, "same/other.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " " + c.output);
    SetPaths(TestPath(c.input), TestPath(c.output));
    script.blocks.clear();
    Convert(c.type);
    EXPECT_EQ(host.OutputPath(), TestPath(c.want));
  }
}

// ---- WAV
// ------------------------------------------------------------------------------------------

TEST_F(ConversionJobTest, WavSuccessRunsTheWholeContractInOrder) {
  Convert(kOutputWav);
  EXPECT_THAT(log,
              ElementsAre("dec.new", "dec.Open /in/song.flac", "host.Started", "host.PassStarted",
                          "wav.SetSourceFormat 44100 2 16", "wav.ChooseFormat",
                          "wav.OpenWrite /in/song.wav", "dec.Read 2048", "wav.Write 8",
                          "dec.Read 2048", "wav.Write 8", "dec.Read 2048", "wav.Write 4",
                          "dec.Read 2048", "wav.Close", "host.Finished 0 complete", "dec.Close"));
  EXPECT_EQ(wav->written, Plus(Plus(script.blocks[0], script.blocks[1]), script.blocks[2]));
  EXPECT_EQ(wav->askedUi, &host);  // the chooser is the host's
  EXPECT_TRUE(host.Complete());
  EXPECT_THAT(host.Warnings(), IsEmpty());
  ExpectIdle();
}

TEST_F(ConversionJobTest, AWideWavTargetIsWrittenFromTheSourcesOwnSamples) {
  // The decoder at the source's own resolution gives 24-bit 5.1.
  DecoderScript own;
  own.format = {WAVE_FORMAT_PCM, 6, 96000, 96000 * 18, 18, 24, 0};
  own.blocks = {Bytes(36, 1)};
  CConversionParts parts;
  parts.makeDecoder = [this] { return std::make_unique<FakeDecoder>(script, log); };
  parts.makeSourceDecoder = [this, &own] { return std::make_unique<FakeDecoder>(own, log); };
  auto writer = std::make_unique<FakeWavWriter>(log);
  FakeWavWriter* w = writer.get();
  parts.SetEncoders(std::move(writer), std::make_unique<FakeMp3Encoder>(log),
                    std::make_unique<FakeWmaWriter>(log));
  job = std::make_unique<CConversionJob>(host, host, std::move(parts));

  // A target of the 16-bit stereo kind keeps the one decoder.
  Convert(kOutputWav);
  EXPECT_EQ(Calls(log, "dec.Open").size(), 1u);
  EXPECT_EQ(w->written, Plus(Plus(script.blocks[0], script.blocks[1]), script.blocks[2]));

  // A wider one: the input is decoded again at its own resolution, and the writer takes that
  // format after the chooser.
  w->wantsSourceSamples = true;
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "wav."),
              ElementsAre("wav.SetSourceFormat 44100 2 16", "wav.ChooseFormat",
                          "wav.SetSourceFormat 96000 6 24", "wav.OpenWrite /in/song.wav",
                          "wav.Write 36", "wav.Close"));
  EXPECT_EQ(Calls(log, "dec.Open").size(), 2u);
  EXPECT_EQ(w->written, own.blocks[0]);
  EXPECT_TRUE(host.Complete());
  ExpectIdle();
}

TEST_F(ConversionJobTest, AWideWavTargetIsMeasuredOnWhatItIsWrittenFrom) {
  // The decoder at the source's own resolution gives 5.1.
  DecoderScript own;
  own.format = {WAVE_FORMAT_PCM, 6, 48000, 48000 * 12, 12, 16, 0};
  own.blocks = {Bytes(48, 1)};
  int ownDecoders = 0, mixDecoders = 0;
  CConversionParts parts;
  parts.makeDecoder = [this, &mixDecoders] {
    ++mixDecoders;
    return std::make_unique<FakeDecoder>(script, log);
  };
  parts.makeSourceDecoder = [this, &own, &ownDecoders] {
    ++ownDecoders;
    return std::make_unique<FakeDecoder>(own, log);
  };
  auto writer = std::make_unique<FakeWavWriter>(log);
  FakeWavWriter* w = writer.get();
  w->wantsSourceSamples = true;
  const WAVEFORMATEX six{WAVE_FORMAT_PCM, 6, 48000, 48000 * 18, 18, 24, 0};
  w->chosenFormat.assign(reinterpret_cast<const BYTE*>(&six),
                         reinterpret_cast<const BYTE*>(&six) + sizeof six);
  parts.SetEncoders(std::move(writer), std::make_unique<FakeMp3Encoder>(log),
                    std::make_unique<FakeWmaWriter>(log));
  job = std::make_unique<CConversionJob>(host, host, std::move(parts));
  struct Case {
    const char* what;
    const WAVEFORMATEX* target;
    int own, mix;  // decoders made for the measure
  };
  const WAVEFORMATEX cd{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  const WAVEFORMATEX hiresStereo{WAVE_FORMAT_PCM, 2, 48000, 48000 * 6, 6, 24, 0};
  const Case cases[] = {
      {"none named: the 16-bit stereo mix", nullptr, 0, 1},
      {"16-bit stereo: the same mix", &cd, 0, 1},
      {"all the source's channels: its own samples", &six, 1, 0},
      // The wide target's own mix of them is made as the 16-bit decoder's.
      {"24-bit stereo of 5.1: the mix", &hiresStereo, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ownDecoders = mixDecoders = 0;
    EXPECT_EQ(job->MeasureInput(input, kOutputWav, c.target), 0);
    EXPECT_EQ(ownDecoders, c.own);
    EXPECT_EQ(mixDecoders, c.mix);
  }
  // A batch's later files are measured for the format its first file's choice kept.
  ASSERT_TRUE(job->BeginBatch());
  ConvertInBatch("/b/1.flac", kOutputWav);
  ownDecoders = mixDecoders = 0;
  EXPECT_EQ(job->MeasureInput("/b/2.flac", kOutputWav), 0);
  EXPECT_EQ(ownDecoders, 1);
  EXPECT_EQ(mixDecoders, 0);
  job->EndBatch();
  ownDecoders = mixDecoders = 0;
  EXPECT_EQ(job->MeasureInput(input, kOutputWav), 0);
  EXPECT_EQ(ownDecoders, 0);

  // The chooser asked ahead of a single conversion: the measure is for the choice, the
  // conversion takes it without asking again, and the next conversion asks anew.
  log.clear();
  EXPECT_EQ(job->AskWavTargetFirst(input, kOutputWav), 0);
  ownDecoders = mixDecoders = 0;
  EXPECT_EQ(job->MeasureInput(input, kOutputWav), 0);
  EXPECT_EQ(ownDecoders, 1);
  EXPECT_EQ(mixDecoders, 0);
  job->OnConversion(input, "", kOutputWav);
  EXPECT_TRUE(host.Complete());
  EXPECT_EQ(w->written, own.blocks[0]);
  EXPECT_EQ(Calls(log, "wav.ChooseFormat").size(), 1u);
  EXPECT_EQ(job->SavedWavFormat().GetCount(), 0);
  // A measure that fails forgets the choice too; a cancelled chooser keeps nothing.
  EXPECT_EQ(job->AskWavTargetFirst(input, kOutputWav), 0);
  own.openResult = -1;
  EXPECT_EQ(job->MeasureInput(input, kOutputWav), kErrorCannotDecode);
  own.openResult = 0;
  EXPECT_EQ(job->SavedWavFormat().GetCount(), 0);
  w->chooseResult = false;
  EXPECT_EQ(job->AskWavTargetFirst(input, kOutputWav), kErrorCancelled);
  EXPECT_EQ(job->SavedWavFormat().GetCount(), 0);
  w->chooseResult = true;
  // An input it cannot decode is the one its error is reported for.
  script.openResult = -1;
  EXPECT_EQ(job->AskWavTargetFirst("/b/broken.wav", kOutputWav), kErrorCannotDecode);
  EXPECT_EQ(job->GetInputPath(), "/b/broken.wav");
  script.openResult = 0;
  // Other types ask nothing ahead.
  log.clear();
  EXPECT_EQ(job->AskWavTargetFirst(input, kOutputMp3), 0);
  EXPECT_THAT(Calls(log, "wav."), IsEmpty());

  // In a batch the first file's early answer is the one its later files keep.
  ASSERT_TRUE(job->BeginBatch());
  log.clear();
  for (const char* file : {"/b/1.flac", "/b/2.flac"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(job->AskWavTargetFirst(file, kOutputWav), 0);
    ownDecoders = mixDecoders = 0;
    EXPECT_EQ(job->MeasureInput(file, kOutputWav), 0);
    EXPECT_EQ(ownDecoders, 1);
    ConvertInBatch(file, kOutputWav);
    EXPECT_TRUE(host.Complete());
  }
  EXPECT_EQ(Calls(log, "wav.ChooseFormat").size(), 1u);
  job->EndBatch();
}

TEST_F(ConversionJobTest, WavChooserCancelIsSilentAndWritesNothing) {
  wav->chooseResult = false;
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "wav."),
              ElementsAre("wav.SetSourceFormat 44100 2 16", "wav.ChooseFormat", "wav.Close"));
  EXPECT_THAT(Calls(log, "dec.Read"), IsEmpty());
  EXPECT_THAT(host.Warnings(), IsEmpty());
  EXPECT_EQ(host.Passes(), 1);  // begun before the chooser
  EXPECT_THAT(Calls(log, "host.Finished"), ElementsAre("host.Finished -2 incomplete"));
  ExpectIdle();
}

TEST_F(ConversionJobTest, WavOpenAndWriteFailures) {
  wav->openResult = false;
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "wav."), ElementsAre("wav.SetSourceFormat 44100 2 16", "wav.ChooseFormat",
                                              "wav.OpenWrite /in/song.wav", "wav.Close"));
  EXPECT_THAT(WarningCaptions(), ElementsAre("Error No.6006"));
  EXPECT_EQ(host.Warnings()[0].text, "The output file cannot be made. ");
  ExpectIdle();

  wav->openResult = true;
  wav->failWriteAt = 2;
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "wav."),
              ElementsAre("wav.SetSourceFormat 44100 2 16", "wav.ChooseFormat",
                          "wav.OpenWrite /in/song.wav", "wav.Write 8", "wav.Write 8", "wav.Close"));
  EXPECT_EQ(Calls(log, "dec.Read").size(), 2u);  // nothing is read after the failure
  EXPECT_THAT(WarningCaptions(), ElementsAre("Error No.6006", "Error No.0901"));
  EXPECT_EQ(job->LastErrorNumber(), 901);
  EXPECT_FALSE(host.Complete());
  ExpectIdle();

  wav->failWriteAt = 0;
  Convert(kOutputWav);  // the next conversion starts without the old number
  EXPECT_EQ(job->LastErrorNumber(), 0);
}

// ---- MP3
// ------------------------------------------------------------------------------------------

TEST_F(ConversionJobTest, Mp3AndLayer3WavSuccess) {
  job->Settings().cbr_bps = 256;
  Convert(kOutputMp3);
  EXPECT_THAT(Calls(log, "mp3."),
              ElementsAre("mp3.Start 44100 /in/song.mp3 0 cbr 256", "mp3.Write 8", "mp3.Write 8",
                          "mp3.Write 4", "mp3.Finish"));
  EXPECT_EQ(Calls(log, "host.RunMp3Settings").size(), 1u);
  EXPECT_FALSE(mp3->copyWasMaster);  // the bridge gets a copy
  EXPECT_EQ(mp3->askedUi, &host);    // and tells the user through the host
  EXPECT_TRUE(host.Complete());

  Convert(kOutputLayer3Wav);
  EXPECT_THAT(Calls(log, "mp3.Start"), ElementsAre("mp3.Start 44100 /in/song.wav 1 cbr 256"));
  // The settings dialog runs before the encoder starts, and StartRun after it.
  const CallLog order = Calls(log, "");
  const auto at = [&order](const std::string& e) {
    return std::find(order.begin(), order.end(), e) - order.begin();
  };
  EXPECT_LT(at("host.RunMp3Settings"), at("mp3.Start 44100 /in/song.wav 1 cbr 256"));
  EXPECT_LT(at("mp3.Start 44100 /in/song.wav 1 cbr 256"), at("host.PassStarted"));
  ExpectIdle();
}

TEST_F(ConversionJobTest, Mp3SettingsCancelAndStartFailures) {
  // -2 is the dialog's answer for a cancel. Finish is still called, without a Start before it.
  host.SetMp3Settings([](CAudioInfo&) { return -2; });
  Convert(kOutputMp3);
  EXPECT_THAT(Calls(log, "mp3."), ElementsAre("mp3.Finish"));
  EXPECT_THAT(host.Warnings(), IsEmpty());
  ExpectIdle();

  // Without a handler the host's dialog accepts the settings, so the conversions below get as far
  // as Start.
  host.SetMp3Settings(nullptr);
  for (int failure : {-2, -3, -5, 501, 6001}) {
    SCOPED_TRACE(failure);
    // Whatever Start answers, Finish follows and no block is read. A missing library, -2, shows no
    // box, since its loader has told the user already.
    mp3->startResult = failure;
    Convert(kOutputMp3);
    EXPECT_THAT(Calls(log, "mp3."),
                ElementsAre("mp3.Start 44100 /in/song.mp3 0 cbr 160", "mp3.Finish"));
    EXPECT_THAT(Calls(log, "dec.Read"), IsEmpty());
    const auto shown = Calls(log, "host.ShowWarning");
    if (failure == -2)
      EXPECT_THAT(shown, IsEmpty());
    else
      EXPECT_THAT(shown, ElementsAre("host.ShowWarning " + GetErrorCaption(failure)));
    ExpectIdle();
  }
}

// The progress timer already runs while the settings dialog is open.
TEST_F(ConversionJobTest, ASettingsDialogDoesNotShowTheLastConversionsProgress) {
  // A finished conversion leaves its percentage in the job; without that there would be nothing
  // old to clear.
  Convert(kOutputWav);
  ASSERT_GT(job->GetProgressPercent(), 0.0);
  for (int answer : {-2, 0}) {
    SCOPED_TRACE(answer);
    // A value the job does not report, so the 0.0 expected below also proves that the dialog was
    // reached.
    double shown = -1;
    host.SetMp3Settings([&](CAudioInfo&) {
      shown = job->GetProgressPercent();
      return answer;
    });
    // Repeated in each round, because the MP3 attempt before it may have left the progress at 0.
    Convert(kOutputWav);
    Convert(kOutputMp3);
    EXPECT_EQ(shown, 0.0);
    if (answer == -2) {
      EXPECT_EQ(job->GetProgressPercent(), 0.0);  // nothing was converted
    }
  }
}

TEST_F(ConversionJobTest, Mp3WriteFailureIs901) {
  // A failed first write ends the loop at once. The number is the one a failed WAV write gives
  // too, but the encoder must still be finished.
  mp3->failWriteAt = 1;
  Convert(kOutputMp3);
  EXPECT_THAT(Calls(log, "mp3."),
              ElementsAre("mp3.Start 44100 /in/song.mp3 0 cbr 160", "mp3.Write 8", "mp3.Finish"));
  EXPECT_THAT(WarningCaptions(), ElementsAre("Error No.0901"));
}

// ---- WMA
// ------------------------------------------------------------------------------------------

TEST_F(ConversionJobTest, WmaSystemProfileSinglePass) {
  Convert(kOutputWma);
  EXPECT_THAT(Calls(log, "wma."),
              ElementsAre("wma.LoadSystemProfile 1 11 24 1", "wma.Open /in/song.wma 44100 2 16",
                          "wma.IsTwoPass 0", "wma.WriteAudio 8", "wma.WriteAudio 8",
                          "wma.WriteAudio 4", "wma.IsTwoPass 0", "wma.Close"));
  EXPECT_EQ(Calls(log, "host.RunWmaSettings").size(), 1u);
  EXPECT_EQ(Calls(log, "dec.Open").size(), 1u);
  EXPECT_TRUE(host.Complete());
  ExpectIdle();
}

TEST_F(ConversionJobTest, WmaTwoPassDecodesTheInputTwice) {
  job->Settings().wmaSelect = 2;
  job->Settings().wma2Pass = 1;
  job->Settings().wmaPRX = "/p/voice.prx";
  Convert(kOutputWma);
  EXPECT_THAT(Calls(log, "wma."),
              ElementsAre("wma.SetTwoPass 1", "wma.LoadProfileFile /p/voice.prx",
                          "wma.Open /in/song.wma 44100 2 16", "wma.IsTwoPass 1", "wma.WriteAudio 8",
                          "wma.WriteAudio 8", "wma.WriteAudio 4", "wma.IsTwoPass 1", "wma.EndPass",
                          "wma.WriteAudio 8", "wma.WriteAudio 8", "wma.WriteAudio 4",
                          "wma.IsTwoPass 0", "wma.Close"));
  EXPECT_THAT(Calls(log, "host.Pass"),
              ElementsAre("host.PassStarted", "host.PassFinished", "host.PassStarted"));
  EXPECT_THAT(Calls(log, "host.Finished"), ElementsAre("host.Finished 0 complete"));
  EXPECT_THAT(Calls(log, "dec.Open"),
              ElementsAre("dec.Open /in/song.flac", "dec.Open /in/song.flac"));
  EXPECT_THAT(Calls(log, "dec.Close"), ElementsAre("dec.Close", "dec.Close"));
  EXPECT_EQ(decodersMade, 1);
  // The decoder closes before it opens again for the second pass.
  const auto firstClose = std::find(log.begin(), log.end(), "dec.Close");
  EXPECT_EQ(*(firstClose + 1), "dec.Open /in/song.flac");
  ExpectIdle();
}

TEST_F(ConversionJobTest, WmaFailuresEndTheJobWithTheirNumberAndHint) {
  job->Settings().wmaSelect = 2;
  wma->loadResult = 3004;
  Convert(kOutputWma);
  // A profile that does not load stops the job before Open, yet Close is still called.
  EXPECT_THAT(Calls(log, "wma."),
              ElementsAre("wma.SetTwoPass 0", "wma.LoadProfileFile ", "wma.Close"));
  EXPECT_THAT(WarningCaptions(), ElementsAre("Error No.3004"));

  wma->loadResult = 0;
  job->Settings().wma2Pass = 1;
  wma->openResult = 810;  // the writer cannot prepare two passes: turn them off
  Convert(kOutputWma);
  EXPECT_THAT(Calls(log, "wma.Open"), ElementsAre("wma.Open /in/song.wma 44100 2 16"));
  EXPECT_THAT(Calls(log, "wma.WriteAudio"), IsEmpty());
  // The hint that came with 810 changed the job's own settings, so the next conversion starts with
  // one pass.
  EXPECT_EQ(job->Settings().wma2Pass, 0);

  wma->openResult = 0;
  wma->failWriteAt = 1;
  wma->writeError = 814;  // the profile demands two passes: turn them on
  Convert(kOutputWma);
  EXPECT_THAT(Calls(log, "wma.WriteAudio"), ElementsAre("wma.WriteAudio 8"));
  EXPECT_THAT(Calls(log, "wma.Close"), ElementsAre("wma.Close"));
  EXPECT_EQ(job->Settings().wma2Pass, 1);
  EXPECT_THAT(WarningCaptions(), ElementsAre("Error No.3004", "Error No.0810", "Error No.0814"));

  host.SetWmaSettings([](CAudioInfo&) { return -2; });
  Convert(kOutputWma);
  // The cancel comes before any profile is loaded, which leaves the closing call alone in the log.
  EXPECT_THAT(Calls(log, "wma."), ElementsAre("wma.Close"));
  // Still the three from the failures above: a cancel adds no message.
  EXPECT_EQ(host.Warnings().size(), 3u);
  ExpectIdle();
}

TEST_F(ConversionJobTest, WmaEndPassFailure) {
  job->Settings().wmaSelect = 2;
  job->Settings().wma2Pass = 1;
  // The first pass runs to its end before this answer counts, so the failure shows in the input
  // not being opened a second time.
  wma->endPassResult = 813;
  Convert(kOutputWma);
  EXPECT_THAT(Calls(log, "wma.EndPass"), ElementsAre("wma.EndPass"));
  EXPECT_EQ(Calls(log, "dec.Open").size(), 1u);  // no second pass
  EXPECT_THAT(WarningCaptions(), ElementsAre("Error No.0813"));
  ExpectIdle();
}

// ---- the encoder seam
// --------------------------------------------------------------------------------

// A family as a new one plugs in: only the seam's calls, with scripted answers.
class SeamEncoder : public CJobEncoder {
 public:
  explicit SeamEncoder(CallLog& log) : m_log(log) {}
  int Open(CEncoderOpening& o) override {
    m_log.push_back("enc.Open " + o.file + " " + Str(static_cast<int>(o.format->nSamplesPerSec)));
    return openResult;
  }
  int Write(const BYTE*, int bytes) override {
    m_log.push_back("enc.Write " + Str(bytes));
    return ++m_writes == failWriteAt ? 809 : 0;
  }
  int EndPass(bool& again) override {
    m_log.push_back("enc.EndPass");
    again = passes-- > 1;
    return 0;
  }
  int Close() override {
    m_log.push_back("enc.Close");
    m_writes = 0;
    return closeResult;
  }

  int openResult = 0;
  int failWriteAt = 0;
  int closeResult = 0;
  int passes = 1;

 private:
  CallLog& m_log;
  int m_writes = 0;
};

TEST_F(ConversionJobTest, ANewFamilyNeedsOnlyTheSeam) {
  CConversionParts parts;
  parts.makeDecoder = [this] { return std::make_unique<FakeDecoder>(script, log); };
  auto owned = std::make_unique<SeamEncoder>(log);
  SeamEncoder& enc = *owned;
  parts.encoders[EncoderFamily::WmaWriter] = std::move(owned);
  job = std::make_unique<CConversionJob>(host, host, std::move(parts), CAudioInfo::Role::Copy);

  // Two passes: the input is decoded again from its beginning for the second.
  enc.passes = 2;
  Convert(kOutputWma);
  EXPECT_THAT(
      Calls(log, ""),
      ElementsAre("dec.new", "dec.Open /in/song.flac", "host.Started",
                  "enc.Open /in/song.wma 44100", "host.PassStarted", "dec.Read 2048", "enc.Write 8",
                  "dec.Read 2048", "enc.Write 8", "dec.Read 2048", "enc.Write 4", "dec.Read 2048",
                  "enc.EndPass", "host.PassFinished", "dec.Close", "dec.Open /in/song.flac",
                  "host.PassStarted", "dec.Read 2048", "enc.Write 8", "dec.Read 2048",
                  "enc.Write 8", "dec.Read 2048", "enc.Write 4", "dec.Read 2048", "enc.EndPass",
                  "enc.Close", "host.Finished 0 complete", "dec.Close"));
  ExpectIdle();

  // A cancel while opening: no pass, silent, and the family is closed all the same.
  enc.openResult = -2;
  Convert(kOutputWma);
  EXPECT_THAT(Calls(log, "enc."), ElementsAre("enc.Open /in/song.wma 44100", "enc.Close"));
  EXPECT_THAT(Calls(log, "host.Pass"), IsEmpty());
  EXPECT_THAT(host.Warnings(), IsEmpty());

  // The first failure is the one reported; a close failure only when nothing failed before.
  enc.openResult = 0;
  enc.failWriteAt = 2;
  enc.closeResult = 6006;
  Convert(kOutputWma);
  EXPECT_THAT(Calls(log, "enc."), ElementsAre("enc.Open /in/song.wma 44100", "enc.Write 8",
                                              "enc.Write 8", "enc.Close"));
  enc.failWriteAt = 0;
  Convert(kOutputWma);
  EXPECT_THAT(WarningCaptions(), ElementsAre("Error No.0809", "Error No.6006"));
  ExpectIdle();

  // A type whose family the parts lack cannot be written.
  Convert(kOutputMp3);
  EXPECT_THAT(Calls(log, "enc."), IsEmpty());
  EXPECT_THAT(WarningCaptions(), ElementsAre("Error No.0809", "Error No.6006", "Error No.6006"));
}

// ---- open failures, stop, end of input
// ------------------------------------------------------------

TEST_F(ConversionJobTest, EmptyInputReports6001AndTouchesNothing) {
  SetPaths("", "/out/x.wav");
  Convert(kOutputWav);
  EXPECT_THAT(log, ElementsAre("host.ShowWarning Error No.6001"));
  EXPECT_EQ(host.Warnings()[0].text, "The file doesn't open. ");
  EXPECT_EQ(decodersMade, 0);
}

TEST_F(ConversionJobTest, DecoderOpenFailureReports915AndDeletesTheDecoderAtOnce) {
  // The decoder's own number, 5008, is not what the user sees: the job reports a failed open as
  // 915.
  script.openResult = 5008;
  Convert(kOutputWav);
  // The decoder is gone before the box appears, and since the run had not started there is no
  // timer to stop and no control to set back.
  EXPECT_THAT(log, ElementsAre("dec.new", "dec.Open /in/song.flac", "dec.delete",
                               "host.ShowWarning Error No.0915"));
  // Each conversion gets a new decoder; the old one goes when the new one comes.
  script.openResult = 0;
  Convert(kOutputWav);
  Convert(kOutputWav);
  // The log covers the third conversion alone, which deletes the second one's decoder. The first
  // one's was deleted when it failed to open.
  EXPECT_EQ(Calls(log, "dec.delete").size(), 1u);
  EXPECT_EQ(decodersMade, 3);
}

TEST_F(ConversionJobTest, StopEndsTheLoopAfterTheCurrentBlock) {
  for (int type : {kOutputWav, kOutputMp3, kOutputWma}) {
    SCOPED_TRACE(type);
    int pumps = 0;
    host.SetProgressHandler([&] {
      if (++pumps == 2) job->OnStop();
    });
    Convert(type);
    // The block read in the pump's round is still written, then the loop ends.
    EXPECT_EQ(Calls(log, "dec.Read").size(), 2u);
    const std::size_t writes = Calls(log, "wav.Write").size() + Calls(log, "mp3.Write").size() +
                               Calls(log, "wma.WriteAudio").size();
    EXPECT_EQ(writes, 2u);
    EXPECT_EQ(Calls(log, "wav.Close").size() + Calls(log, "mp3.Finish").size() +
                  Calls(log, "wma.Close").size(),
              1u);
    EXPECT_THAT(host.Warnings(), IsEmpty());
    EXPECT_THAT(Calls(log, "host.Finished"), ElementsAre("host.Finished 0 incomplete"));
    ExpectIdle();
  }
}

TEST_F(ConversionJobTest, AHostsOutputStepGetsTheWrittenFileBackOnceItIsClosed) {
  host.writeTo = "/in/.song.part";
  const struct {
    int type;
    const char* open;
    const char* close;
    const char* output;
  } cases[] = {
      {kOutputWav, "wav.OpenWrite /in/.song.part", "wav.Close", "/in/song.wav"},
      {kOutputMp3, "mp3.Start 44100 /in/.song.part", "mp3.Finish", "/in/song.mp3"},
      {kOutputWma, "wma.Open /in/.song.part", "wma.Close", "/in/song.wma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    SetPaths("/in/song.flac", "");
    Convert(c.type);
    const std::vector<std::string> steps = Calls(log, "host.Output");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], std::string("host.OutputFileFor ") + c.output);
    EXPECT_EQ(steps[1], std::string("host.OutputClosed ") + c.output + " /in/.song.part complete");
    // opened under the host's name, handed back only after the encoder closed it
    const auto at = [&](const std::string& call) {
      return std::find_if(log.begin(), log.end(),
                          [&](const std::string& l) { return l.rfind(call, 0) == 0; }) -
             log.begin();
    };
    EXPECT_LT(at(c.open), at(c.close));
    EXPECT_LT(at(c.close), at("host.OutputClosed"));
    EXPECT_EQ(job->GetOutputPath(), c.output);
  }

  // a stop; a failure, also one in the block after a stop; a cancelled chooser
  int pumps = 0;
  host.SetProgressHandler([&] {
    if (++pumps == 2) job->OnStop();
  });
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "host.OutputClosed"),
              ElementsAre("host.OutputClosed /in/song.wav /in/.song.part stopped"));
  pumps = 0;
  wav->failWriteAt = 2;
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "host.OutputClosed"),
              ElementsAre("host.OutputClosed /in/song.wav /in/.song.part failed"));
  host.SetProgressHandler({});
  wav->failWriteAt = 1;
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "host.OutputClosed"),
              ElementsAre("host.OutputClosed /in/song.wav /in/.song.part failed"));
  EXPECT_EQ(job->LastErrorNumber(), kErrorWriteFailed);
  wav->failWriteAt = 0;
  wav->chooseResult = false;
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "host.OutputClosed"),
              ElementsAre("host.OutputClosed /in/song.wav /in/.song.part failed"));
  wav->chooseResult = true;

  // a file that cannot be put in place fails the conversion with the host's number
  host.closedResult = kErrorCannotCreateOutput;
  Convert(kOutputWav);
  EXPECT_EQ(job->LastErrorNumber(), kErrorCannotCreateOutput);
  EXPECT_THAT(Calls(log, "host.ShowWarning"), ElementsAre("host.ShowWarning Error No.6006"));
  EXPECT_FALSE(host.Complete());
}

TEST_F(ConversionJobTest, DecodingFailureMidStreamIs1107AndKeepsTheOutput) {
  script.endResult = -5;
  for (int type : {kOutputWav, kOutputMp3, kOutputWma}) {
    SCOPED_TRACE(type);
    SetPaths("/in/song.flac", "");
    Convert(type);
    EXPECT_THAT(Calls(log, "host.ShowWarning"), ElementsAre("host.ShowWarning Error No.1107"));
    EXPECT_EQ(host.Warnings().back().text, "Audio stream reading failure");
    EXPECT_EQ(Calls(log, "wav.Write").size() + Calls(log, "mp3.Write").size() +
                  Calls(log, "wma.WriteAudio").size(),
              3u);
    EXPECT_FALSE(host.Complete());
    ExpectIdle();
  }
  EXPECT_EQ(wav->written.size(), 20u);  // what was written stays written
}

// The families write the end of the file when they close: a close that fails is the
// conversion's failure, also after a stop, but never hides an earlier failure.
TEST_F(ConversionJobTest, AFileThatCannotBeCompletedAtTheCloseIsAFailure) {
  struct Case {
    int type;
    int closeFailure;  // what the family's close answers
    const char* caption;
  };
  const Case cases[] = {
      {kOutputWav, 6006, "Error No.6006"}, {kOutputWav, 901, "Error No.0901"},
      {kOutputMp3, 24, "Error No.0901"},   {kOutputLayer3Wav, 3, "Error No.0901"},
      {kOutputWma, 809, "Error No.0809"},
  };
  const auto setClose = [this](int type, int failure) {
    wav->closeResult = type == kOutputWav ? failure : 0;
    mp3->finishResult = type == kOutputMp3 || type == kOutputLayer3Wav ? failure : 0;
    wma->closeResult = type == kOutputWma ? failure : 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    setClose(c.type, c.closeFailure);
    const std::size_t before = host.Warnings().size();
    Convert(c.type);
    EXPECT_THAT(Calls(log, "host.ShowWarning"),
                ElementsAre(std::string("host.ShowWarning ") + c.caption));
    EXPECT_FALSE(host.Complete());
    ExpectIdle();

    int pumps = 0;
    host.SetProgressHandler([&] {
      if (++pumps == 2) job->OnStop();
    });
    Convert(c.type);
    host.SetProgressHandler(nullptr);
    EXPECT_THAT(Calls(log, "host.ShowWarning"),
                ElementsAre(std::string("host.ShowWarning ") + c.caption));

    script.endResult = -5;  // the input fails first: that is the number shown
    Convert(c.type);
    script.endResult = CDecAudio::READ_END;
    EXPECT_THAT(Calls(log, "host.ShowWarning"), ElementsAre("host.ShowWarning Error No.1107"));
    EXPECT_EQ(host.Warnings().size(), before + 3);
  }
  setClose(kOutputWav, 0);
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "host.ShowWarning"), IsEmpty());
  EXPECT_TRUE(host.Complete());
}

TEST_F(ConversionJobTest, EmptyBlockEndsTheInputLikeItsEnd) {
  script.blocks.insert(script.blocks.begin() + 1, Bytes{});
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "wav.Write"), ElementsAre("wav.Write 8"));
  EXPECT_THAT(host.Warnings(), IsEmpty());
  EXPECT_TRUE(host.Complete());
}

TEST_F(ConversionJobTest, NoSelectionRunsTheTimerAndWritesNothing) {
  Convert(-1);
  EXPECT_THAT(log, ElementsAre("dec.new", "dec.Open /in/song.flac", "host.Started",
                               "host.Finished 0 incomplete", "dec.Close"));
  EXPECT_THAT(host.Warnings(), IsEmpty());
}

// The progress display sees decoding time only, and the decoder's progress from the last round.
TEST_F(ConversionJobTest, ProcessingTimeLeavesOutTheMessages) {
  DWORD now = 5000;
  SetTimeGetTimeSourceForTesting([&now] { return now; });
  struct Restore {
    ~Restore() { SetTimeGetTimeSourceForTesting(nullptr); }
  } restore;
  script.onRead = [&now] { now += 10; };
  std::vector<DWORD> totals;
  std::vector<double> percents;
  host.SetProgressHandler([&] {
    totals.push_back(job->GetProcessingTime());
    percents.push_back(job->GetProgressPercent());
    now += 1000;  // a dialog open meanwhile
  });
  Convert(kOutputWav);
  EXPECT_THAT(totals, ElementsAre(0u, 10u, 20u, 30u));
  EXPECT_THAT(percents, ElementsAre(0.0, 0.0, 33.0, 66.0));
  EXPECT_EQ(job->GetProcessingTime(), 0u);  // cleared at the end
}

// ---- volume
// ---------------------------------------------------------------------------------------

TEST_F(ConversionJobTest, VolumeIsReadForEveryBlock) {
  job->Settings().VOL = 200;
  int pumps = 0;
  host.SetProgressHandler([&] {
    if (++pumps == 2)
      job->Settings().VOL = 100;  // changed through the settings while the conversion runs
  });
  Convert(kOutputWav);
  EXPECT_EQ(wav->written,
            Plus(Plus(Pcm16({200, -199, 2000, -1999}), script.blocks[1]), script.blocks[2]));
}

// ---- batch
// ----------------------------------------------------------------------------------------

TEST_F(ConversionJobTest, WavBatchChoosesOnceAndReusesTheFormat) {
  ASSERT_TRUE(job->BeginBatch());
  log.clear();
  for (const char* file : {"/b/1.mp3", "/b/2.mp3", "/b/3.mp3"}) ConvertInBatch(file, kOutputWav);
  EXPECT_THAT(Calls(log, "wav.ChooseFormat"), ElementsAre("wav.ChooseFormat"));
  EXPECT_THAT(Calls(log, "wav.SetTargetFormat"),
              ElementsAre("wav.SetTargetFormat 2", "wav.SetTargetFormat 2"));
  EXPECT_THAT(
      Calls(log, "wav.OpenWrite"),
      ElementsAre("wav.OpenWrite /b/1.wav", "wav.OpenWrite /b/2.wav", "wav.OpenWrite /b/3.wav"));
  // The whole record, extra bytes included, reaches the later files.
  const CMemBuffBase<BYTE>& saved = job->SavedWavFormat();
  EXPECT_EQ(Bytes(saved.Get(), saved.Get() + saved.GetCount()), wav->chosenFormat);
  EXPECT_EQ(job->GetBatchState(), CConversionJob::kBatchRest);
  EXPECT_EQ(job->GetInputPath(), "/b/3.mp3");

  job->EndBatch();
  EXPECT_EQ(job->GetBatchState(), CConversionJob::kBatchNone);
  EXPECT_EQ(job->SavedWavFormat().GetCount(), 0);
  Convert(kOutputWav);
  EXPECT_THAT(Calls(log, "wav.ChooseFormat"), ElementsAre("wav.ChooseFormat"));
}

TEST_F(ConversionJobTest, SettingsBatchShowsTheDialogOnceAndAgainAfterACancel) {
  for (int type : {kOutputMp3, kOutputWma}) {
    SCOPED_TRACE(type);
    const std::string dialog = type == kOutputMp3 ? "host.RunMp3Settings" : "host.RunWmaSettings";
    int answers = 0;
    auto firstCancels = [&answers](CAudioInfo&) { return ++answers == 1 ? -2 : 0; };
    host.SetMp3Settings(firstCancels);
    host.SetWmaSettings(firstCancels);
    ASSERT_TRUE(job->BeginBatch());
    log.clear();
    for (const char* file : {"/b/1.wav", "/b/2.wav", "/b/3.wav"}) ConvertInBatch(file, type);
    EXPECT_EQ(Calls(log, dialog).size(), 2u);  // cancelled for the first file, OK for the second
    EXPECT_EQ(Calls(log, "mp3.Start").size() + Calls(log, "wma.Open").size(), 2u);
    EXPECT_THAT(host.Warnings(), IsEmpty());
    job->EndBatch();
  }
}

// Within one run of a batch no output replaces another file of the batch or an output an
// earlier file was given; each moved output is told to the viewer.
TEST_F(ConversionJobTest, ABatchKeepsItsOwnFilesAndOutputsAndSaysWhereItMovedOne) {
  std::vector<std::string> viewer;
  host.SetLogSink([&viewer](const std::string& text, const std::string&) {
    viewer.push_back(text);
    return true;
  });
  const auto run = [&](int type, const std::vector<std::string>& names) {
    std::vector<std::string> files, outputs;
    for (const std::string& n : names) files.push_back(TestPath(n));
    job->SetBatchFiles(files);
    for (const std::string& f : files) {
      ConvertInBatch(f, type);
      outputs.push_back(std::filesystem::path(host.OutputPath()).filename().string());
    }
    return outputs;
  };
  ASSERT_TRUE(job->BeginBatch());
  EXPECT_THAT(run(kOutputMp3, {"take.flac", "take.ogg", "take.wav"}),
              ElementsAre("take.mp3", "take_conv.mp3", "take_conv2.mp3"));
  EXPECT_THAT(viewer, ElementsAre(TestPath("take.ogg"),
                                  TestPath("take.mp3") +
                                      " is another input or an earlier output of this batch; the "
                                      "output is " +
                                      TestPath("take_conv.mp3"),
                                  "", TestPath("take.wav"),
                                  TestPath("take.mp3") +
                                      " is another input or an earlier output of this batch; the "
                                      "output is " +
                                      TestPath("take_conv2.mp3"),
                                  ""));
  // song.wav is an input: the MP3's output moves aside and the WAV itself is converted too.
  // a.mp3 takes a_conv.mp3 as it does alone, which is nothing to tell.
  viewer.clear();
  EXPECT_THAT(run(kOutputWav, {"song.mp3", "song.wav", "a.mp3"}),
              ElementsAre("song_conv.wav", "song_conv2.wav", "a.wav"));
  EXPECT_EQ(viewer.size(), 6u);
  viewer.clear();
  EXPECT_THAT(run(kOutputMp3, {"a.mp3", "B.flac", "b.ogg"}),
              ElementsAre("a_conv.mp3", "B.mp3", "b_conv.mp3"));
  EXPECT_EQ(viewer.size(), 3u);  // b.mp3 and B.mp3 are one file where case is not told apart
  // A new run forgets the outputs of the last one.
  viewer.clear();
  EXPECT_THAT(run(kOutputMp3, {"take.ogg"}), ElementsAre("take.mp3"));
  EXPECT_THAT(viewer, IsEmpty());
  job->EndBatch();

  // Out of a batch only the input itself is kept.
  SetPaths(TestPath("song.mp3"), "");
  Convert(kOutputWav);
  EXPECT_EQ(host.OutputPath(), TestPath("song.wav"));
}

TEST_F(ConversionJobTest, BatchErrorsGoToTheViewer) {
  std::vector<std::string> viewer;
  host.SetLogSink([&viewer](const std::string& text, const std::string& title) {
    EXPECT_EQ(title, "Jotter");
    viewer.push_back(text);
    return true;
  });
  script.openResult = 5008;
  ASSERT_TRUE(job->BeginBatch());
  ConvertInBatch("/b/broken.txt", kOutputWav);
  EXPECT_THAT(viewer, ElementsAre("/b/broken.txt",
                                  "Error No.0915 - The file format is not correspondence. \nPlease "
                                  "put the DirectShow filter etc. \nIs this file Audio file?",
                                  ""));
  EXPECT_THAT(host.Warnings(), IsEmpty());
  EXPECT_TRUE(job->IsStopped());

  // A message that reaches the viewer does not lead to the hint.
  job->Settings().wma2Pass = 0;
  job->ReportError(814);
  EXPECT_EQ(job->Settings().wma2Pass, 0);
  EXPECT_THAT(host.Warnings(), IsEmpty());
}

// A viewer that does not take a line (none, or one that hangs) is not tried again for the other
// lines of that file: the box follows the first failure, so a hung viewer costs one wait.
TEST_F(ConversionJobTest, BatchErrorsFallBackToTheBoxWithoutAViewer) {
  ASSERT_TRUE(job->BeginBatch());
  script.openResult = 5008;
  ConvertInBatch("/b/broken.txt", kOutputWav);
  EXPECT_THAT(Calls(log, "host."), ElementsAre("host.SendLogLine Jotter [/b/broken.txt]",
                                               "host.ShowWarning Error No.0915"));
  job->ReportError(814);
  EXPECT_EQ(job->Settings().wma2Pass, 1);
}

// A second conversion while one runs is refused, so the running loop keeps its decoder.
TEST_F(ConversionJobTest, NoNestedConversion) {
  int pumps = 0;
  host.SetProgressHandler([&] {
    if (++pumps == 1) {
      ConvertInBatch("/other/file.mp3", kOutputMp3);
      job->OnConversion("/other/file.mp3", "", kOutputWav);
      EXPECT_FALSE(job->BeginBatch());
    }
  });
  Convert(kOutputWav);
  EXPECT_EQ(decodersMade, 1);
  EXPECT_EQ(wav->written.size(), 20u);
  EXPECT_EQ(job->GetInputPath(), "/in/song.flac");
  EXPECT_EQ(job->GetBatchState(), CConversionJob::kBatchNone);
  EXPECT_TRUE(job->BeginBatch());  // idle again
}

// ---- error report
// ---------------------------------------------------------------------------------

TEST_F(ConversionJobTest, ReportErrorCases) {
  {
    ScopedLocale ja(kJapanese);
    job->ReportError(915);
  }
  job->ReportError(6001);
  job->ReportError(1000);
  job->ReportError(-3);
  ASSERT_EQ(host.Warnings().size(), 4u);
  EXPECT_EQ(host.Warnings()[0].caption, "Error No.0915");
  EXPECT_EQ(host.Warnings()[0].text,
            "対応しいてないファイル形式のようです。\nDirectShowフィルター等を入れてみてください。\n"
            "もしくわ音声なしのファイルですか?");
  EXPECT_EQ(host.Warnings()[1].caption, "Error No.6001");
  EXPECT_EQ(host.Warnings()[1].text, "The file doesn't open. ");
  EXPECT_EQ(host.Warnings()[2].caption, "Error No.1000");
  EXPECT_EQ(host.Warnings()[2].text, "Other Errors");
  EXPECT_EQ(host.Warnings()[3].caption, "Error No.-003");

  // -2 and 0 are silent and leave the stop flag alone.
  host.SetProgressHandler([this] {
    job->ReportError(-2);
    job->ReportError(0);
    EXPECT_FALSE(job->IsStopped());
  });
  Convert(kOutputWav);
  EXPECT_EQ(host.Warnings().size(), 4u);
  EXPECT_THAT(Calls(log, "host.SendLogLine"), IsEmpty());
}

TEST_F(ConversionJobTest, TheHintFollowsTheBox) {
  // Starts as true so that the false expected below proves two things: the handler ran, and the
  // setting was still off while the box was open.
  bool hintBeforeClose = true;
  host.SetWarningHandler(
      [&](const CHeadlessHost::Warning&) { hintBeforeClose = job->Settings().wma2Pass == 1; });
  job->ReportError(814);
  EXPECT_FALSE(hintBeforeClose);
  EXPECT_EQ(job->Settings().wma2Pass, 1);
  job->ReportError(810);
  EXPECT_EQ(job->Settings().wma2Pass, 0);
}

TEST_F(ConversionJobTest, TheMasterRecordIsSavedWhenTheJobEnds) {
  job->Settings().VOL = 55;
  job.reset();
  CAudioInfo stored;
  EXPECT_EQ(stored.VOL, 55);

  // A front end that only reads the stored settings leaves them as they were.
  auto reader =
      std::make_unique<CConversionJob>(host, host, CConversionParts{}, CAudioInfo::Role::Copy);
  reader->Settings().VOL = 7;
  reader.reset();
  EXPECT_EQ(CAudioInfo().VOL, 55);
}

}  // namespace
