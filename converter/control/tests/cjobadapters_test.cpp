/*
 * Checks that three adapter templates pass a conversion job's calls on to plain encoder classes
 * that share no base class. The shaped classes return odd, fixed results and log what arrives; the
 * one test drives an adapter through its calls, then compares both the returned numbers and the
 * wrapped object's log, reached through Get(). Where the two signatures differ, as in the pointer
 * given to Start or the bitmap absent from Open, the log shows what the adapter filled in.
 */
#include "converter/control/cjobadapters.h"

#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "converter/control/tests/conversionfakes.h"

namespace {

using ::testing::ElementsAre;
using wavro::test::CallLog;
using wavro::test::Str;

// Classes shaped like the program's encoders, as far as the job uses them.
struct BitmapHeader;

class ShapedWav {
 public:
  CallLog log;
  void SetSourceFormat(const WAVEFORMATEX* f) { log.push_back("Source " + Str(f->nChannels)); }
  void SetTargetFormat(const WAVEFORMATEX* f) { log.push_back("Target " + Str(f->wFormatTag)); }
  bool ChooseFormat(HWND owner, CEncoderUI& ui) {
    log.push_back(owner == nullptr ? "Choose" : "Choose owned");
    ui.ShowMessage("asked");
    return true;
  }
  const WAVEFORMATEX* FileFormat() const { return &format; }
  bool OpenWrite(const std::string& path) {
    log.push_back("OpenWrite " + path);
    return false;
  }
  // Not logged, so the expected log has no entry for it; the 3-byte case shows that a -1 comes
  // back unchanged.
  LONG Write(const void*, LONG bytes) { return bytes == 3 ? -1 : bytes; }
  int Close() {
    log.push_back("Close");
    return 6006;
  }
  WAVEFORMATEX format{7, 1, 8000, 8000, 1, 8, 0};
};

class ShapedMp3 {
 public:
  CallLog log;
  // Takes the format by reference while the test passes a pointer, so the adapter has to
  // dereference it. With Info left as a template parameter, the class needs only cbr_bps from the
  // settings it is given.
  template <typename Info>
  int Start(const WAVEFORMATEX& format, const std::string& path, int wav, const Info& info,
            CEncoderUI& ui) {
    log.push_back("Start " + Str(static_cast<int>(format.nSamplesPerSec)) + " " + path + " " +
                  Str(wav) + " " + Str(info.cbr_bps));
    ui.ShowMessage("told");
    return -2;
  }
  int Write(const void*, int bytes) { return bytes; }
  int Finish() {
    log.push_back("Finish");
    return 24;
  }
};

class ShapedWma {
 public:
  CallLog log;
  BOOL twoPass = FALSE;
  void SetTwoPass(BOOL on) { twoPass = on; }
  int LoadProfileFile(const std::string& path) {
    log.push_back("Prx " + path);
    return 3004;
  }
  int LoadSystemProfile(int kind, int v4, int v7, int v8) {
    log.push_back("System " + Str(kind) + " " + Str(v4) + " " + Str(v7) + " " + Str(v8));
    return 0;
  }
  int Open(const std::string& path, const BitmapHeader* bitmap, DWORD frameRate, DWORD rate,
           WORD channels, WORD bits) {
    log.push_back("Open " + path + (bitmap == nullptr ? " novideo " : " video ") +
                  Str(static_cast<int>(frameRate)) + " " + Str(static_cast<int>(rate)) + " " +
                  Str(channels) + " " + Str(bits));
    return 0;
  }
  BOOL IsTwoPass() { return twoPass; }
  int WriteAudio(const BYTE*, int bytes) { return bytes == 1 ? 814 : 0; }
  // Clears the flag, so the test sees IsTwoPass turn from true to false through the adapter.
  int EndPass() {
    twoPass = FALSE;
    return 813;
  }
  HRESULT Close() { return E_FAIL; }
};

TEST(JobAdapters, ForwardTheJobsCallsWithTheContractsArguments) {
  WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  BYTE data[3] = {1, 2, 3};
  BYTE* block = data;

  CJobWavWriterOf<ShapedWav> wav;
  wav.SetSourceFormat(&pcm);
  wav.SetTargetFormat(&wav.Get().format);
  CHeadlessHost host;
  EXPECT_TRUE(wav.ChooseFormat(nullptr, host));
  const WORD tag = wav.FileFormat()->wFormatTag;
  EXPECT_EQ(tag, 7);
  EXPECT_FALSE(wav.OpenWrite("/out/a.wav"));
  EXPECT_EQ(wav.Write(block, 2), 2);
  EXPECT_EQ(wav.Write(block, 3), -1);
  EXPECT_EQ(wav.Close(), 6006);
  EXPECT_THAT(wav.Get().log,
              ElementsAre("Source 1", "Target 7", "Choose", "OpenWrite /out/a.wav", "Close"));

  CJobMp3EncoderOf<ShapedMp3> mp3;
  CAudioInfo settings;
  settings.cbr_bps = 192;
  EXPECT_EQ(mp3.Start(&pcm, "/out/a.mp3", 1, settings, host), -2);
  // One host served both adapters, so the wav writer's "asked" comes before the encoder's "told";
  // this proves that both were handed this host as their CEncoderUI.
  EXPECT_EQ(host.Messages(), (std::vector<std::string>{"asked", "told"}));
  EXPECT_EQ(mp3.Write(block, 0), 0);
  EXPECT_EQ(mp3.Finish(), 24);
  EXPECT_THAT(mp3.Get().log, ElementsAre("Start 8000 /out/a.mp3 1 192", "Finish"));

  CJobWmaWriterOf<ShapedWma> wma;
  wma.SetTwoPass(1);
  EXPECT_EQ(wma.LoadProfileFile("/p.prx"), 3004);
  EXPECT_EQ(wma.LoadSystemProfile(1, 11, 24, 1), 0);
  // Four arguments become six: the log entry "novideo 0 44100 2 16" shows a null bitmap and a
  // frame rate of 0 put in ahead of the audio values.
  EXPECT_EQ(wma.Open("/out/a.wma", 44100, 2, 16), 0);
  EXPECT_TRUE(wma.IsTwoPass());
  EXPECT_EQ(wma.WriteAudio(block, 1), 814);
  EXPECT_EQ(wma.EndPass(), 813);
  EXPECT_FALSE(wma.IsTwoPass());
  EXPECT_EQ(wma.Close(), 809);  // the writer's failure code becomes the error number
  EXPECT_THAT(wma.Get().log, ElementsAre("Prx /p.prx", "System 1 11 24 1",
                                         "Open /out/a.wma novideo 0 44100 2 16"));
}

}  // namespace
