// Pictures of the converter's windows as a user sees them: the main window idle and during a
// conversion, the codec manager's chooser, the settings hub and the MP3, WMA and volume dialogs.
// Run under a display (scripts/screenshots.sh runs it under Xvfb in English and Japanese):
//   wavro_screenshots OUTPUT_FOLDER LONG_AUDIO_FILE

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "converter/control/cconversionjob.h"
#include "converter/dialogs/resdllhandle.h"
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

// Steps run one after another from a timer that fires in every nested dialog loop: each waits
// until its condition holds, then acts.
struct Step {
  std::function<bool()> ready;
  std::function<void()> act;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wavro_screenshots OUTPUT_FOLDER LONG_AUDIO_FILE\n");
    return 2;
  }
  QApplication qtApp(argc, argv);
  g_folder = argv[1];
  const std::string input = argv[2];
  CWinApp app("Wavro");
  app.SetRegistryKey("TARN");
  RegisterWavroResources();
  ResDllHandle& library = TheResDll();
  if (library.m_hModule == nullptr) std::printf("no libUipack.so: its dialogs are left out\n");

  CWavroDlg dlg;
  app.m_pMainWnd = &dlg;
  QWidget* main = nullptr;
  const auto modal = [] { return QApplication::activeModalWidget(); };
  QWidget* opened = nullptr;
  const auto newDialog = [&] { return modal() != nullptr && modal() != main && modal() != opened; };

  std::vector<Step> steps = {
      {[&] { return dlg.GetWidget() != nullptr && dlg.GetWidget()->isVisible(); },
       [&] {
         main = dlg.GetWidget();
         Shot(main, "main-idle");
         main->findChild<QComboBox*>(QString::number(IDC_OUTPUT_TYPE))->setCurrentIndex(0);
         main->findChild<QLineEdit*>(QString::number(IDC_INPUT_PATH))
             ->setText(QString::fromStdString(input));
         QTimer::singleShot(0, [&] { Click(main, IDC_CONVERSION_BUTTON); });
       }},
      {newDialog,
       [&] {
         Shot(modal(), "wav-chooser");
         Click(modal(), 1);
       }},
      {[&] {
         return dlg.Job().GetProgressPercent() >= 10 && modal() == main &&
                dlg.GetDlgItemText(IDC_STATUS).find('(') != std::string::npos;
       },
       [&] {
         Shot(main, "main-converting");
         Click(main, IDC_STOP_BUTTON);
         QTimer::singleShot(100, [&] { Click(main, IDC_SETTING); });
       }},
      {newDialog,
       [&] {
         opened = modal();
         Shot(opened, "hub");
         QTimer::singleShot(0, [&] { Click(opened, IDC_GOGO_SETTING); });
       }},
      {[&] { return library.m_hModule == nullptr || newDialog(); },
       [&] {
         if (library.m_hModule == nullptr) return;
         Shot(modal(), "mp3-settings");
         Click(modal(), 2);
         QTimer::singleShot(50, [&] { Click(opened, IDC_WMA_SETTING); });
       }},
      {[&] { return library.m_hModule == nullptr || newDialog(); },
       [&] {
         if (library.m_hModule == nullptr) return;
         Shot(modal(), "wma-settings");
         Click(modal(), 2);
         QTimer::singleShot(50, [&] { Click(opened, IDC_VOLUME_SETTING); });
       }},
      {[&] { return library.m_hModule == nullptr || newDialog(); },
       [&] {
         if (library.m_hModule == nullptr) return;
         Shot(modal(), "volume");
         modal()->close();
       }},
      {[&] { return modal() == opened; },
       [&] {
         Click(opened, 2);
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
  QTimer::singleShot(120000, [&] {
    std::fprintf(stderr, "stuck at step %zu\n", next);
    QApplication::exit(1);
  });
  dlg.DoModal();
  app.m_pMainWnd = nullptr;
  return next == steps.size() ? 0 : 1;
}
