// The main window with the settings dialogs of the resource library answered through their own
// widgets, as a user answers them.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "converter/dialogs/resdllhandle.h"
#include "converter/resources/resource.h"
#include "converter/window/cwavrodlg.h"
#include "platform/afx/tests/dialogfixture.h"
#include "platform/afxcore/cwinapp.h"
#include "tests/support/testdirs.h"

namespace {

namespace fs = std::filesystem;
using wavro::test::TestPath;

// ffprobe's view of the first audio stream: "codec,rate,channels".
std::string Probe(const std::string& path) {
  const std::string out = path + ".probe";
  std::system(("ffprobe -v error -select_streams a:0 -show_entries "
               "stream=codec_name,sample_rate,channels -of csv=p=0 '" +
               path + "' >'" + out + "'")
                  .c_str());
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  return line;
}

// Acts on each dialog that opens modally over the current one, in turn, from outside the timer's
// own call (a step that opens a dialog runs its loop, where the timer must fire again).
class ModalScript {
 public:
  // Dialogs already open (the window the script runs in) are not acted on.
  ModalScript(std::vector<std::function<void(QWidget*)>> steps, QWidget* open)
      : steps_(std::move(steps)), last_(open) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == last_ || next_ >= steps_.size()) return;
      last_ = modal;
      const std::size_t step = next_++;
      QTimer::singleShot(0, modal, [this, step, modal] { steps_[step](modal); });
    });
    timer_.start(10);
  }
  std::size_t Done() const { return next_; }

 private:
  std::vector<std::function<void(QWidget*)>> steps_;
  std::size_t next_ = 0;
  QPointer<QWidget> last_;
  QTimer timer_;
};

void ClickIn(QWidget* dialog, int id) {
  QTest::mouseClick(dialog->findChild<QAbstractButton*>(QString::number(id)), Qt::LeftButton);
}

TEST(WindowWithLibraryDialogs, TheSettingsAskedBeforeAConversionAreTheOnesItWritesWith) {
  ASSERT_NE(TheResDll().m_hModule, nullptr) << "libUipack.so is not beside the tests";
  RegisterWavroResources();
  CWinApp app("Wavro");
  app.SetRegistryKey("TARN");
  const std::string input = TestPath("tone.flac");
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                         "'sine=frequency=440:sample_rate=44100:duration=2' -ac 2 -c:a flac "
                         "-sample_fmt s16 '" +
                         input + "'")
                            .c_str()),
            0);
  struct Case {
    int type;
    std::function<void(QWidget*)> answer;
    const char* output;
    const char* probe;  // codec, rate, channels as ffprobe gives them
  };
  const Case cases[] = {
      // MP3 settings: mono, so the file has one channel.
      {kOutputMp3,
       [](QWidget* d) {
         auto* mode = d->findChild<QComboBox*>("1022");
         while (mode->currentIndex() > 0) QTest::keyClick(mode, Qt::Key_Up);
         ClickIn(d, 1);
       },
       "tone.mp3", "mp3,44100,1"},
      // WMA settings: version 4, 32 kbit/s stereo (22.05 kHz).
      {kOutputWma,
       [](QWidget* d) {
         auto* version = d->findChild<QComboBox*>("1035");
         QTest::keyClick(version, Qt::Key_Up);  // V7 to V4
         auto* rate = d->findChild<QComboBox*>("1024");
         while (rate->currentIndex() > 4) QTest::keyClick(rate, Qt::Key_Up);
         ClickIn(d, 1);
       },
       "tone.wma", "wmav1,22050,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    CWavroDlg dlg;
    std::unique_ptr<ModalScript> script;
    afxtest::RunModal(dlg, [&] {
      auto* types = afxtest::Control<QComboBox>(dlg, IDC_OUTPUT_TYPE);
      while (types->currentIndex() < c.type) QTest::keyClick(types, Qt::Key_Down);
      afxtest::Control<QLineEdit>(dlg, IDC_INPUT_PATH)->setText(QString::fromStdString(input));
      script = std::make_unique<ModalScript>(std::vector<std::function<void(QWidget*)>>{c.answer},
                                             dlg.GetWidget());
      QTest::mouseClick(afxtest::Control<QPushButton>(dlg, IDC_CONVERSION_BUTTON), Qt::LeftButton);
      EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS), "100 %");
    });
    EXPECT_EQ(script->Done(), 1u);
    EXPECT_EQ(Probe(TestPath(c.output)), c.probe);
  }
}

// Runs act once on the next dialog that opens modally over `under`, from that dialog's own loop.
void WhenOpen(QWidget* under, std::function<void(QWidget*)> act) {
  QTimer::singleShot(10, [under, act = std::move(act)]() mutable {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == under)
      WhenOpen(under, std::move(act));
    else
      act(modal);
  });
}

// Minimising a dialog hides the one it was opened from; restoring it brings that one back, with
// the restored dialog still running, in front and holding the focus.
struct Bounce {
  bool parentHidden = false;
  bool parentBack = false;
  bool stillRunning = false;
  bool active = false;
};
Bounce MinimiseAndRestore(QWidget* child, QWidget* parent) {
  Bounce b;
  child->showMinimized();
  QApplication::processEvents();
  b.parentHidden = !parent->isVisible();
  child->showNormal();
  QApplication::processEvents();
  b.parentBack = parent->isVisible();
  b.stillRunning = QApplication::activeModalWidget() == child;
  b.active = QApplication::activeWindow() == child;
  return b;
}

void ExpectBounced(const Bounce& b, const char* what) {
  EXPECT_TRUE(b.parentHidden) << what;
  EXPECT_TRUE(b.parentBack) << what;
  EXPECT_TRUE(b.stillRunning) << what;
  EXPECT_TRUE(b.active) << what;
}

TEST(WindowWithLibraryDialogs, AMinimisedDialogEndsNoRunAndComesBackInFrontOfItsParent) {
  ASSERT_NE(TheResDll().m_hModule, nullptr) << "libUipack.so is not beside the tests";
  RegisterWavroResources();
  CWinApp app("Wavro");
  app.SetRegistryKey("TARN");
  CWavroDlg dlg;
  dlg.Job().Settings().VOL = 100;
  std::vector<Bounce> bounces(4);
  bool openAfterCancel = false, openAfterOk = false;
  int volumeAfterCancel = 0;
  const INT_PTR result = afxtest::RunModal(dlg, [&] {
    QWidget* main = dlg.GetWidget();
    // The hub, minimised and restored, then cancelled: the main dialog goes on.
    WhenOpen(main, [&, main](QWidget* hub) {
      bounces[0] = MinimiseAndRestore(hub, main);
      ClickIn(hub, static_cast<int>(IDCANCEL));
    });
    QTest::mouseClick(afxtest::Control<QPushButton>(dlg, IDC_SETTING), Qt::LeftButton);
    QApplication::processEvents();
    openAfterCancel = main->isVisible() && QApplication::activeModalWidget() == main;
    volumeAfterCancel = dlg.Job().Settings().VOL;

    // The hub again, with the volume dialog minimised and restored inside it, then OK twice.
    WhenOpen(main, [&, main](QWidget* hub) {
      bounces[1] = MinimiseAndRestore(hub, main);
      WhenOpen(hub, [&, hub](QWidget* volume) {
        bounces[2] = MinimiseAndRestore(volume, hub);
        auto* edit = volume->findChild<QLineEdit*>("4004");
        edit->selectAll();
        QTest::keyClicks(edit, "150");
        ClickIn(volume, static_cast<int>(IDOK));
      });
      ClickIn(hub, IDC_VOLUME_SETTING);
      bounces[3] = MinimiseAndRestore(hub, main);
      ClickIn(hub, static_cast<int>(IDOK));
    });
    QTest::mouseClick(afxtest::Control<QPushButton>(dlg, IDC_SETTING), Qt::LeftButton);
    QApplication::processEvents();
    openAfterOk = main->isVisible() && QApplication::activeModalWidget() == main;
  });
  ExpectBounced(bounces[0], "hub before Cancel");
  ExpectBounced(bounces[1], "hub before the volume");
  ExpectBounced(bounces[2], "volume inside the hub");
  ExpectBounced(bounces[3], "hub after the volume");
  EXPECT_TRUE(openAfterCancel);
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(volumeAfterCancel, 100);
  EXPECT_EQ(dlg.Job().Settings().VOL, 150);
  // Only the test's own end closed the main dialog.
  EXPECT_EQ(result, -5);
}

}  // namespace
