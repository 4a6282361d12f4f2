// Pictures of the batch dialog as a user sees it: idle, and converting a folder of long files
// with its file count, clock and bar. Run under a display (scripts/batch-screenshots.sh runs it
// under Xvfb in English and Japanese):
//   wavro_batch_screenshots OUTPUT_FOLDER AUDIO_FOLDER

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "converter/control/cconversionjob.h"
#include "converter/resources/resource.h"
#include "converter/window/cwavrodlg.h"
#include "platform/afxcore/cwinapp.h"

extern const UINT WM_BATSTART_AUDIO;
const UINT WM_BATSTART_AUDIO = RegisterWindowMessageA("WM_BATSTART_AUDIO");

namespace {

std::string g_folder;

void Shot(QWidget* window, const std::string& name) {
  QApplication::processEvents();
  const QPixmap picture = window->screen()->grabWindow(window->winId());
  const std::string path = g_folder + "/" + name + ".png";
  std::printf("%s %s (%dx%d)\n", picture.save(QString::fromStdString(path)) ? "saved" : "FAILED",
              path.c_str(), picture.width(), picture.height());
}

void Click(QWidget* dialog, int id) {
  if (auto* button = dialog->findChild<QPushButton*>(QString::number(id))) button->click();
}

// The MP3 settings are taken as stored, so the pictures need no settings dialog.
class ShotWavroDlg : public CWavroDlg {
 public:
  int RunMp3Settings(CAudioInfo&) override { return 0; }
};

struct Step {
  std::function<bool()> ready;
  std::function<void()> act;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wavro_batch_screenshots OUTPUT_FOLDER AUDIO_FOLDER\n");
    return 2;
  }
  QApplication qtApp(argc, argv);
  g_folder = argv[1];
  CWinApp app("Wavro");
  app.SetRegistryKey("TARN");
  app.WriteProfileInt("data", "Audio", kOutputMp3);
  app.WriteProfileString("data", "LASTDIR", argv[2]);
  RegisterWavroResources();

  ShotWavroDlg dlg;
  app.m_pMainWnd = &dlg;
  const auto batch = [] {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->objectName() == QString::number(IDD_BAT_DIALOG) ? modal
                                                                                      : nullptr;
  };
  const auto status = [&] {
    QWidget* w = batch();
    auto* label = w != nullptr ? w->findChild<QWidget*>(QString::number(IDC_STATUS)) : nullptr;
    return label != nullptr ? CWnd::FromWidget(label)->GetWindowText() : std::string();
  };

  std::vector<Step> steps = {
      {[&] { return dlg.GetWidget() != nullptr && dlg.GetWidget()->isVisible(); },
       [&] { QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, ID_BATCH, 0); }); }},
      {[&] { return batch() != nullptr && batch()->isVisible(); },
       [&] {
         Shot(batch(), "batch-idle");
         QTimer::singleShot(0, [&] { Click(batch(), IDC_BAT_START); });
       }},
      // The second file, after a few ticks of the clock.
      {[&] { return status().rfind("2/", 0) == 0; },
       [&] {
         QTimer::singleShot(2500, [&] {
           Shot(batch(), "batch-running");
           Shot(dlg.GetWidget(), "main-during-batch");
           Click(batch(), IDC_STOP_BUTTON);
         });
       }},
      {[&] {
         return batch() != nullptr &&
                batch()->findChild<QPushButton*>(QString::number(IDC_BAT_START))->isEnabled();
       },
       [&] {
         Shot(batch(), "batch-stopped");
         batch()->close();
         QTimer::singleShot(100, [&] { dlg.EndDialog(IDCANCEL); });
       }},
  };
  std::size_t next = 0;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (next < steps.size() && steps[next].ready()) {
      const std::size_t current = next++;
      steps[current].act();
    }
  });
  driver.start(20);
  QTimer::singleShot(180000, [&] {
    std::fprintf(stderr, "stuck at step %zu\n", next);
    QApplication::exit(1);
  });
  dlg.DoModal();
  app.m_pMainWnd = nullptr;
  return next == steps.size() ? 0 : 1;
}
