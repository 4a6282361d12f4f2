// The MP3 bridge: loading, configuration, queueing and callbacks against recording stand-in
// libraries (build/bin/libgogofake*.so), and whole conversions through the real libgogo.so.

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "converter/encoding/cencgogo.h"
#include "converter/encoding/cgogostab.h"
#include "converter/encoding/tests/answeringui.h"
#include "platform/win/registry.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using wavro::test::AnsweringUI;
using wavro::test::DecodeWithFfmpeg;
using wavro::test::ProgramDir;
using wavro::test::ReadBytes;
using wavro::test::Snr;
using wavro::test::TestDir;
using wavro::test::TestPath;

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  return lines;
}

std::size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  // rfind from position 0 can match only at the start of the line. Numbers are not delimited:
  // "setConfigure 3" would also count "setConfigure 30 128 160", so a caller looking for parameter
  // 3 has to spell out its arguments.
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
}

WAVEFORMATEX Pcm(int rate, int channels, int bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.wBitsPerSample = static_cast<WORD>(bits);
  // The last two fields are derived: 16-bit stereo at 44,100 Hz gives 4 bytes a block and 176,400
  // bytes a second. cbSize stays 0 from the initialiser.
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

// Bytes that show where each one came from.
std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed = 1) {
  std::vector<std::uint8_t> v(n);
  // The state wraps modulo 2^32, which is defined for unsigned values, and each byte is its top
  // eight bits, because the low bits of such a generator repeat after short periods. One seed
  // gives the same bytes on every call, and a different seed makes swapped blocks detectable.
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return v;
}

// Allocations made while it lives are not reported as leaks.
struct LeakCheckPause {
#if defined(__SANITIZE_ADDRESS__)
  LeakCheckPause() {
    __lsan_disable();
  }
  ~LeakCheckPause() {
    __lsan_enable();
  }
#endif
};

bool IsLoaded(const std::string& file) {
  // RTLD_NOLOAD yields a handle only for a library that is already in the process, but it still
  // raises the reference count. The dlclose gives that reference back; without it the check itself
  // would keep the library loaded.
  void* h = ::dlopen((ProgramDir() / file).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) ::dlclose(h);
  return h != nullptr;
}

// Each test drives the stand-in library named by the test, records its message boxes, and keeps
// its call log in the test's folder.
class GoGoFake : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = TestPath("calls.log");
    ::setenv("WAVRO_FAKEGOGO_LOG", log_.c_str(), 1);
    // Some tests leave their switches set, the frame size of 4001 for example, so they are cleared
    // here before the next test in the same process starts.
    for (const char* name :
         {"WAVRO_FAKEGOGO_INIT", "WAVRO_FAKEGOGO_DETECT", "WAVRO_FAKEGOGO_FRAMEFAIL",
          "WAVRO_FAKEGOGO_END", "WAVRO_FAKEGOGO_FRAME"})
      ::unsetenv(name);
    CGoGoStab::SetLibraryNameForTesting("gogofake.dll");
  }
  void TearDown() override {
    CGoGoStab::SetLibraryNameForTesting("");
    ::unsetenv("WAVRO_FAKEGOGO_LOG");
  }

  std::vector<std::string> Calls() const { return ReadLines(log_); }

  std::string log_;
  AnsweringUI ui_;  // records the loader's message boxes
  // This reference is bound to a member of ui_, so ui_ has to stay declared above it.
  std::vector<std::string>& boxes_ = ui_.messages;
};

TEST_F(GoGoFake, StartConfiguresTheLibraryInOrder) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    int wav;
    CGoGoSettings info;
    std::vector<std::string> config;  // between the input and the output function
  };
  // Parameter 4 carries cbr_bps at a constant rate and vbr_bps with VBR: the second row holds 256
  // and 128, and 128 is sent. The quality goes out as parameter 18 with VBR only, so the 7 in the
  // first row must not show up in the log.
  const Case cases[] = {
      {"cbr",
       Pcm(44100, 2, 16),
       0,
       CGoGoSettings{2, 192, 0, 7, 96},
       {"setConfigure 3 2 0", "setConfigure 4 192 0"}},
      {"vbr",
       Pcm(22050, 1, 8),
       0,
       CGoGoSettings{0, 256, 1, 3, 128},
       {"setConfigure 3 0 0", "setConfigure 18 3 0", "setConfigure 4 128 0",
        "setConfigure 30 128 160"}},
      {"layer3 wav",
       Pcm(48000, 2, 16),
       1,
       CGoGoSettings{4, 320, 0, 0, 160},
       {"setConfigure 3 4 0", "setConfigure 4 320 0", "setConfigure 26 1 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log_);
    {
      // The inner scope ends the encoder before the log is read, because the expected endCoder
      // line is written by its destructor and not by Finish.
      CEncGOGO enc;
      ASSERT_EQ(enc.Start(c.format, TestPath("out.bin"), c.wav, c.info, ui_), 0);
      EXPECT_EQ(enc.IsWav(), c.wav);
      enc.Finish();
    }
    std::vector<std::string> expected{"initializeWork"};
    // Start is given no input length, and the size it announces is the largest 32-bit value.
    std::ostringstream input;
    input << "setConfigure 1 2 input size=4294967295 bits=" << c.format.wBitsPerSample
          << " rate=" << c.format.nSamplesPerSec << " channels=" << c.format.nChannels
          << " func=set";
    expected.push_back(input.str());
    expected.insert(expected.end(), c.config.begin(), c.config.end());
    for (const char* tail : {"setConfigure 2 3 output func=set", "detectConfigure",
                             "setConfigure 32 0 0", "closeCoder length=0 output=0", "endCoder"})
      expected.push_back(tail);
    EXPECT_EQ(Calls(), expected);
    EXPECT_TRUE(boxes_.empty());
  }
}

TEST_F(GoGoFake, StartTakesTheMp3FieldsOfAnySettingsRecord) {
  // This type is unrelated to CGoGoSettings, so Start has to pick the fields by name; the order
  // and the extra VOL must not matter.
  struct Record {  // as the program's settings record carries them, among others
    int EncType = 3, cbr_bps = 64, vbr = 0, Qual = 9, vbr_bps = 32;
    int VOL = 250;
  };
  CEncGOGO enc;
  ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), TestPath("out.mp3"), 0, Record{}, ui_), 0);
  EXPECT_EQ(enc.Settings().EncType, 3);
  EXPECT_EQ(enc.Settings().cbr_bps, 64);
  enc.Finish();
  const auto calls = Calls();
  EXPECT_EQ(CountPrefix(calls, "setConfigure 3 3 0"), 1u);
  EXPECT_EQ(CountPrefix(calls, "setConfigure 4 64 0"), 1u);
  // With vbr at 0 the record's Qual of 9 and vbr_bps of 32 must have no effect, so neither VBR
  // parameter may be sent.
  EXPECT_EQ(CountPrefix(calls, "setConfigure 18"), 0u);
  EXPECT_EQ(CountPrefix(calls, "setConfigure 30"), 0u);
}

TEST_F(GoGoFake, ShortConversionIsEncodedOnlyByFinish) {
  // 9,000 bytes stay under the 10,000 that may be pending, so none of the three Write calls
  // encodes a frame.
  const auto pcm = Pattern(9000);
  const std::string out = TestPath("out.mp3");
  CEncGOGO enc;
  ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), out, 0, CGoGoSettings{}, ui_), 0);
  for (std::size_t at = 0; at < pcm.size(); at += 3000)
    ASSERT_EQ(enc.Write(pcm.data() + at, 3000), 0);
  EXPECT_EQ(CountPrefix(Calls(), "processFrame"), 0u);
  EXPECT_TRUE(ReadBytes(out).empty());

  enc.Finish();
  const auto calls = Calls();
  // Two frames of 4608 bytes; the second is short and padded, and the input says it is the end.
  ASSERT_EQ(CountPrefix(calls, "processFrame"), 2u);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "processFrame 4608 input=0 output=0"),
            calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "processFrame 4608 input=1 output=0"),
            calls.end());
  // The close step seeks to the start, learns the length and overwrites the first bytes.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "closeCoder length=9216 output=0"), calls.end());
  std::vector<std::uint8_t> expected = pcm;
  expected.resize(2 * 4608, 0);
  std::copy_n("HEAD", 4, expected.begin());
  EXPECT_EQ(ReadBytes(out), expected);
}

TEST_F(GoGoFake, WriteEncodesOnlyWhileMoreThan10000BytesArePending) {
  const auto pcm = Pattern(10001);
  CEncGOGO enc;
  ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), TestPath("out.mp3"), 0, CGoGoSettings{}, ui_), 0);
  // Exactly 10,000 pending bytes are still within the limit; the single byte written next tips the
  // comparison.
  ASSERT_EQ(enc.Write(pcm.data(), 10000), 0);
  EXPECT_EQ(CountPrefix(Calls(), "processFrame"), 0u);
  ASSERT_EQ(enc.Write(pcm.data() + 10000, 1), 0);
  EXPECT_EQ(CountPrefix(Calls(), "processFrame"), 1u);  // 5,393 bytes are left pending
  enc.Finish();
}

TEST_F(GoGoFake, LongConversionKeepsEveryByteInOrderThroughTheQueue) {
  // Odd block and frame sizes make the queue compact at changing offsets.
  ::setenv("WAVRO_FAKEGOGO_FRAME", "4001", 1);
  const std::string out = TestPath("out.mp3");
  std::vector<std::uint8_t> fed;
  CEncGOGO enc;
  ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), out, 0, CGoGoSettings{}, ui_), 0);
  for (unsigned i = 0; i < 400; ++i) {
    // Block sizes run from 1,000 to 6,999, starting with 1,000, 2,919 and 4,838. The block's index
    // is its seed, so a lost, doubled or swapped block changes the output.
    const auto block = Pattern(1000 + (i * 7919) % 6000, i);
    ASSERT_EQ(enc.Write(block.data(), static_cast<int>(block.size())), 0);
    fed.insert(fed.end(), block.begin(), block.end());
    // Frames are pulled only while more than 10,000 bytes are pending.
    const std::size_t frames = CountPrefix(Calls(), "processFrame");
    // Each logged frame took 4,001 bytes, so the queue's fill level can be worked out from the log
    // alone.
    const std::size_t pending = fed.size() - frames * 4001;
    ASSERT_LE(pending, 10000u) << "after block " << i;
    if (fed.size() > 10000) {
      // The lower bound shows that no frame was pulled too early: putting the last one back must
      // bring the queue above the limit. After 12,000 bytes, for example, one frame leaves 7,999,
      // and 7,999 + 4,001 is over 10,000.
      ASSERT_GT(pending + 4001, 10000u) << "after block " << i;
    }
  }
  // This checks the test itself: with less input than several times the threshold the queue might
  // not have compacted often enough to prove anything.
  ASSERT_GT(fed.size(), 5u * CEncGOGO::kCompactAbove);
  enc.Finish();

  auto written = ReadBytes(out);
  ASSERT_GE(written.size(), fed.size());
  EXPECT_LT(written.size(), fed.size() + 4001);
  // The output consists of whole frames, so up to 4,000 zero bytes may follow the input; they are
  // checked and then cut off before the comparison.
  EXPECT_EQ(written.size() % 4001, 0u);
  EXPECT_TRUE(std::all_of(written.begin() + static_cast<long>(fed.size()), written.end(),
                          [](std::uint8_t b) { return b == 0; }));
  written.resize(fed.size());
  std::copy_n("HEAD", 4, fed.begin());
  EXPECT_TRUE(written == fed) << "the output is not the input in order";
}

TEST_F(GoGoFake, WriteAnswersTheLibrarysFailingFrameResult) {
  struct Case {
    const char* frameResult;
    int expected;
  };
  // A frame result of 1 stops the encoding like the others but is answered as success, while other
  // values come back unchanged, sign included.
  for (const Case c : {Case{"1", 0}, Case{"7", 7}, Case{"-4", -4}}) {
    SCOPED_TRACE(c.frameResult);
    fs::remove(log_);
    ::setenv("WAVRO_FAKEGOGO_FRAMEFAIL", c.frameResult, 1);
    CEncGOGO enc;
    ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), TestPath("out.mp3"), 0, CGoGoSettings{}, ui_), 0);
    const auto pcm = Pattern(30000);
    EXPECT_EQ(enc.Write(pcm.data(), static_cast<int>(pcm.size())), c.expected);
    // 30,000 bytes are far over the pending limit, so a loop that ignored the result would make
    // further calls here. Finish then tries once more, which makes the second call.
    EXPECT_EQ(CountPrefix(Calls(), "processFrame"), 1u);  // the first non-zero result stops
    EXPECT_EQ(enc.Finish(), c.expected);                  // the stream's end did not make it either
    EXPECT_EQ(CountPrefix(Calls(), "processFrame"), 2u);
  }
}

TEST_F(GoGoFake, BlockThatDoesNotFitTheQueueIsRefused) {
  // A library that takes nothing lets the queue fill up.
  ::setenv("WAVRO_FAKEGOGO_FRAMEFAIL", "7", 1);
  CEncGOGO enc;
  ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), TestPath("out.mp3"), 0, CGoGoSettings{}, ui_), 0);
  const auto block = Pattern(300000);
  // An answer of 7 reports the failed frame and does not mean that the block was refused: it is
  // queued all the same, and sending it again would double the audio. Only the -1 below means that
  // nothing was taken.
  EXPECT_EQ(enc.Write(block.data(), 300000), 7);
  EXPECT_EQ(enc.Write(block.data(), 300000), 7);
  EXPECT_EQ(enc.Write(block.data(), 300000), -1);  // 900,000 bytes would not fit
  ::unsetenv("WAVRO_FAKEGOGO_FRAMEFAIL");
  enc.Finish();
  // What was queued is still encoded in order.
  const auto written = ReadBytes(TestPath("out.mp3"));
  ASSERT_GE(written.size(), 600000u);
  // The two accepted blocks must stand back to back. The first is compared from byte 4, since HEAD
  // replaces the four bytes before it.
  EXPECT_TRUE(std::equal(block.begin() + 4, block.end(), written.begin() + 4));
  EXPECT_TRUE(std::equal(block.begin(), block.end(), written.begin() + 300000));
}

TEST_F(GoGoFake, WriteAfterAFailedStartDoesNothing) {
  ::setenv("WAVRO_FAKEGOGO_DETECT", "13", 1);
  CEncGOGO enc;
  ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), TestPath("out.mp3"), 0, CGoGoSettings{}, ui_), -5);
  // 20,000 bytes are over the pending limit, so the absence of frames below comes from the failed
  // start and not from data that is still waiting.
  const auto block = Pattern(20000);
  EXPECT_NE(enc.Write(block.data(), 20000), 0);
  EXPECT_EQ(enc.Finish(), 0);  // no stream was begun
  EXPECT_EQ(CountPrefix(Calls(), "processFrame"), 0u);
}

TEST_F(GoGoFake, FileErrorInTheOutputFunctionAnswers24) {
  // Linux lets this device be opened for writing but fails the writes with "no space left", so
  // Start succeeds and the error first appears in the output function.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CEncGOGO enc;
  ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), "/dev/full", 0, CGoGoSettings{}, ui_), 0);
  // 12,000 bytes exceed the pending limit, so the failure is already met inside Write; Finish must
  // then answer it again.
  const auto pcm = Pattern(12000);
  EXPECT_EQ(enc.Write(pcm.data(), static_cast<int>(pcm.size())), MPGE_ERR_OUTPUT);
  const auto calls = Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "processFrame 4608 input=0 output=24"),
            calls.end());
  EXPECT_EQ(enc.Finish(), MPGE_ERR_OUTPUT);
}

TEST_F(GoGoFake, LibraryWithoutCloseCoderIsAccepted) {
  CGoGoStab::SetLibraryNameForTesting("gogofake_noclose.dll");
  const std::string out = TestPath("out.mp3");
  CEncGOGO enc;
  ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), out, 0, CGoGoSettings{}, ui_), 0);
  const auto pcm = Pattern(5000);
  ASSERT_EQ(enc.Write(pcm.data(), 5000), 0);
  EXPECT_EQ(enc.Finish(), 0);
  EXPECT_TRUE(boxes_.empty());
  const auto written = ReadBytes(out);
  // 5,000 bytes leave a remainder of 392 after one frame, so the expected size is 5,000 + 4,608 -
  // 392 = 9,216, two whole frames. Without a close step no HEAD is written, and the input can be
  // compared from its first byte.
  ASSERT_EQ(written.size(), 5000u + 4608u - 5000u % 4608u);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), written.begin()));
  EXPECT_EQ(CountPrefix(Calls(), "closeCoder"), 0u);
}

TEST_F(GoGoFake, LibraryWithoutGetVersionIsRefusedAndUnloaded) {
  CGoGoStab::SetLibraryNameForTesting("gogofake_noversion.dll");
  const std::string out = TestPath("out.mp3");
  CEncGOGO enc;
  EXPECT_EQ(enc.Start(Pcm(44100, 2, 16), out, 0, CGoGoSettings{}, ui_), -2);
  EXPECT_EQ(boxes_, std::vector<std::string>{"Gogo.DLL was not correct."});
  // The encoder is still alive here, so the library must have been unloaded by Start and not by
  // the destructor.
  EXPECT_FALSE(IsLoaded("libgogofake_noversion.so"));
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(Calls().empty());  // not even initialised
  enc.Finish();
  // The next start searches again.
  EXPECT_EQ(enc.Start(Pcm(44100, 2, 16), out, 0, CGoGoSettings{}, ui_), -2);
  EXPECT_EQ(boxes_.size(), 2u);
}

TEST_F(GoGoFake, NoLibraryAndNoInstallPathFailsWithoutOutput) {
  CGoGoStab::SetLibraryNameForTesting("gogomissing.dll");
  const std::string out = TestPath("out.mp3");
  {
    CEncGOGO enc;
    EXPECT_EQ(enc.Start(Pcm(44100, 2, 16), out, 0, CGoGoSettings{}, ui_), -2);
    enc.Finish();
  }
  // This text stands for a library that was not found; one that loads but lacks a needed function
  // gives the "not correct" box instead. Both return -2.
  EXPECT_EQ(boxes_, std::vector<std::string>{"It failed in reading GOGO.DLL"});
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(GoGoFake, InstallPathIsUsedOnlyWhenItIsAText) {
  CGoGoStab::SetLibraryNameForTesting("gogomissing.dll");
  // The installer's folder holds the library under its platform name.
  const fs::path folder = TestDir() / "gogo install";
  fs::create_directories(folder);
  fs::copy_file(ProgramDir() / "libgogofake.so", folder / "libgogo.so");
  const ProfileStore key("MarineCat", "GOGO_DLL");

  // A number is no path, even one whose four bytes spell the name of a library that exists.
  ASSERT_TRUE(key.WriteInt("", "INSTPATH", 'g' | 'o' << 8 | 'g' << 16 | 'o' << 24));
  {
    CEncGOGO enc;
    EXPECT_EQ(enc.Start(Pcm(44100, 2, 16), TestPath("a.mp3"), 0, CGoGoSettings{}, ui_), -2);
    enc.Finish();
  }
  EXPECT_EQ(boxes_, std::vector<std::string>{"It failed in reading GOGO.DLL"});
  EXPECT_TRUE(Calls().empty());

  // The stored path ends in gogo.dll while the folder holds libgogo.so, so the loader must keep
  // the folder and translate only the file name.
  ASSERT_TRUE(key.WriteString("", "INSTPATH", (folder / "gogo.dll").string()));
  {
    CEncGOGO enc;
    EXPECT_EQ(enc.Start(Pcm(44100, 2, 16), TestPath("b.mp3"), 0, CGoGoSettings{}, ui_), 0);
    enc.Finish();
  }
  // The one box is left from the first attempt; the start through the text path added none.
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(CountPrefix(Calls(), "initializeWork"), 1u);
  EXPECT_EQ(CountPrefix(Calls(), "endCoder"), 1u);

  // A library in the program's folder comes first; an incomplete one at the path is not opened.
  const fs::path other = TestDir() / "incomplete install";
  fs::create_directories(other);
  fs::copy_file(ProgramDir() / "libgogofake_noversion.so", other / "libgogo.so");
  ASSERT_TRUE(key.WriteString("", "INSTPATH", (other / "gogo.dll").string()));
  CGoGoStab::SetLibraryNameForTesting("gogofake.dll");
  {
    CEncGOGO enc;
    EXPECT_EQ(enc.Start(Pcm(44100, 2, 16), TestPath("c.mp3"), 0, CGoGoSettings{}, ui_), 0);
    enc.Finish();
  }
  // Opening the incomplete library would have added a second box, so an unchanged count shows that
  // the path was not tried.
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(GoGoFake, LibraryAnswersBecomeErrorNumbers) {
  struct Case {
    const char* variable;
    const char* value;
    int expected;
    bool outputCreated;
  };
  // A detectConfigure result of 13 is told apart from its other failures, -5 against -3. A failed
  // initialisation comes before the output file is created, hence the false in the last row.
  const Case cases[] = {
      {"WAVRO_FAKEGOGO_DETECT", "13", -5, true},
      {"WAVRO_FAKEGOGO_DETECT", "7", -3, true},
      {"WAVRO_FAKEGOGO_DETECT", "-1", -3, true},
      {"WAVRO_FAKEGOGO_INIT", "3", -2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    ::setenv(c.variable, c.value, 1);
    // The value is part of the file name, so a file left by one case cannot satisfy the existence
    // check of another.
    const std::string out = TestPath(std::string("out") + c.value + ".mp3");
    CEncGOGO enc;
    EXPECT_EQ(enc.Start(Pcm(44100, 2, 16), out, 0, CGoGoSettings{}, ui_), c.expected);
    enc.Finish();
    EXPECT_EQ(fs::exists(out), c.outputCreated);
    EXPECT_TRUE(boxes_.empty());
    ::unsetenv(c.variable);
  }
}

TEST_F(GoGoFake, OutputThatCannotBeCreatedGives6001) {
  CEncGOGO enc;
  EXPECT_EQ(
      enc.Start(Pcm(44100, 2, 16), TestPath("no such folder/out.mp3"), 0, CGoGoSettings{}, ui_),
      6001);
  enc.Finish();
  // The output is opened before the library checks its configuration, so a bad path ends the start
  // without that call.
  EXPECT_EQ(CountPrefix(Calls(), "detectConfigure"), 0u);
}

TEST_F(GoGoFake, LibraryStaysLoadedUntilTheEncoderEnds) {
  {
    CEncGOGO enc;
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), TestPath("out.mp3"), 0, CGoGoSettings{}, ui_), 0);
      enc.Finish();
      EXPECT_TRUE(IsLoaded("libgogofake.so"));
    }
  }
  // Each Start initialises the library again, but only the encoder's destructor ends it: two runs
  // give two initializeWork lines and one endCoder.
  EXPECT_EQ(CountPrefix(Calls(), "initializeWork"), 2u);
  EXPECT_EQ(CountPrefix(Calls(), "endCoder"), 1u);
  EXPECT_FALSE(IsLoaded("libgogofake.so"));

  // A library that does not agree to end stays loaded; its handle is kept on purpose.
  ::setenv("WAVRO_FAKEGOGO_END", "1", 1);
  {
    // Declared before the encoder and therefore destroyed after it, so the leak check is also
    // paused while the destructor leaves the library open.
    [[maybe_unused]] const LeakCheckPause pause;
    CEncGOGO enc;
    ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), TestPath("out.mp3"), 0, CGoGoSettings{}, ui_), 0);
    enc.Finish();
  }
  EXPECT_TRUE(IsLoaded("libgogofake.so"));
}

// ---- whole conversions through the real library -------------------------------------------------

std::string RunCommand(const std::string& command) {
  std::string out;
  // The pointer's deleter closes the pipe on each way out. Only standard output is collected and
  // the exit status is dropped, so a command that fails shows up to the caller as empty or short
  // text.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> p(::popen(command.c_str(), "r"), ::pclose);
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

// The shared test tone of the given length.
std::vector<std::int16_t> Tones(double seconds, int rate, int channels) {
  // The frame count is truncated: 1.2345 seconds at 44,100 Hz give 54,441 frames, not 54,441.45.
  return wavro::test::Tone(rate, channels, static_cast<int>(seconds * rate));
}

// Feeds the samples in blocks of changing size, as the decoder hands them over.
int Convert(CEncGOGO& enc, const std::vector<std::int16_t>& pcm) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
  const std::size_t total = pcm.size() * 2;
  std::size_t at = 0;
  for (int i = 0; at < total; ++i) {
    // Sizes cycle through 2,048, 3,548, 5,048, 6,548 and 8,048 bytes, each a whole number of
    // 16-bit stereo frames; the last block is whatever remains. The first non-zero answer ends the
    // feeding.
    const std::size_t n = std::min<std::size_t>(total - at, 2048 + (i % 5) * 1500);
    if (const int r = enc.Write(bytes + at, static_cast<int>(n)); r != 0) return r;
    at += n;
  }
  return 0;
}

class GoGoReal : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, and it fails instead of skipping,
    // so an unbuilt library cannot go unnoticed.
    if (!fs::exists(ProgramDir() / "libgogo.so")) GTEST_FAIL() << "libgogo.so is not built";
  }
  AnsweringUI ui_;  // records the loader's message boxes
  std::vector<std::string>& boxes_ = ui_.messages;
};

TEST_F(GoGoReal, Mp3AtAConstantRateDecodesToTheSource) {
  const auto src = Tones(3.0, 44100, 2);
  const std::string out = TestPath("tones.mp3");
  CEncGOGO enc;
  ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), out, 0, CGoGoSettings{2, 160, 0, 0, 160}, ui_), 0);
  ASSERT_EQ(Convert(enc, src), 0);
  EXPECT_EQ(enc.Finish(), 0);
  EXPECT_TRUE(boxes_.empty());

  const auto bytes = ReadBytes(out);
  ASSERT_GT(bytes.size(), 1000u);
  // An MPEG audio frame starts with eleven set bits, so the first byte of the stream must be 0xFF.
  EXPECT_EQ(bytes[0], 0xFF);
  const auto dec = DecodeWithFfmpeg(out, 2, 44100);
  EXPECT_GE(dec.size(), src.size());
  // Sizes count the samples of both channels, so 2 * 1152 allows for one extra MP3 frame of 1,152
  // samples per channel.
  EXPECT_LE(dec.size(), src.size() + 2 * 1152);
  EXPECT_GE(Snr(src, dec, 2, 8), 20);

  // The same encoder serves the next conversion: VBR, mono, 22050 Hz.
  const auto mono = Tones(2.0, 22050, 1);
  const std::string out2 = TestPath("mono.mp3");
  ASSERT_EQ(enc.Start(Pcm(22050, 1, 16), out2, 0, CGoGoSettings{1, 160, 1, 2, 32}, ui_), 0);
  ASSERT_EQ(Convert(enc, mono), 0);
  enc.Finish();
  const std::string duration =
      RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out2 + "'");
  ASSERT_FALSE(duration.empty());
  // The information frame's count includes the encoder's delay and the padded last frame.
  EXPECT_GE(std::stod(duration), 2.0);
  // At 22,050 Hz a frame holds 576 samples, so the allowance is 1,105 + 1,152 = 2,257 samples, or
  // about 0.10 seconds.
  EXPECT_LE(std::stod(duration), 2.0 + (1105 + 2 * 576.0) / 22050);
  EXPECT_GE(Snr(mono, DecodeWithFfmpeg(out2, 1, 22050), 1, 8), 15);
}

TEST_F(GoGoReal, AnMp3DecodesToExactlyTheInputsSamples) {
  const struct {
    double seconds;
    int rate, channels;
    CGoGoSettings info;
  } cases[] = {
      {1.2345, 44100, 2, CGoGoSettings{2, 160, 0, 0, 160}},  // a short last block
      {0.75, 22050, 1, CGoGoSettings{1, 160, 1, 2, 32}},     // VBR, mono
      {0.001, 48000, 2, CGoGoSettings{1, 128, 0, 0, 160}},   // less than one frame
      {1152 * 40 / 44100.0, 44100, 2, CGoGoSettings{}},      // whole frames only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const auto src = Tones(c.seconds, c.rate, c.channels);
    const std::string out = TestPath("exact.mp3");
    CEncGOGO enc;
    ASSERT_EQ(enc.Start(Pcm(c.rate, c.channels, 16), out, 0, c.info, ui_), 0);
    ASSERT_EQ(Convert(enc, src), 0);
    enc.Finish();
    const auto dec = DecodeWithFfmpeg(out, c.channels, c.rate);
    EXPECT_EQ(dec.size(), src.size());
    // Two cases are checked for length only: 0.75 seconds of mono come to 16,537 samples and the
    // 0.001 second case to about a hundred.
    if (src.size() > 20000) {
      EXPECT_GE(Snr(src, dec, c.channels, 0), 15);
    }
  }
}

TEST_F(GoGoReal, ShortAndEmptyConversionsGiveValidFiles) {
  const auto src = Tones(0.05, 44100, 2);  // 8,820 bytes: nothing is encoded before Finish
  for (const int wav : {0, 1}) {
    SCOPED_TRACE(wav);
    const std::string out = TestPath(wav ? "short.wav" : "short.mp3");
    CEncGOGO enc;
    ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), out, wav, CGoGoSettings{}, ui_), 0);
    ASSERT_EQ(Convert(enc, src), 0);
    if (!wav) {
      EXPECT_TRUE(ReadBytes(out).empty());
    }
    enc.Finish();
    const auto dec = DecodeWithFfmpeg(out, 2, 44100);
    EXPECT_GE(dec.size(), src.size());

    const std::string empty = TestPath(wav ? "empty.wav" : "empty.mp3");
    ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), empty, wav, CGoGoSettings{}, ui_), 0);
    enc.Finish();
    const auto d = ReadBytes(empty);
    if (wav) {
      ASSERT_GE(d.size(), 70u);
      EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "RIFF");
      // Three bytes of the size are enough for a file under 16 MiB. A RIFF size leaves out the 8
      // bytes of its own tag and size field.
      EXPECT_EQ(d[4] | (d[5] << 8) | (d[6] << 16), static_cast<int>(d.size() - 8));
    }
  }
}

TEST_F(GoGoReal, Layer3WavIsAWaveFileOfTheMp3Stream) {
  const auto src = Tones(2.0, 44100, 2);
  const std::string out = TestPath("tones.wav");
  CEncGOGO enc;
  ASSERT_EQ(enc.Start(Pcm(44100, 2, 16), out, 1, CGoGoSettings{1, 128, 0, 0, 160}, ui_), 0);
  ASSERT_EQ(Convert(enc, src), 0);
  enc.Finish();

  const auto d = ReadBytes(out);
  ASSERT_GT(d.size(), 70u);
  EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "RIFF");
  const auto le32 = [&](std::size_t at) {
    // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
    // shifted by 24 would not fit the int it is promoted to.
    return static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
                                      (static_cast<std::uint32_t>(d[at + 3]) << 24));
  };
  EXPECT_EQ(le32(4), d.size() - 8);
  EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 16), "WAVEfmt ");
  // The format tag sits at offset 20, after the 12-byte RIFF header and the 8-byte head of the
  // format chunk; 0x55 is the registered tag for MPEG Layer 3.
  EXPECT_EQ(d[20] | (d[21] << 8), 0x55);
  // The data size stands at offset 66, right before the data at 70. Chunks are padded to an even
  // length, so 1,001 data bytes would make a file of 1,072.
  EXPECT_EQ(le32(66) + 70 + (le32(66) & 1), d.size());
  EXPECT_EQ(d[70], 0xFF);
  const std::string codec = RunCommand(
      "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 '" + out +
      "'");
  // The command's output ends in a line break, so only the first three characters are compared.
  EXPECT_EQ(codec.substr(0, 3), "mp3");
  const auto dec = DecodeWithFfmpeg(out, 2, 44100);
  EXPECT_GE(dec.size(), src.size());
  EXPECT_GE(Snr(src, dec, 2, 2500), 20);
}

}  // namespace
