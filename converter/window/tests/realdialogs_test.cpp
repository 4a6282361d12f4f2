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
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "converter/dialogs/resdllhandle.h"
#include "converter/resources/resource.h"
#include "converter/settings/csetwma.h"
#include "converter/window/cbatdlg.h"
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

using afxtest::ModalScript;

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

// A dialog that notes each dropped file before handling it.
template <class D>
class Recording : public D {
 public:
  using D::D;
  std::vector<std::string> dropped;
  void OnDropFile(const std::string& path) override {
    dropped.push_back(path);
    D::OnDropFile(path);
  }
};

// Drags over a control as the desktop's drag does, through the window it is in: enter, move,
// drop. True when the drop was taken.
bool DragOnto(QWidget* control, const QMimeData& data) {
  QWindow* window = control->window()->windowHandle();
  const QPoint at = control->mapTo(control->window(), control->rect().center());
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &move);
  QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  return drop.isAccepted();
}

// Files as a file manager offers them: the list, and the same names as text beside it.
void OfferFiles(QMimeData& data, const std::vector<std::string>& paths) {
  QList<QUrl> urls;
  QStringList text;
  for (const std::string& path : paths) {
    urls << QUrl::fromLocalFile(QString::fromStdString(path));
    text << urls.back().toString();
  }
  data.setUrls(urls);
  data.setText(text.join("\r\n"));
}

// Every field, label and button of a dialog that takes files hands the files to the dialog, one
// call each; no field takes their names as text. A text that is no file still goes into a field.
TEST(WindowWithLibraryDialogs, FilesDroppedOnAnyControlReachTheDialogAndFieldsTakeNoFileNames) {
  ASSERT_NE(TheResDll().m_hModule, nullptr) << "libUipack.so is not beside the tests";
  RegisterWavroResources();
  CWinApp app("Wavro");
  app.SetRegistryKey("TARN");
  const std::vector<std::string> files = {TestPath("a b.flac"), TestPath("c.ogg")};
  QMimeData offered;
  OfferFiles(offered, files);

  struct Seen {
    int id;
    bool taken;
    std::vector<std::string> dropped;
    std::string fieldText;
  };
  // Drops the files on each control in turn; field is the edit whose text is read afterwards.
  const auto dropOnEach = [&](CBaseDialog& dlg, std::vector<std::string>& dropped,
                              const std::vector<int>& ids, int field) {
    std::vector<Seen> seen;
    for (int id : ids) {
      dropped.clear();
      auto* control = qobject_cast<QWidget*>(dlg.GetDlgItem(id)->GetWidget());
      const bool taken = DragOnto(control, offered);
      seen.push_back({id, taken, dropped, dlg.GetDlgItemText(field)});
    }
    return seen;
  };
  const auto expectAll = [&](const std::vector<Seen>& seen, const std::string& kept) {
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
      SCOPED_TRACE(s.id);
      EXPECT_TRUE(s.taken);
      EXPECT_EQ(s.dropped, files);
      EXPECT_EQ(s.fieldText, kept);
      EXPECT_EQ(s.fieldText.find("file:"), std::string::npos);
    }
  };

  Recording<CWavroDlg> main;
  std::vector<Seen> onMain;
  std::string typed, output;
  afxtest::RunModal(main, [&] {
    onMain = dropOnEach(main, main.dropped,
                        {IDC_INPUT_PATH, IDC_OUTPUT_PATH, IDC_STATUS, IDC_SETTING, IDC_OUTPUT_TYPE},
                        IDC_INPUT_PATH);
    output = main.GetDlgItemText(IDC_OUTPUT_PATH);
    // Plain text is no file: it goes into the field as any text does.
    auto* input = afxtest::Control<QLineEdit>(main, IDC_INPUT_PATH);
    input->clear();
    main.dropped.clear();
    QMimeData words;
    words.setText("typed by hand");
    DragOnto(input, words);
    typed = input->text().toStdString();
  });
  expectAll(onMain, files.back());  // the last of several stays
  EXPECT_EQ(output, TestPath("c.wav"));
  EXPECT_EQ(typed, "typed by hand");
  EXPECT_TRUE(main.dropped.empty());

  Recording<CBATDlg> batch(&main, WM_BATSTART_AUDIO, IDC_STOP_BUTTON);
  std::vector<Seen> onBatch;
  afxtest::RunModal(batch, [&] {
    onBatch = dropOnEach(batch, batch.dropped, {IDC_BAT_FOLDER, IDC_BAT_TEXT, IDC_BAT_BROWSE},
                         IDC_BAT_FOLDER);
  });
  expectAll(onBatch, files.back());

  Recording<CSetWMA> wma;
  std::vector<Seen> onWma;
  QTimer::singleShot(0, [&] {
    onWma = dropOnEach(wma, wma.dropped, {4002, 1013}, 4002);
    wma.EndDialog(IDCANCEL);
  });
  TheResDll().RunDialog(&wma, 6285);
  expectAll(onWma, files.back());
}

}  // namespace
