// The main window driven as a user drives it: texts typed into the fields, the output type chosen
// in the list, buttons pressed, the settings dialogs answered (through the window's own settings
// calls) and the codec manager's chooser answered; real files converted and decoded back.

#include "converter/window/cwavrodlg.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "common/cinicreate.h"
#include "converter/control/tests/testlocale.h"
#include "converter/resources/resource.h"
#include "platform/acm/acmformats.h"
#include "platform/acmchooser/formatchoosedialog.h"
#include "platform/afx/afxfiledialog.h"
#include "platform/afx/afxmsgbox.h"
#include "platform/afx/tests/dialogfixture.h"
#include "platform/afxcore/cwinapp.h"
#include "platform/win/winbase.h"
#include "tests/support/testaudio.h"
#include "tests/support/testdirs.h"

// Drives the main window through its own controls: types paths, picks an output type, presses
// buttons, and decodes the converted files to compare them with their source. A test builds a
// TestWavroDlg, which answers its settings dialogs at once, and hands its actions to
// WindowTest::Run, which points the helpers at that window while its loop runs. A conversion takes
// place inside the button press and pumps messages meanwhile. Lines after the press therefore see
// the finished state, and a timer started before it is the way to act midway. Message boxes are
// collected in boxes_, and profile values last from one window to the next within a test.
extern const UINT WM_BATSTART_AUDIO;
// A const at namespace scope is private to its source file in C++; the extern declaration before
// it gives this one external linkage, so other files can link to it.
const UINT WM_BATSTART_AUDIO = RegisterWindowMessageA("WM_BATSTART_AUDIO");

namespace {

namespace fs = std::filesystem;
using afxtest::Control;
using wavro::test::TestPath;

// Gives the command's exit code, or -1 when it did not exit normally, for example when a signal
// ended it.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A stereo tone with a different pitch per channel, as 16-bit FLAC.
std::string Tone(const std::string& name, double seconds) {
  const std::string path = TestPath(name);
  // The single quotes keep the shell from reading the bar, the stars and the brackets of the
  // expression. With -nostdin ffmpeg leaves the terminal alone, and -y lets it overwrite an
  // existing file. The 16-bit sample format makes an exact comparison with a 16-bit WAV possible.
  const std::string cmd =
      "ffmpeg -nostdin -v error -y -f lavfi -i "
      "'aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=" +
      std::to_string(seconds) + "' -c:a flac -sample_fmt s16 '" + path + "'";
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot stand
  // in a function that returns a string.
  EXPECT_EQ(Shell(cmd), 0);
  return path;
}

// The window with its settings dialogs answered: OK with the record as it is, or Cancel.
class TestWavroDlg : public CWavroDlg {
 public:
  int mp3Asked = 0;
  int wmaAsked = 0;
  // Applies to both settings dialogs and stays set, so a window with this flag cancels as often as
  // it is asked.
  bool cancelSettings = false;

  // Returns -2 for Cancel and 0 for OK, the two answers the conversion tells apart here, and does
  // not touch the record.
  int RunMp3Settings(CAudioInfo&) override {
    ++mp3Asked;
    return cancelSettings ? -2 : 0;
  }
  int RunWmaSettings(CAudioInfo&) override {
    ++wmaAsked;
    return cancelSettings ? -2 : 0;
  }
};

struct Box {
  std::string text;
  std::string caption;
};

// The files in a folder (the test's own by default), sorted.
std::vector<std::string> FolderNames(const fs::path& folder = wavro::test::TestDir()) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (!e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a new application object and an empty list of boxes. Tests store profile values
// through app_ before they create a window that should start with them.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterWavroResources();
    app_ = std::make_unique<CWinApp>("Wavro");
    app_->SetRegistryKey("TARN");
    // A box is recorded and answered with OK straight away; a real one would wait for a user and
    // hold up the loop.
    afx::SetCaptionedMessageBoxHandlerForTesting(
        [this](const std::string& text, const std::string& caption, UINT) {
          boxes_.push_back({text, caption});
          return static_cast<int>(IDOK);
        });
  }
  void TearDown() override {
    afx::SetCaptionedMessageBoxHandlerForTesting({});
    // Tests install file dialog handlers that refer to their own local variables, so the handler
    // is removed before a later test could call it.
    afx::SetFileDialogHandlerForTesting({});
    app_.reset();
  }

  // Runs the window; act is called inside its loop, then the window is closed.
  void Run(TestWavroDlg& dlg, const std::function<void()>& act) {
    afxtest::RunModal(dlg, [&] {
      // The helpers below use dlg_ without a check, so they may be called only from within act. A
      // failed ASSERT in act returns from act alone, and the pointer is still cleared afterwards.
      dlg_ = &dlg;
      act();
      dlg_ = nullptr;
    });
  }

  QLineEdit* Edit(int id) { return Control<QLineEdit>(*dlg_, id); }
  QComboBox* Types() { return Control<QComboBox>(*dlg_, IDC_OUTPUT_TYPE); }
  QPushButton* Button(int id) { return Control<QPushButton>(*dlg_, id); }
  std::string Text(int id) { return dlg_->GetDlgItemText(id); }
  // Reads the edit widget itself, whereas Text goes through the window's GetDlgItemText.
  std::string Typed(int id) { return Edit(id)->text().toStdString(); }

  // Sends real key events, so the window reacts as it does to a user. The old text is deleted
  // first, which means that an empty text simply clears the field.
  void Type(int id, const std::string& text) {
    QLineEdit* edit = Edit(id);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
  }
  // Walks the list with the arrow keys, as a user does.
  void Choose(int index) {
    // Each key press moves the selection by one entry, so the types in between are selected on the
    // way. The index must exist in the list: one past the last entry would not be reached and the
    // loop would not end.
    QComboBox* box = Types();
    while (box->currentIndex() < index) QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > index) QTest::keyClick(box, Qt::Key_Up);
  }
  // For the conversion button this returns when the conversion is over, however it ended.
  void Press(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }

  std::unique_ptr<CWinApp> app_;
  std::vector<Box> boxes_;
  TestWavroDlg* dlg_ = nullptr;
};

TEST_F(WindowTest, FirstStartInEnglishAndInJapanese) {
  struct Case {
    const char* locale;
    const char* group;
    const char* status;
    const char* conversion;
    const char* batchMenu;
    const char* helpMenu;
    const char* gogo;
  };
  for (const Case& c : {Case{wavro::test::kEnglish, "Input Path[Audio File]",
                             "Please Input and  Output, and push conversion. ", "Conversion", "Bat",
                             "Help...(F1)", "(Gogo)"},
                        Case{wavro::test::kJapanese, " 入力ファイル名[音源ファイル]",
                             "入力ファイルと出力ファイル名を入れ、変換を押して下さい", "変換",
                             "バッチ処理", "ヘルプ...(F1)", "(午後)"}}) {
    SCOPED_TRACE(c.locale);
    wavro::test::ScopedLocale locale(c.locale);
    TestWavroDlg dlg;
    Run(dlg, [&] {
      EXPECT_EQ(dlg.GetWidget()->windowTitle().toStdString(), "Wavro");
      EXPECT_EQ(Text(IDC_INPUT_GROUP), c.group);
      EXPECT_EQ(Text(IDC_STATUS), c.status);
      EXPECT_EQ(Text(IDC_CONVERSION_BUTTON), c.conversion);
      EXPECT_FALSE(Button(IDC_STOP_BUTTON)->isEnabled());
      EXPECT_TRUE(Button(IDC_CONVERSION_BUTTON)->isEnabled());
      std::vector<std::string> menu;
      for (QMenuBar* bar : dlg.GetWidget()->findChildren<QMenuBar*>())
        for (QAction* action : bar->actions()) menu.push_back(action->text().toStdString());
      EXPECT_EQ(menu, (std::vector<std::string>{c.batchMenu, c.helpMenu}));
      QComboBox* types = Types();
      ASSERT_EQ(types->count(), 9);
      EXPECT_EQ(types->itemText(0).toStdString(), "WAV(ACM)");
      EXPECT_EQ(types->itemText(1).toStdString(), std::string("Layer3-WAV") + c.gogo);
      EXPECT_EQ(types->itemText(2).toStdString(), std::string("mp3") + c.gogo);
      EXPECT_EQ(types->itemText(3).toStdString(), "wma");
      // The newer types follow, the same in both languages.
      const char* newer[] = {"flac", "opus", "aac(m4a)", "vorbis(ogg)", "alac(m4a)"};
      for (int i = 0; i < 5; ++i) EXPECT_EQ(types->itemText(4 + i).toStdString(), newer[i]);
      EXPECT_EQ(types->currentIndex(), 0);
      auto* list = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_OUTPUT_TYPE));
      for (int i = 0; i < 9; ++i) EXPECT_EQ(list->GetItemData(i), static_cast<DWORD_PTR>(i));
    });
  }
}

TEST_F(WindowTest, TheChosenTypeSurvivesARestartAndAStrangeStoredTypeSelectsNothing) {
  {
    TestWavroDlg dlg;
    Run(dlg, [&] { Choose(kOutputWma); });
  }
  {
    TestWavroDlg dlg;
    Run(dlg, [&] { EXPECT_EQ(Types()->currentIndex(), kOutputWma); });
  }
  {
    TestWavroDlg dlg;
    Run(dlg, [&] { Choose(kOutputAlac); });
  }
  {
    TestWavroDlg dlg;
    Run(dlg, [&] { EXPECT_EQ(Types()->currentIndex(), kOutputAlac); });
  }
  app_->WriteProfileInt("data", "Audio", 9);
  TestWavroDlg dlg;
  Run(dlg, [&] { EXPECT_EQ(Types()->currentIndex(), -1); });
}

TEST_F(WindowTest, PathsFromDropsBrowsingAndTheTypeList) {
  TestWavroDlg dlg;
  std::vector<CFileDialog> asked;
  std::optional<std::string> answer;
  // Keeps a copy of each dialog request and replies with answer; an empty answer stands for
  // Cancel.
  afx::SetFileDialogHandlerForTesting([&](const CFileDialog& d) {
    asked.push_back(d);
    return answer;
  });
  Run(dlg, [&] {
    // A drop while "wma" is selected names the output after it at once.
    Choose(kOutputWma);
    dlg.OnDropFile("C:\\a\\b.flac");
    EXPECT_EQ(Typed(IDC_INPUT_PATH), "C:\\a\\b.flac");
    EXPECT_EQ(Typed(IDC_OUTPUT_PATH), "C:\\a\\b.wma");

    // A name typed into the empty output field is not yet stored: browsing for the input
    // replaces it with the input's name and ".wav", whatever the type.
    Type(IDC_INPUT_PATH, "");
    Type(IDC_OUTPUT_PATH, "");
    // Takes the two empty fields into the window's stored values. The name typed next is then in
    // the widget alone, which is the state this step needs.
    dlg.UpdateData(TRUE);
    Type(IDC_OUTPUT_PATH, "/typed/name.mp3");
    answer = "/music/song.flac";
    Press(IDC_INPUT_BROWSE);
    // ASSERT guards the index that follows; on failure it leaves this lambda, not the test.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].m_bOpenFileDialog);
    EXPECT_EQ(asked[0].m_strDefExt, "wav");
    EXPECT_EQ(asked[0].m_strFilter, "all (*.*)|*.*|");
    EXPECT_EQ(asked[0].m_dwFlags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    EXPECT_EQ(Typed(IDC_INPUT_PATH), "/music/song.flac");
    EXPECT_EQ(Typed(IDC_OUTPUT_PATH), "/music/song.wav");

    // The output browser proposes the input's name with ".wav"; Cancel changes nothing.
    answer.reset();
    Press(IDC_OUTPUT_BROWSE);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[1].m_bOpenFileDialog);
    EXPECT_EQ(asked[1].m_strFileName, "/music/song.wav");
    EXPECT_EQ(asked[1].m_strDefExt, "WAV");
    EXPECT_EQ(asked[1].m_strFilter, "WAV (*.WAV)|*.wav|MP3 (*.mp3)|*.mp3|WMA (*.wma)|*.wma|");
    EXPECT_EQ(Typed(IDC_OUTPUT_PATH), "/music/song.wav");
    answer = "/out/other.mp3";
    Press(IDC_OUTPUT_BROWSE);
    EXPECT_EQ(Typed(IDC_OUTPUT_PATH), "/out/other.mp3");

    // Choosing mp3 with the output equal to the input renames it at once.
    Type(IDC_INPUT_PATH, "C:\\a\\b.wav");
    Type(IDC_OUTPUT_PATH, "C:\\a\\b.wav");
    // "wma" is still selected from the first step, so one step up reaches mp3. The output equals
    // the input here, and its ".wav" becomes ".mp3".
    Choose(kOutputMp3);
    EXPECT_EQ(Typed(IDC_OUTPUT_PATH), "C:\\a\\b.mp3");
  });
}

TEST_F(WindowTest, TheInputBrowserSpeaksJapanese) {
  wavro::test::ScopedLocale locale(wavro::test::kJapanese);
  TestWavroDlg dlg;
  std::string filter;
  afx::SetFileDialogHandlerForTesting([&](const CFileDialog& d) -> std::optional<std::string> {
    filter = d.m_strFilter;
    // Cancels the dialog; the filter text has been taken by then.
    return std::nullopt;
  });
  Run(dlg, [&] { Press(IDC_INPUT_BROWSE); });
  EXPECT_EQ(filter, "すべてのファイル  (*.*)|*.*|");
}

TEST_F(WindowTest, ConvertsARealFileToEveryTypeThatDecodesBackToIt) {
  const std::string input = Tone("tone.flac", 2);
  const std::vector<int16_t> source = wavro::test::DecodeWithFfmpeg(input);
  // Two seconds of stereo at 44100 Hz make 2 * 44100 * 2 = 176400 samples.
  ASSERT_EQ(source.size(), 2u * 44100 * 2);
  struct Case {
    int type;
    const char* extension;
    double minSnr;  // 0: exactly the source's samples
  };
  for (const Case& c : {Case{kOutputWav, ".wav", 0}, Case{kOutputLayer3Wav, ".wav", 20},
                        Case{kOutputMp3, ".mp3", 20}, Case{kOutputWma, ".wma", 20}}) {
    SCOPED_TRACE(c.type);
    // The codec manager's chooser opens on the source's format; OK keeps it.
    int chooserAsked = 0;
    QTimer chooser;
    // The press on the conversion button is held up inside the chooser's modal loop, so a timer
    // has to find the chooser and answer it.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
      auto* dialog =
          dynamic_cast<wavro::acm::FormatChooseDialog*>(QApplication::activeModalWidget());
      // The timer also fires while no chooser is open, and then has nothing to do.
      if (dialog == nullptr) return;
      ++chooserAsked;
      // The first 26 characters are exactly "44.100 kHz, 16 Bit, Stereo"; what follows them is not
      // compared.
      EXPECT_EQ(wavro::acm::FormatText(dialog->Selected().wfx()).substr(0, 26),
                "44.100 kHz, 16 Bit, Stereo");
      // Buttons are named after their control id, and "1" is IDOK.
      QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    chooser.start(10);
    TestWavroDlg dlg;
    std::string output;
    Run(dlg, [&] {
      Choose(c.type);
      Type(IDC_INPUT_PATH, input);
      Press(IDC_CONVERSION_BUTTON);
      // No output was typed, so this is the name the window made up from the input.
      output = Typed(IDC_OUTPUT_PATH);
      EXPECT_EQ(Text(IDC_STATUS), "100 %");
      EXPECT_EQ(Control<QProgressBar>(dlg, IDC_PROGRESS_BAR)->value(), 100);
      EXPECT_FALSE(Button(IDC_STOP_BUTTON)->isEnabled());
      EXPECT_TRUE(Button(IDC_CONVERSION_BUTTON)->isEnabled());
    });
    EXPECT_TRUE(boxes_.empty());
    // The chooser belongs to plain WAV alone; the two MP3 types share one settings dialog and WMA
    // has its own.
    EXPECT_EQ(chooserAsked, c.type == kOutputWav ? 1 : 0);
    EXPECT_EQ(dlg.mp3Asked, c.type == kOutputMp3 || c.type == kOutputLayer3Wav ? 1 : 0);
    EXPECT_EQ(dlg.wmaAsked, c.type == kOutputWma ? 1 : 0);
    EXPECT_EQ(output, fs::path(input).replace_extension(c.extension).string());
    const std::vector<int16_t> decoded = wavro::test::DecodeWithFfmpeg(output);
    // Plain WAV in the source's format loses nothing, so the samples must match one by one.
    if (c.minSnr == 0) {
      EXPECT_EQ(decoded, source);
    } else {
      // Lossy codecs may add or drop some samples at the ends, so the length may differ by up to
      // 4096 frames from the source's 88200.
      EXPECT_NEAR(static_cast<double>(decoded.size()) / 2, 2.0 * 44100, 4096);
      EXPECT_GE(wavro::test::Snr(source, decoded, 2, 4096), c.minSnr);
    }
    // Both WAV types write tone.wav, so the first result is cleared away before the second is
    // made.
    fs::remove(output);
  }
}

// The window's outputs carry the input's tags and cover through the job's tag step, as the
// command line's do; the setting "data"/"Tags" at 0 writes none.
TEST_F(WindowTest, ConversionsCarryTheTagsAndTheCoverUnlessTheSettingSaysNo) {
  const std::string tone = Tone("tone.flac", 1);
  const std::string cover = TestPath("cover.png");
  ASSERT_EQ(
      Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=64x64 -frames:v 1 '" + cover + "'"),
      0);
  const std::string input = TestPath("song.flac");
  ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i '" + tone + "' -i '" + cover +
                  "' -map 0:a -map 1:v -c:a copy -c:v png -disposition:v attached_pic"
                  " -metadata title='Das Lied' -metadata artist='アーティスト'"
                  " -metadata composer=Komponist -metadata ISRC=DEA123456789 '" +
                  input + "'"),
            0);
  QTimer chooser;  // the codec manager's chooser: OK keeps the source's format
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    if (auto* dialog =
            dynamic_cast<wavro::acm::FormatChooseDialog*>(QApplication::activeModalWidget()))
      QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
  });
  chooser.start(10);
  for (const int setting : {1, 0}) {
    if (setting == 0) ProfileWriteInt("data", "Tags", 0);
    for (const int type : {kOutputWav, kOutputLayer3Wav, kOutputMp3, kOutputWma}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", setting " + std::to_string(setting));
      TestWavroDlg dlg;
      std::string output;
      Run(dlg, [&] {
        Choose(type);
        Type(IDC_INPUT_PATH, input);
        Type(IDC_OUTPUT_PATH, TestPath("out" + std::to_string(type)));
        Press(IDC_CONVERSION_BUTTON);
        output = Typed(IDC_OUTPUT_PATH);
      });
      EXPECT_TRUE(boxes_.empty());
      const std::string probe = wavro::test::RunFfprobe(
          "-show_entries format_tags:stream_disposition=attached_pic -of default=nw=1", output);
      ASSERT_FALSE(wavro::test::DecodeWithFfmpeg(output).empty());
      const bool hasCover = probe.find("DISPOSITION:attached_pic=1") != std::string::npos;
      for (const char* tag : {"=Das Lied\n", "=アーティスト\n", "=Komponist\n", "=DEA123456789\n"})
        EXPECT_EQ(probe.find(tag) != std::string::npos, setting == 1) << tag << probe;
      EXPECT_EQ(hasCover, setting == 1) << probe;
      fs::remove(output);
    }
  }
}

// An output that names the input by another spelling would truncate it while it is read.
TEST_F(WindowTest, AnOutputThatIsTheInputSpelledAnotherWayTakesTheConvName) {
  fs::create_directories(TestPath("same"));
  fs::create_symlink(TestPath("same"), TestPath("alias"));
  const std::string input =
      wavro::test::MakeAudio("same/pcm.wav", wavro::test::kStereoTone, "-t 3 -c:a pcm_s16le");
  const std::vector<std::uint8_t> before = wavro::test::ReadBytes(input);
  const std::vector<int16_t> source = wavro::test::DecodeWithFfmpeg(input);
  ASSERT_EQ(source.size(), 3u * 44100 * 2);
  QTimer chooser;  // the codec manager's chooser: OK keeps the source's PCM
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    if (auto* dialog =
            dynamic_cast<wavro::acm::FormatChooseDialog*>(QApplication::activeModalWidget()))
      QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
  });
  chooser.start(10);
  for (const char* spelling : {"same/./pcm.wav", "alias/../same//pcm.wav"}) {
    SCOPED_TRACE(spelling);
    TestWavroDlg dlg;
    std::string output;
    Run(dlg, [&] {
      Choose(kOutputWav);
      Type(IDC_INPUT_PATH, input);
      Type(IDC_OUTPUT_PATH, TestPath(spelling));
      Press(IDC_CONVERSION_BUTTON);
      output = Typed(IDC_OUTPUT_PATH);
    });
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(output, TestPath("same/pcm_conv.wav"));
    EXPECT_EQ(wavro::test::ReadBytes(input), before);
    EXPECT_EQ(wavro::test::DecodeWithFfmpeg(output), source);
    fs::remove(output);
  }
}

TEST_F(WindowTest, StopEndsALongConversionAfterItsBlockAndTheProgressShowsMeanwhile) {
  const std::string input = Tone("long.flac", 300);
  std::ofstream(TestPath("long.mp3")) << "an older output, which the stopped one replaces";
  TestWavroDlg dlg;
  std::string duringText;
  bool stopEnabledDuring = false;
  bool conversionEnabledDuring = true;
  Run(dlg, [&] {
    Choose(kOutputMp3);
    Type(IDC_INPUT_PATH, input);
    // Pressed at the first tick of the progress display, from the window's own message pump.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (Text(IDC_STATUS).find('(') == std::string::npos) return;
      watch.stop();
      duringText = Text(IDC_STATUS);
      stopEnabledDuring = Button(IDC_STOP_BUTTON)->isEnabled();
      conversionEnabledDuring = Button(IDC_CONVERSION_BUTTON)->isEnabled();
      Press(IDC_STOP_BUTTON);
    });
    watch.start(5);
    Press(IDC_CONVERSION_BUTTON);
    EXPECT_FALSE(Button(IDC_STOP_BUTTON)->isEnabled());
    EXPECT_TRUE(Button(IDC_CONVERSION_BUTTON)->isEnabled());
    // Neither "100 %" nor an error: the last progress text stays.
    EXPECT_NE(Text(IDC_STATUS), "100 %");
    EXPECT_LT(Control<QProgressBar>(dlg, IDC_PROGRESS_BAR)->value(), 100);
  });
  EXPECT_TRUE(stopEnabledDuring);
  EXPECT_FALSE(conversionEnabledDuring);
  // "%3.0f %" then the processing time and the time left.
  EXPECT_TRUE(
      QString::fromStdString(duringText)
          .contains(QRegularExpression(R"(^[ \d]{3} % \(\d\d:\d\d:\d\d/\d\d:\d\d:\d\d\)$)")))
      << duringText;
  EXPECT_TRUE(boxes_.empty());
  const std::vector<int16_t> decoded = wavro::test::DecodeWithFfmpeg(TestPath("long.mp3"));
  EXPECT_GT(decoded.size(), 0u);
  EXPECT_LT(decoded.size(), 300u * 44100 * 2 * 3 / 4) << "the conversion ran on after Stop";
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"long.flac", "long.mp3"}));  // no temporary
}

using WindowFullDiskDeathTest = WindowTest;

// A file system of its own at folder, in a mount namespace of its own so that it goes with the
// process.
bool MountSmallDisk(const std::string& folder, std::uintmax_t bytes) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}

bool CanMountSmallDisks() {
  const std::string folder = TestPath("probe");
  fs::create_directories(folder);
  const pid_t child = fork();
  if (child == 0) std::_Exit(MountSmallDisk(folder, 65536) ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// In the child of a death test: on a disk of 448 KiB that holds an old a.mp3 of 300 KB, MP3
// conversions that need more than is left, into a.mp3 and into b.mp3 that does not exist; tells
// what each left.
[[noreturn]] void ConvertOnAFullDisk(
    const std::vector<Box>& boxes,
    const std::function<void(TestWavroDlg&, const std::string&)>& convert) {
  const std::string disk = TestPath("disk");
  fs::create_directories(disk);
  if (!MountSmallDisk(disk, 448 * 1024)) std::_Exit(3);
  std::vector<std::uint8_t> old(300000);
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 7);
  wavro::test::WriteBytes(disk + "/a.mp3", old);
  for (const char* name : {"a.mp3", "b.mp3"}) {
    TestWavroDlg dlg;
    convert(dlg, disk + "/" + name);
  }
  const std::string b = disk + "/b.mp3";
  std::fprintf(stderr, "boxes %zu %s, a.mp3 %s, b.mp3 %s, files", boxes.size(),
               boxes.empty() ? "" : boxes.back().caption.c_str(),
               wavro::test::ReadBytes(disk + "/a.mp3") == old ? "kept" : "replaced",
               fs::exists(b) && fs::file_size(b) > 0 ? "partial" : "missing");
  for (const std::string& name : FolderNames(disk)) std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  std::_Exit(0);
}

// A disk that fills up during a conversion: the file that was there stays as it was; where there
// was none, what was written is kept, as a failed conversion always kept it.
TEST_F(WindowFullDiskDeathTest, AFailedConversionLeavesTheOldOutputAsItWas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!CanMountSmallDisks()) GTEST_SKIP() << "no file system can be mounted here";
  const std::string input = Tone("tone.flac", 30);
  const auto convert = [&](TestWavroDlg& dlg, const std::string& output) {
    Run(dlg, [&] {
      Choose(kOutputMp3);
      Type(IDC_INPUT_PATH, input);
      Type(IDC_OUTPUT_PATH, output);
      Press(IDC_CONVERSION_BUTTON);
    });
  };
  EXPECT_EXIT(ConvertOnAFullDisk(boxes_, convert), ::testing::ExitedWithCode(0),
              "boxes 2 Error No.0901, a.mp3 kept, b.mp3 partial, files a.mp3 b.mp3\n");
}

TEST_F(WindowTest, ClosingTheWindowDuringAConversionStopsItAfterItsBlock) {
  const std::string input = Tone("long.flac", 300);
  TestWavroDlg dlg;
  bool closedWhileConverting = false;
  Run(dlg, [&] {
    Choose(kOutputMp3);
    Type(IDC_INPUT_PATH, input);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (Text(IDC_STATUS).find('(') == std::string::npos) return;
      watch.stop();
      closedWhileConverting = dlg.Job().IsConverting();
      // Closing from inside the message pump must not pull the window away from the running
      // conversion; the press below still returns to a live window.
      dlg.GetWidget()->close();  // the close box
    });
    watch.start(5);
    Press(IDC_CONVERSION_BUTTON);
    // The job has ended by the time the press returns, not at some later moment.
    EXPECT_FALSE(dlg.Job().IsConverting());
  });
  EXPECT_TRUE(closedWhileConverting);
  const std::vector<int16_t> decoded = wavro::test::DecodeWithFfmpeg(TestPath("long.mp3"));
  // What was converted before the close is kept as a file that can be decoded.
  EXPECT_GT(decoded.size(), 0u);
  EXPECT_LT(decoded.size(), 300u * 44100 * 2 * 3 / 4) << "the conversion ran on after Close";
}

TEST_F(WindowTest, FailuresShowTheirBoxAndLeaveTheButtonsIdle) {
  {
    TestWavroDlg dlg;
    // With no input given the conversion fails at once and shows error 6001, the first of the two
    // boxes.
    Run(dlg, [&] { Press(IDC_CONVERSION_BUTTON); });
  }
  std::ofstream(TestPath("not-audio.wav")) << "this is no audio file";
  {
    wavro::test::ScopedLocale locale(wavro::test::kJapanese);
    TestWavroDlg dlg;
    Run(dlg, [&] {
      Type(IDC_INPUT_PATH, TestPath("not-audio.wav"));
      Press(IDC_CONVERSION_BUTTON);
      EXPECT_TRUE(Button(IDC_CONVERSION_BUTTON)->isEnabled());
      EXPECT_FALSE(Button(IDC_STOP_BUTTON)->isEnabled());
    });
  }
  // The boxes of both windows end up in one list, in the order they were shown.
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].caption, "Error No.6001");
  EXPECT_EQ(boxes_[0].text, "The file doesn't open. ");
  // The number is padded to four digits, so 915 is shown as 0915.
  EXPECT_EQ(boxes_[1].caption, "Error No.0915");
  EXPECT_EQ(boxes_[1].text,
            "対応しいてないファイル形式のようです。\nDirectShowフィルター等を入れてみてください。\n"
            "もしくわ音声なしのファイルですか?");
}

TEST_F(WindowTest, ACancelledSettingsDialogEndsTheConversionSilently) {
  const std::string input = Tone("tone.flac", 1);
  TestWavroDlg dlg;
  dlg.cancelSettings = true;
  Run(dlg, [&] {
    Choose(kOutputMp3);
    Type(IDC_INPUT_PATH, input);
    Press(IDC_CONVERSION_BUTTON);
    EXPECT_TRUE(Button(IDC_CONVERSION_BUTTON)->isEnabled());
  });
  EXPECT_EQ(dlg.mp3Asked, 1);
  EXPECT_TRUE(boxes_.empty());
  // The cancel comes before an output file is created, so no empty one is left behind.
  EXPECT_FALSE(fs::exists(TestPath("tone.mp3")));
}

TEST_F(WindowTest, TimeSpentInADialogDuringAConversionIsNotCounted) {
  // A clock that moves only when told: a dialog opened from the window's message pump stays
  // open for ten minutes.
  DWORD now = 1000;
  SetTimeGetTimeSourceForTesting([&] { return now; });
  const std::string input = Tone("tone.flac", 1);
  TestWavroDlg dlg;
  std::optional<DWORD> total;
  int pumps = 0;
  Run(dlg, [&] {
    Choose(kOutputWma);
    Type(IDC_INPUT_PATH, input);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      // The first tick moves the clock by 600000 ms, which is ten minutes spent inside the pump.
      // The second reads the processing time, which must still be 0 because the clock did not move
      // anywhere else.
      if (++pumps == 1) {
        now += 600000;
      } else if (!total) {
        total = dlg.Job().GetProcessingTime();
        tick.stop();
      }
    });
    // An interval of 0 makes the timer due whenever the loop handles events, so even a short
    // conversion gives it two ticks.
    tick.start(0);
    Press(IDC_CONVERSION_BUTTON);
  });
  // The clock source refers to the local now, and TearDown does not remove it, so it is reset here
  // before an ASSERT can leave the test.
  SetTimeGetTimeSourceForTesting({});
  ASSERT_TRUE(total) << "the conversion ended before a second pump";
  EXPECT_EQ(*total, 0u);
}

TEST_F(WindowTest, TheTimerShowsTheJobsProgress) {
  wavro::test::ScopedLocale locale(wavro::test::kJapanese);
  TestWavroDlg dlg;
  Run(dlg, [&] {
    // Sends the timer message by hand with no conversion running, so the text shows a job at zero.
    dlg.SendMessage(WM_TIMER, kProgressTimer, 0);
    // The percentage is padded to three characters, and the Japanese text puts a full-width slash
    // between the two times.
    EXPECT_EQ(Text(IDC_STATUS), "  0 % (00:00:00／00:00:00)");
  });
}

// What the controls show at each step of a conversion, as the window shows the job's events: the
// timer already runs while the MP3 settings dialog is open and Conversion is still enabled then;
// the codec manager's chooser comes with the pass begun; the blocks run with Stop enabled.
class StepsWavroDlg : public TestWavroDlg {
 public:
  struct Step {
    std::string what;
    bool stop;
    bool conversion;
    std::string status;
  };
  std::vector<Step> steps;

  void Record(const std::string& what) {
    steps.push_back({what, GetDlgItem(IDC_STOP_BUTTON)->IsWindowEnabled() != FALSE,
                     GetDlgItem(IDC_CONVERSION_BUTTON)->IsWindowEnabled() != FALSE,
                     GetDlgItemText(IDC_STATUS)});
  }
  int RunMp3Settings(CAudioInfo& settings) override {
    Record("settings");
    // The progress timer ticks while the dialog is open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetDlgItemText(IDC_STATUS).find('(') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    Record("settings, a tick later");
    return TestWavroDlg::RunMp3Settings(settings);
  }
  MMRESULT ChooseWavFormat(ACMFORMATCHOOSEA& /*afc*/) override {
    Record("chooser");
    return MMSYSERR_NOERROR;  // OK on the offered format
  }
  void PumpMessages() override {
    if (++pumps_ == 1) Record("first block");
    TestWavroDlg::PumpMessages();
  }

 private:
  int pumps_ = 0;
};

TEST_F(WindowTest, TheControlsFollowEachStepOfTheConversion) {
  const std::string input = Tone("tone.flac", 1);
  for (int type : {kOutputMp3, kOutputWav}) {
    SCOPED_TRACE(type);
    StepsWavroDlg dlg;
    Run(dlg, [&] {
      dlg.SetDlgItemText(IDC_STATUS, "before");
      Choose(type);
      Type(IDC_INPUT_PATH, input);
      Press(IDC_CONVERSION_BUTTON);
      dlg.Record("after");
    });
    ASSERT_EQ(dlg.steps.size(), type == kOutputMp3 ? 4u : 3u);
    std::size_t i = 0;
    if (type == kOutputMp3) {
      EXPECT_EQ(dlg.steps[i].what, "settings");
      EXPECT_FALSE(dlg.steps[i].stop);
      EXPECT_TRUE(dlg.steps[i].conversion);
      EXPECT_EQ(dlg.steps[i].status, "before");
      ++i;
      EXPECT_TRUE(QString::fromStdString(dlg.steps[i].status)
                      .contains(QRegularExpression(R"(^  0 % \(00:00:00/)")))
          << dlg.steps[i].status;
      ++i;
    } else {
      EXPECT_EQ(dlg.steps[i].what, "chooser");
      EXPECT_TRUE(dlg.steps[i].stop);
      EXPECT_FALSE(dlg.steps[i].conversion);
      EXPECT_EQ(dlg.steps[i].status, "  0 %");
      ++i;
    }
    EXPECT_EQ(dlg.steps[i].what, "first block");
    EXPECT_TRUE(dlg.steps[i].stop);
    EXPECT_FALSE(dlg.steps[i].conversion);
    ++i;
    EXPECT_EQ(dlg.steps[i].what, "after");
    EXPECT_FALSE(dlg.steps[i].stop);
    EXPECT_TRUE(dlg.steps[i].conversion);
    EXPECT_EQ(dlg.steps[i].status, "100 %");
    EXPECT_TRUE(boxes_.empty());
  }
}

// The second pass of a two-pass WMA conversion decodes the input the conversion started on, not
// what the input field says by then: the first pass prepared the writer for that input alone.
class TwoPassWavroDlg : public TestWavroDlg {
 public:
  std::string prx;
  std::function<void()> onFirstPass;

  int RunWmaSettings(CAudioInfo& settings) override {
    settings.wmaSelect = 2;
    settings.wmaPRX = prx;
    settings.wma2Pass = 1;
    return TestWavroDlg::RunWmaSettings(settings);
  }
  void PumpMessages() override {
    if (onFirstPass && Job().IsFirstOfTwoPasses()) {
      onFirstPass();
      onFirstPass = {};
    }
    TestWavroDlg::PumpMessages();
  }
};

TEST_F(WindowTest, ThePathTypedDuringTheFirstOfTwoPassesLeavesTheSecondOnTheSameInput) {
  const std::string input = Tone("tone.flac", 2);
  const std::string other = Tone("other.flac", 1);
  TwoPassWavroDlg dlg;
  dlg.prx = wavro::test::WritePrx("vbr.prx", true);
  Run(dlg, [&] {
    Choose(kOutputWma);
    Type(IDC_INPUT_PATH, input);
    dlg.onFirstPass = [&] {
      // Another input typed and taken into the window's members, the output renamed with it.
      Type(IDC_INPUT_PATH, other);
      Choose(kOutputMp3);
    };
    Press(IDC_CONVERSION_BUTTON);
    EXPECT_EQ(Text(IDC_STATUS), "100 %");
  });
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(dlg.wmaAsked, 1);
  const std::vector<int16_t> decoded = wavro::test::DecodeWithFfmpeg(TestPath("tone.wma"));
  EXPECT_NEAR(static_cast<double>(decoded.size()) / 2, 2.0 * 44100, 4096);
  EXPECT_FALSE(fs::exists(TestPath("other.wma")));
}

TEST_F(WindowTest, EnterAndEscapeLeaveTheWindowOpen) {
  TestWavroDlg dlg;
  bool open = false;
  Run(dlg, [&] {
    // In an ordinary dialog Enter means OK and Escape means Cancel, and either would close it.
    QTest::keyClick(Edit(IDC_INPUT_PATH), Qt::Key_Return);
    QTest::keyClick(Edit(IDC_INPUT_PATH), Qt::Key_Escape);
    // Lets a close that was merely queued take effect before the window is looked at.
    QApplication::processEvents();
    open = dlg.GetWidget() != nullptr && dlg.GetWidget()->isVisible();
  });
  EXPECT_TRUE(open);
}

}  // namespace

// A file given to the program (opened from the file manager) arrives as a drop of that file: with
// "wma" stored, the output is named after it at once.
TEST_F(WindowTest, AStartFileIsTakenAsADrop) {
  // The stored type has to be in place before the window starts, since the output's extension
  // follows from it.
  app_->WriteProfileInt("data", "Audio", kOutputWma);
  TestWavroDlg dlg;
  // Given before the window runs; the fields are already filled when act begins.
  dlg.SetStartFile("/music/Album/01 song.flac");
  Run(dlg, [&] {
    EXPECT_EQ(Typed(IDC_INPUT_PATH), "/music/Album/01 song.flac");
    EXPECT_EQ(Typed(IDC_OUTPUT_PATH), "/music/Album/01 song.wma");
  });
}
