// Batch conversion from the main window as a user runs it: the batch dialog opened from the
// menu, real files converted by the real encoders, and the failures listed by a real Jotter.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "converter/control/cnormalizesetting.h"
#include "converter/control/errormessages.h"
#include "converter/control/tests/testlocale.h"
#include "converter/resources/resource.h"
#include "converter/window/cbatdlg.h"
#include "converter/window/cwavrodlg.h"
#include "platform/acm/acmchoose.h"
#include "platform/afx/afxmsgbox.h"
#include "platform/afx/tests/dialogfixture.h"
#include "platform/afxcore/cwinapp.h"
#include "platform/tags/mediatags.h"
#include "platform/win/winbase.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using wavro::test::TestPath;

// Null unless the modal widget on top is the batch dialog, which is known by its object name, the
// decimal text of its resource number. Another modal window above it also gives null, so callers
// check the result.
QWidget* BatchWidget() {
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr && modal->objectName() == QString::number(IDD_BAT_DIALOG) ? modal
                                                                                    : nullptr;
}

// The answer -1 means that no batch dialog or no bar was found; it lies outside the bar's 0 to
// 100, so it can't be taken for a real position.
int BatchBar() {
  QWidget* batch = BatchWidget();
  auto* bar = batch != nullptr ? batch->findChild<QProgressBar*>(QString::number(IDC_BAT_PROGRESS))
                               : nullptr;
  return bar != nullptr ? bar->value() : -1;
}

// The click is handled before this returns: pressing Batch Start comes back only when the whole
// batch has ended, which is why tests can read the bar on the next statement. Without a batch
// dialog on top nothing is pressed. The id must name a push button of the dialog.
void PressInBatch(int id) {
  if (QWidget* batch = BatchWidget())
    QTest::mouseClick(batch->findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
}

// The main window with its MP3 settings dialog answered (Cancel for the first `cancels` times,
// then OK), recording each conversion's input with the batch bar at its start.
class BatchWindow : public CWavroDlg {
 public:
  // The bar is read as the input's paths are taken, so it shows the files finished before this
  // one, or -1 for a conversion started outside a batch.
  struct Started {
    std::string input;
    int bar;
  };
  // Counts every time the settings are asked for, the cancelled ones included.
  int mp3Asked = 0;
  int cancels = 0;
  std::vector<Started> started;
  // Runs at each message pump of a running conversion, which lets a test act in the middle of one.
  // It may stay empty.
  std::function<void()> onPump;

  // A result of -2 stands for Cancel and 0 for OK. With cancels at 1, the first call gives -2 and
  // each later one 0.
  int RunMp3Settings(CAudioInfo&) override {
    ++mp3Asked;
    if (cancels > 0) {
      --cancels;
      return -2;
    }
    return 0;
  }
  // The base class has to run first, since it fills in the input. A call that repeats the last
  // recorded input adds nothing, so one file asked for several times in a row still counts as one
  // start.
  void ReadPaths(std::string& input, std::string& output) override {
    CWavroDlg::ReadPaths(input, output);
    if (started.empty() || started.back().input != input) started.push_back({input, BatchBar()});
  }
  // The hook goes before the base call, so a button it presses has taken effect by the time the
  // base class pumps.
  void PumpMessages() override {
    if (onPump) onPump();
    CWavroDlg::PumpMessages();
  }
};

// Each test gets a fresh application object, message boxes that answer themselves, and a viewer
// that runs as a separate process and leaves its rows in rows.csv in the test's folder.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterWavroResources();
    app_ = std::make_unique<CWinApp>("Wavro");
    app_->SetRegistryKey("TARN");
    // The default for these tests; one that needs another output type overwrites it before it
    // creates its window.
    app_->WriteProfileInt("data", "Audio", kOutputMp3);
    // A real box would wait for a user and hang the test. Each is answered OK and kept as
    // "caption: text", the form the expectations on boxes_ compare with.
    afx::SetCaptionedMessageBoxHandlerForTesting(
        [this](const std::string& text, const std::string& caption, UINT) {
          boxes_.push_back(caption + ": " + text);
          return static_cast<int>(IDOK);
        });
    ::setenv("WAVRO_JOTTER_DUMP", TestPath("rows.csv").c_str(), 1);
    // The viewer is looked for beside the program's own file, so this names the folder of the
    // built programs. Tests that want no viewer point it into their own folder instead.
    SetModuleFileNameForTesting((wavro::test::ProgramDir() / "Wavro").string());
  }
  void TearDown() override {
    // Ends a viewer that a failed assertion left running; otherwise the next test would count it
    // among its own windows.
    for (HWND h : Windows()) EndViewer(h);
    SetModuleFileNameForTesting({});
    ::unsetenv("WAVRO_JOTTER_DUMP");
    // The handler holds a pointer to this fixture, so it must be gone before the fixture is.
    afx::SetCaptionedMessageBoxHandlerForTesting({});
    app_.reset();
  }

  // Windows of other processes only: the test's own dialogs are left out by process id, and what
  // remains is taken to be the viewer. That holds only on a display where no other program has
  // windows.
  static std::vector<HWND> Windows() {
    std::vector<HWND> out;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          if (pid != static_cast<DWORD>(::getpid()))
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
          // TRUE keeps the enumeration going to the last window.
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
  }

  // Asks a viewer to end (it writes its rows on the way out) and waits until it has gone.
  static bool EndViewer(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Process id 0 must not reach kill, which would then signal the whole process group, this test
    // included.
    if (pid == 0) return false;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Signal 0 delivers nothing and only asks whether the process still exists. The rows are
    // complete once it has gone, so reading them earlier could give a partial file; after 30
    // seconds the wait is given up with false.
    while (::kill(static_cast<pid_t>(pid), 0) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // The viewer's rows, newest first, each time stamp HH:MM:SS as "T".
  static std::string ViewerRows() {
    // Binary mode leaves the line ends as written, since the expected texts contain \r\n. A file
    // that is not there reads as empty text.
    std::ifstream in(TestPath("rows.csv"), std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Tests the two characters at j and j + 1 without a bounds check of its own; the length test
      // in the condition below has to come first.
      const auto digits = [&](std::size_t j) {
        return std::isdigit(static_cast<unsigned char>(text[j])) &&
               std::isdigit(static_cast<unsigned char>(text[j + 1]));
      };
      // A stamp takes 8 characters, with digit pairs at 0, 3 and 6 and colons at 2 and 5. For
      // "12:34:56" the last pair reads i + 7, which i + 8 <= size keeps inside the text.
      if (i + 8 <= text.size() && digits(i) && text[i + 2] == ':' && digits(i + 3) &&
          text[i + 5] == ':' && digits(i + 6)) {
        out += 'T';
        // Seven here and one from the loop step over the 8 characters of the stamp.
        i += 7;
      } else {
        out += text[i];
      }
    }
    return out;
  }

  // A folder of the test with a sub-folder that holds a real file of its own.
  static fs::path Folder() {
    const fs::path folder = wavro::test::TestDir() / "music";
    fs::create_directories(folder / "sub");
    // A batch takes only the files directly in its folder, so this one must never be converted or
    // counted.
    wavro::test::MakeAudio("music/sub/inner.wav", wavro::test::kStereoTone, "-t 1");
    return folder;
  }

  // Opens the batch dialog through the main window's menu item 32771; act runs inside its loop
  // with the dialog, which its close box ends afterwards.
  void RunBatch(BatchWindow& dlg, const std::function<void(CBATDlg&)>& act) {
    // A failed ASSERT in this helper leaves only the helper, not the test that called it; the test
    // then fails on its own expectations as well.
    QAction* item = nullptr;
    for (QAction* a : dlg.GetWidget()->findChildren<QAction*>())
      if (a->objectName() == QString::number(ID_BATCH)) item = a;
    ASSERT_NE(item, nullptr);
    menuText_ = item->text().toStdString();
    bool ran = false;
    QTimer poll;
    // Triggering the menu item blocks in the dialog's modal loop, so the work has to come from a
    // timer that fires inside that loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* batch = BatchWidget();
      if (batch == nullptr) return;
      // Stopped before act runs: a batch pumps messages, and the timer would otherwise fire again
      // in there and start act a second time.
      poll.stop();
      ran = true;
      act(*dynamic_cast<CBATDlg*>(CWnd::FromWidget(batch)));
      // Ends the modal loop so that trigger() returns. The dialog refuses to close while a batch
      // is running, so act must leave it idle.
      batch->close();
    });
    poll.start(10);
    item->trigger();
    EXPECT_TRUE(ran) << "the batch dialog did not open";
    // Closing the dialog has to take the job out of batch mode and drop the wave format kept for
    // the batch, or later conversions would go on using both.
    EXPECT_EQ(dlg.Job().GetBatchState(), CConversionJob::kBatchNone);
    EXPECT_EQ(dlg.Job().SavedWavFormat().GetCount(), 0);
  }

  std::unique_ptr<CWinApp> app_;
  std::vector<std::string> boxes_;
  std::string menuText_;
};

// Two channels, 440 Hz and 660 Hz, separated by the bar in the expression.
std::string LongTone(int seconds) {
  return "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=" + std::to_string(seconds);
}

// The decoded samples are interleaved stereo at 44100 Hz: one second gives 88200 values, and 88200
// / 2 / 44100 is 1. Being measured on decoded sound, it doesn't rely on a length stated in the
// file's header.
double Seconds(const fs::path& file) {
  return static_cast<double>(wavro::test::DecodeWithFfmpeg(file.string(), 2, 44100).size()) / 2 /
         44100;
}

TEST_F(BatchTest, AFolderToMp3WithTheBrokenFileListedInTheViewer) {
  const fs::path folder = Folder();
  wavro::test::MakeAudio("music/a.mp3", wavro::test::kStereoTone, "-t 1 -c:a libmp3lame");
  wavro::test::MakeAudio("music/b.wav", wavro::test::kStereoTone, "-t 1");
  // The name says wave but the content is plain text, so the batch takes the file up and the
  // conversion fails on it.
  std::ofstream(folder / "broken.wav") << "no audio in here";
  app_->WriteProfileString("data", "LASTDIR", folder.string().c_str());
  // A viewer already open would be counted below as the one this batch started.
  ASSERT_TRUE(Windows().empty());

  BatchWindow dlg;
  int barAfter = -1;
  afxtest::RunModal(dlg, [&] {
    RunBatch(dlg, [&](CBATDlg&) {
      PressInBatch(IDC_BAT_START);
      // Read while the dialog is still open; after it closes BatchBar() gives -1.
      barAfter = BatchBar();
    });
  });
  EXPECT_EQ(menuText_, "Bat");
  EXPECT_EQ(dlg.mp3Asked, 1);
  ASSERT_EQ(dlg.started.size(), 3u);
  // a.mp3 would be its own output, so its result goes to a_conv.mp3, while b.wav can simply become
  // b.mp3.
  EXPECT_EQ(dlg.started[0].input, (folder / "a.mp3").string());
  EXPECT_EQ(dlg.started[1].input, (folder / "b.wav").string());
  EXPECT_EQ(dlg.started[2].input, (folder / "broken.wav").string());
  // Whole percent, rounded down: 1 of 3 files is 33 and 2 of 3 is 66. The broken file counts as
  // done too, so the bar still ends at 100.
  EXPECT_EQ(dlg.started[1].bar, 33);
  EXPECT_EQ(dlg.started[2].bar, 66);
  EXPECT_EQ(barAfter, 100);
  EXPECT_NEAR(Seconds(folder / "a_conv.mp3"), 1.0, 0.1);
  EXPECT_NEAR(Seconds(folder / "b.mp3"), 1.0, 0.1);
  EXPECT_FALSE(fs::exists(folder / "sub" / "inner.mp3"));
  EXPECT_FALSE(fs::exists(folder / "broken.mp3"));
  EXPECT_TRUE(boxes_.empty());

  // The viewer was started for the failure and took its three lines.
  const std::vector<HWND> viewers = Windows();
  ASSERT_EQ(viewers.size(), 1u);
  ASSERT_TRUE(EndViewer(viewers[0]));
  // Newest first, so this reads backwards: the file's path was sent first, then the error, then an
  // empty line that closes the entry.
  EXPECT_EQ(ViewerRows(), "\"T\",\"\"\r\n\"T\",\"Error No.0915 - " + GetErrorMessage(915) +
                              "\"\r\n\"T\",\"" + (folder / "broken.wav").string() + "\"\r\n");
}

// Two inputs that name one output: the second must not replace the first one's result.
TEST_F(BatchTest, TwoFilesOfOneNameGiveTwoOutputsAndTheViewerSaysWhy) {
  const fs::path folder = Folder();
  // The lengths differ, 1 and 2 seconds, so that each output can be traced to its input. The FLAC
  // file sorts first and gets the plain name.
  wavro::test::MakeAudio("music/take.flac", wavro::test::kStereoTone, "-t 1");
  wavro::test::MakeAudio("music/take.ogg", wavro::test::kStereoTone, "-t 2 -c:a libvorbis");
  app_->WriteProfileString("data", "LASTDIR", folder.string().c_str());

  BatchWindow dlg;
  afxtest::RunModal(dlg, [&] { RunBatch(dlg, [&](CBATDlg&) { PressInBatch(IDC_BAT_START); }); });
  EXPECT_NEAR(Seconds(folder / "take.mp3"), 1.0, 0.1);
  EXPECT_NEAR(Seconds(folder / "take_conv.mp3"), 2.0, 0.1);
  EXPECT_TRUE(boxes_.empty());
  const std::vector<HWND> viewers = Windows();
  ASSERT_EQ(viewers.size(), 1u);
  ASSERT_TRUE(EndViewer(viewers[0]));
  // Only the second file has an entry, because only its output was renamed.
  EXPECT_EQ(ViewerRows(), "\"T\",\"\"\r\n\"T\",\"" + (folder / "take.mp3").string() +
                              " is another input or an earlier output of this batch; the output "
                              "is " +
                              (folder / "take_conv.mp3").string() + "\"\r\n\"T\",\"" +
                              (folder / "take.ogg").string() + "\"\r\n");
}

// song.mp3 and song.wav each name the other's output (or their own): no output replaces either,
// and both are converted.
TEST_F(BatchTest, AnOutputNeverReplacesAnotherInputOfTheBatch) {
  SetModuleFileNameForTesting(TestPath("Wavro"));  // no viewer: the lines are dropped
  struct WavWindow : BatchWindow {
    MMRESULT ChooseWavFormat(ACMFORMATCHOOSEA& afc) override {
      // A stereo frame of 16-bit samples takes 2 * 2 = 4 bytes, hence 44100 * 4 bytes a second and
      // a block size of 4.
      const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
      return wavro::acm::AnswerFormatChoose(afc, pcm);
    }
  };
  // For WAV, song.mp3 wants song.wav, which is an input, so it takes song_conv.wav; song.wav wants
  // its own name, finds song_conv.wav used by the first output, and takes song_conv2.wav. For MP3
  // both want song.mp3 and move on in the same way.
  const struct {
    int type;
    const char* fromMp3;
    const char* fromWav;
  } cases[] = {{kOutputWav, "song_conv.wav", "song_conv2.wav"},
               {kOutputMp3, "song_conv.mp3", "song_conv2.mp3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Outputs of the previous case would otherwise be inputs of this one.
    fs::remove_all(wavro::test::TestDir() / "music");
    const fs::path folder = Folder();
    const std::string mp3 =
        wavro::test::MakeAudio("music/song.mp3", wavro::test::kStereoTone, "-t 1 -c:a libmp3lame");
    const std::string wav =
        wavro::test::MakeAudio("music/song.wav", wavro::test::kStereoTone, "-t 3 -c:a pcm_s16le");
    const std::vector<std::uint8_t> mp3Before = wavro::test::ReadBytes(mp3);
    const std::vector<std::uint8_t> wavBefore = wavro::test::ReadBytes(wav);
    app_->WriteProfileInt("data", "Audio", c.type);
    app_->WriteProfileString("data", "LASTDIR", folder.string().c_str());

    WavWindow dlg;
    afxtest::RunModal(dlg, [&] { RunBatch(dlg, [&](CBATDlg&) { PressInBatch(IDC_BAT_START); }); });
    EXPECT_TRUE(boxes_.empty());
    ASSERT_EQ(dlg.started.size(), 2u);
    EXPECT_EQ(wavro::test::ReadBytes(mp3), mp3Before);
    EXPECT_EQ(wavro::test::ReadBytes(wav), wavBefore);
    EXPECT_NEAR(Seconds(folder / c.fromMp3), 1.0, 0.1);
    EXPECT_NEAR(Seconds(folder / c.fromWav), 3.0, 0.1);
    // Going from 16-bit PCM to 16-bit PCM loses nothing, so the samples must be equal; MP3 is
    // lossy and is checked by length only.
    if (c.type == kOutputWav) {
      EXPECT_EQ(wavro::test::DecodeWithFfmpeg((folder / c.fromWav).string()),
                wavro::test::DecodeWithFfmpeg(wav));
    }
  }
}

TEST_F(BatchTest, StopDuringTheSecondOfFiveLongFiles) {
  const fs::path folder = Folder();
  for (int i = 1; i <= 5; ++i)
    wavro::test::MakeAudio("music/" + std::to_string(i) + ".flac", LongTone(20), "");
  app_->WriteProfileString("data", "LASTDIR", folder.string().c_str());

  BatchWindow dlg;
  bool pressed = false;
  dlg.onPump = [&] {
    // The job's input path tells when the second file is being converted. The flag is set before
    // the click, so Stop is pressed once however often the pump runs.
    if (!pressed && dlg.Job().GetInputPath() == (folder / "2.flac").string()) {
      pressed = true;
      PressInBatch(IDC_STOP_BUTTON);
    }
  };
  int barAfter = -1;
  bool idleAfter = false;
  afxtest::RunModal(dlg, [&] {
    RunBatch(dlg, [&](CBATDlg& batch) {
      PressInBatch(IDC_BAT_START);
      barAfter = BatchBar();
      // Taken while the dialog is open, right after the batch: closing allowed, Batch Start on and
      // Stop off.
      idleAfter = batch.m_bCloseAllowed && batch.GetDlgItem(IDC_BAT_START)->IsWindowEnabled() &&
                  !batch.GetDlgItem(IDC_STOP_BUTTON)->IsWindowEnabled();
    });
  });
  EXPECT_TRUE(pressed);
  ASSERT_EQ(dlg.started.size(), 2u);
  // Only the finished first file counts, 1 of 5 being 20; the stopped second one doesn't move the
  // bar.
  EXPECT_EQ(barAfter, 20);
  EXPECT_TRUE(idleAfter);
  EXPECT_NEAR(Seconds(folder / "1.mp3"), 20.0, 0.1);
  // The stopped file keeps what was written so far. How much that is depends on the machine, so
  // only an upper limit of half its 20 seconds is checked.
  EXPECT_LT(Seconds(folder / "2.mp3"), 10.0) << "the second file ran on after Stop";
  EXPECT_FALSE(fs::exists(folder / "3.mp3"));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(BatchTest, ACancelledFirstSettingsDialogSkipsThatFileAndAsksAgain) {
  wavro::test::ScopedLocale locale(wavro::test::kJapanese);
  const fs::path folder = Folder();
  for (const char* name : {"music/a.wav", "music/b.wav", "music/c.wav"})
    wavro::test::MakeAudio(name, wavro::test::kStereoTone, "-t 1");
  app_->WriteProfileString("data", "LASTDIR", folder.string().c_str());

  BatchWindow dlg;
  dlg.cancels = 1;
  afxtest::RunModal(dlg, [&] { RunBatch(dlg, [&](CBATDlg&) { PressInBatch(IDC_BAT_START); }); });
  EXPECT_EQ(menuText_, "バッチ処理");
  // Asked for a.wav and cancelled, asked again for b.wav and accepted; c.wav then uses that
  // answer.
  EXPECT_EQ(dlg.mp3Asked, 2);
  EXPECT_FALSE(fs::exists(folder / "a.mp3"));
  EXPECT_TRUE(fs::exists(folder / "b.mp3"));
  EXPECT_TRUE(fs::exists(folder / "c.mp3"));
  // A cancel is silent: no box, and no viewer was started.
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(Windows().empty());
}

TEST_F(BatchTest, WithoutAViewerTheFailureWaitsInABoxAndTheBatchGoesOn) {
  SetModuleFileNameForTesting(TestPath("Wavro"));  // no Jotter beside it
  const fs::path folder = Folder();
  // Sorts before ok.wav, so the existence of ok.mp3 proves that the batch went on after the
  // failure.
  std::ofstream(folder / "broken.wav") << "no audio in here";
  wavro::test::MakeAudio("music/ok.wav", wavro::test::kStereoTone, "-t 1");
  app_->WriteProfileString("data", "LASTDIR", folder.string().c_str());

  BatchWindow dlg;
  afxtest::RunModal(dlg, [&] { RunBatch(dlg, [&](CBATDlg&) { PressInBatch(IDC_BAT_START); }); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Error No.0915: " + GetErrorMessage(915));
  EXPECT_TRUE(fs::exists(folder / "ok.mp3"));
}

TEST_F(BatchTest, TheBatchCommandIsRefusedWhileAConversionRuns) {
  // A minute of sound, so that the conversion is still running when the second command arrives.
  const std::string input = wavro::test::MakeAudio("long.flac", LongTone(60), "");
  BatchWindow dlg;
  bool refused = false;
  dlg.onPump = [&] {
    dlg.onPump = {};
    dlg.SendMessage(WM_COMMAND, ID_BATCH, 0);
    // Nothing opened and the conversion still runs as a single one.
    refused = BatchWidget() == nullptr && dlg.Job().GetBatchState() == CConversionJob::kBatchNone &&
              dlg.Job().IsConverting();
    dlg.SendMessage(WM_COMMAND, IDC_STOP_BUTTON, 0);
  };
  afxtest::RunModal(dlg, [&] {
    dlg.SetDlgItemText(IDC_INPUT_PATH, input);
    dlg.SendMessage(WM_COMMAND, IDC_CONVERSION_BUTTON, 0);
  });
  EXPECT_TRUE(refused);
  // Far less than the input's 60 seconds, so Stop did end the conversion.
  EXPECT_LT(Seconds(TestPath("long.mp3")), 30.0);
}

// ---- loudness normalisation -------------------------------------------------------------------

// The viewer's rows, oldest first, without their time stamps.
std::vector<std::string> RowTexts(const std::string& rows) {
  std::vector<std::string> out;
  std::istringstream in(rows);
  for (std::string line; std::getline(in, line);) {
    // getline removes the \n only, so the \r of each line end is taken off here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string head = "\"T\",\"";
    // A row is "T","text": the head takes 5 characters and the closing quote one, so the text has
    // size - 6. The empty row has 6 characters in all and gives an empty string, which is kept.
    // Inserting at the front turns newest first into oldest first.
    if (line.rfind(head, 0) == 0 && line.size() > head.size())
      out.insert(out.begin(), line.substr(head.size(), line.size() - head.size() - 1));
  }
  return out;
}

// A loud and a quiet file, the quiet one with ReplayGain tags of its own, and a quiet 5.1 file,
// converted to FLAC (so that what is measured again is what the encoder received, all six
// channels of the 5.1 one) at a volume of 150 %: normalised, each comes out at the target under
// the true-peak ceiling with the source's gains gone, and the viewer lists each with its loudness
// and gain; without it, the volume applies as always and the viewer is not started.
TEST_F(BatchTest, NormalizingBringsLoudQuietAndSurroundFilesToTheTarget) {
  // A volume of 150 % is a factor of 1.5, about 3.52 dB.
  const double volumeDb = 20 * std::log10(1.5);
  // The entries stand in the order in which the batch sorts the inputs, so one index serves the
  // inputs, the outputs and the viewer's rows.
  struct File {
    const char* input;
    const char* source;
    const char* options;
    const char* output;
    const char* gain;  // how the viewer's line gives it
  } const files[] = {
      {"loud.wav", "aevalsrc=0.3*sin(2*PI*440*t)|0.25*sin(2*PI*554*t):s=44100:d=6", "", "loud.flac",
       ", gain -"},
      {"quiet.flac", "aevalsrc=0.02*sin(2*PI*330*t)|0.015*sin(2*PI*495*t):s=48000:d=6",
       "-metadata REPLAYGAIN_TRACK_GAIN=\"+12.00 dB\" -metadata REPLAYGAIN_TRACK_PEAK=0.02",
       "quiet_conv.flac", ", gain +"},
      {"surround.wav",
       "aevalsrc=0.03*sin(2*PI*440*t)|0.03*sin(2*PI*550*t)|0.03*sin(2*PI*660*t)|"
       "0.01*sin(2*PI*60*t)|0.03*sin(2*PI*770*t)|0.03*sin(2*PI*880*t):s=48000:d=6:"
       "channel_layout=5.1",
       "", "surround.flac", ", gain +"},
  };
  for (const bool normalize : {true, false}) {
    SCOPED_TRACE(normalize ? "normalised" : "as before");
    // Both passes start from the sources alone; FLAC files left by the first would be converted
    // again by the second.
    fs::remove_all(wavro::test::TestDir() / "music");
    const fs::path folder = Folder();
    fs::remove_all(folder / "sub");
    std::vector<wavro::test::LoudnessReading> in;
    for (const File& f : files) {
      in.push_back(wavro::test::MeasureLoudnessWithFfmpeg(
          wavro::test::MakeAudio(std::string("music/") + f.input, f.source, f.options)));
      ASSERT_TRUE(in.back().ok) << f.input;
    }
    // Makes sure the sources lie where the test needs them: the first above the target of -16, so
    // it must be turned down, the other two well below it, so they must be turned up.
    ASSERT_GT(in[0].integrated, -14.0);
    ASSERT_LT(in[1].integrated, -30.0);
    ASSERT_LT(in[2].integrated, -20.0);
    app_->WriteProfileString("data", "LASTDIR", folder.string().c_str());
    app_->WriteProfileInt("DATA", "VOL", 150);
    app_->WriteProfileInt("data", "Audio", kOutputFlac);
    CNormalizeSetting setting;
    setting.on = normalize;
    setting.Save();

    struct FlacWindow : BatchWindow {
      int asked = 0;
      // The comma counts the call and then answers 0 for OK. One answer serves all three files of
      // a batch, so asked ends at 1.
      int RunFormatSettings(OutputType, CFormatSettings&) override { return ++asked, 0; }
    } dlg;
    afxtest::RunModal(dlg, [&] { RunBatch(dlg, [&](CBATDlg&) { PressInBatch(IDC_BAT_START); }); });
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(dlg.asked, 1);
    for (std::size_t i = 0; i < std::size(files); ++i) {
      SCOPED_TRACE(files[i].output);
      const std::string output = (folder / files[i].output).string();
      const wavro::test::LoudnessReading out = wavro::test::MeasureLoudnessWithFfmpeg(output);
      ASSERT_TRUE(out.ok);
      if (!normalize) {
        // The highest amplitude in the sources, 0.3, becomes 0.45, so nothing clips and the
        // loudness rises by the full 3.52 dB.
        EXPECT_NEAR(out.integrated, in[i].integrated + volumeDb, 0.2);
        continue;
      }
      EXPECT_NEAR(out.integrated, -16.0, 0.2);
      EXPECT_LE(out.truePeak, -1.0);
      const MediaTags tags = ReadMediaTags(output);
      // These gains describe the source's level. Left in the file, +12 dB would make a player
      // raise a sound that is already at the target.
      EXPECT_EQ(tags.Get("REPLAYGAIN_TRACK_GAIN"), "");
      EXPECT_EQ(tags.Get("REPLAYGAIN_TRACK_PEAK"), "");
    }
    EXPECT_EQ(wavro::test::RunFfprobe("-show_entries stream=channels -of csv=p=0",
                                      (folder / "surround.flac").string()),
              "6\n");
    if (!normalize) {
      EXPECT_TRUE(Windows().empty());
      continue;
    }

    const std::vector<HWND> viewers = Windows();
    ASSERT_EQ(viewers.size(), 1u);
    ASSERT_TRUE(EndViewer(viewers[0]));
    const std::vector<std::string> rows = RowTexts(ViewerRows());
    // Three rows a file: the path, the loudness line and an empty one. The count is asserted
    // because the loop below indexes by it.
    ASSERT_EQ(rows.size(), 3 * std::size(files)) << ViewerRows();
    const std::string note = "Loudness normalised to -16 LUFS: measured ";
    for (std::size_t i = 0; i < std::size(files); ++i) {
      SCOPED_TRACE(files[i].input);
      EXPECT_EQ(rows[3 * i], (folder / files[i].input).string());
      const std::string& line = rows[3 * i + 1];
      ASSERT_EQ(line.rfind(note, 0), 0u) << line;
      EXPECT_NE(line.find(files[i].gain), std::string::npos) << line;
      // The loudness it gives is the source's own, the volume left out.
      EXPECT_NEAR(std::stod(line.substr(note.size())), in[i].integrated, 0.2) << line;
      EXPECT_EQ(rows[3 * i + 2], "");
    }
  }
}

// A single conversion of a 5.1 file, normalised, to a 24-bit WAV of its six channels: the chooser
// is asked once, before the measure, which is then of the six channels the file is written from
// (not of the 16-bit stereo mix the chooser is opened on).
TEST_F(BatchTest, ANormalisedWideWavIsMeasuredForTheChosenFormat) {
  CNormalizeSetting setting;
  setting.on = true;
  setting.Save();
  app_->WriteProfileInt("data", "Audio", kOutputWav);
  const std::string input = wavro::test::MakeAudio(
      "surround.flac",
      "aevalsrc=0.03*sin(2*PI*440*t)|0.03*sin(2*PI*550*t)|0.03*sin(2*PI*660*t)|"
      "0.01*sin(2*PI*60*t)|0.08*sin(2*PI*770*t)|0.08*sin(2*PI*880*t):s=48000:d=6:"
      "channel_layout=5.1",
      "");
  struct WideWindow : BatchWindow {
    int asked = 0;
    MMRESULT ChooseWavFormat(ACMFORMATCHOOSEA& afc) override {
      ++asked;
      // Six channels of 24 bits make 6 * 3 = 18 bytes a frame, so 48000 * 18 bytes a second.
      const WAVEFORMATEX wide{WAVE_FORMAT_PCM, 6, 48000, 48000 * 18, 18, 24, 0};
      return wavro::acm::AnswerFormatChoose(afc, wide);
    }
  } dlg;
  afxtest::RunModal(dlg, [&] {
    dlg.SetDlgItemText(IDC_INPUT_PATH, input);
    dlg.SendMessage(WM_COMMAND, IDC_CONVERSION_BUTTON, 0);
  });
  EXPECT_TRUE(boxes_.empty());
  // The measure and the writing share one answer; asking again for the second pass would give 2.
  EXPECT_EQ(dlg.asked, 1);
  const std::string output = TestPath("surround.wav");
  EXPECT_EQ(
      wavro::test::RunFfprobe("-show_entries stream=channels,bits_per_sample -of csv=p=0", output),
      "6,24\n");
  const wavro::test::LoudnessReading out = wavro::test::MeasureLoudnessWithFfmpeg(output);
  ASSERT_TRUE(out.ok);
  EXPECT_NEAR(out.integrated, -16.0, 0.2);
  EXPECT_LE(out.truePeak, -1.0);
}

// A normalised conversion in the window: the measure shows its progress as a pass of its own,
// labelled, before the conversion's pass shows the usual text; Stop during the measure converts
// nothing.
TEST_F(BatchTest, TheMeasureBeforeANormalisedConversionShowsItselfAndStops) {
  CNormalizeSetting setting;
  setting.on = true;
  setting.Save();
  const std::string input = wavro::test::MakeAudio("long.flac", LongTone(20), "");
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "to the end");
    // The first run leaves its MP3 here, and the stopped run must be able to show that it wrote
    // none.
    fs::remove(TestPath("long.mp3"));
    BatchWindow dlg;
    std::vector<std::string> phases;  // "measuring" and "converting", as the label changed
    dlg.onPump = [&] {
      // Sent by hand so that the status text is brought up to date at every pump and doesn't
      // depend on when the real timer fires.
      dlg.SendMessage(WM_TIMER, kProgressTimer, 0);
      const std::string status = dlg.GetDlgItemText(IDC_STATUS);
      const bool measuring = status.rfind("[measuring] ", 0) == 0;
      const std::string phase = measuring ? "measuring" : "converting";
      // Only a change of phase is added, so a full run gives exactly two entries however many
      // pumps it takes; a return to measuring would show as a third.
      if (phases.empty() || phases.back() != phase) phases.push_back(phase);
      // The extra entry makes the comparison of the phases fail if Stop is ever disabled during
      // the measure.
      if (measuring && !dlg.GetDlgItem(IDC_STOP_BUTTON)->IsWindowEnabled()) phases.push_back("?");
      // Waits until the measure is past 10 percent, so Stop meets one that is really under way.
      if (stop && measuring && dlg.Job().GetProgressPercent() > 10)
        dlg.SendMessage(WM_COMMAND, IDC_STOP_BUTTON, 0);
    };
    std::string statusAfter;
    afxtest::RunModal(dlg, [&] {
      dlg.SetDlgItemText(IDC_INPUT_PATH, input);
      dlg.SendMessage(WM_COMMAND, IDC_CONVERSION_BUTTON, 0);
      // The command returns only when the conversion has ended, so this is the final text and the
      // buttons are idle again.
      statusAfter = dlg.GetDlgItemText(IDC_STATUS);
      EXPECT_TRUE(dlg.GetDlgItem(IDC_CONVERSION_BUTTON)->IsWindowEnabled());
      EXPECT_FALSE(dlg.GetDlgItem(IDC_STOP_BUTTON)->IsWindowEnabled());
    });
    EXPECT_TRUE(boxes_.empty());
    if (stop) {
      EXPECT_EQ(phases, std::vector<std::string>{"measuring"});
      EXPECT_FALSE(fs::exists(TestPath("long.mp3")));
      // After Stop the label keeps its last measuring text; no text of a conversion has replaced
      // it.
      EXPECT_EQ(statusAfter.rfind("[measuring] ", 0), 0u) << statusAfter;
    } else {
      EXPECT_EQ(phases, (std::vector<std::string>{"measuring", "converting"}));
      EXPECT_NEAR(Seconds(TestPath("long.mp3")), 20.0, 0.1);
      EXPECT_EQ(statusAfter, "100 %");
    }
  }
}

}  // namespace
