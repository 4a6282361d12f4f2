/*
 * Builds the converter's dialog templates, menu bars, shortcut table and icon in code and hands
 * them to the afx framework under the numbers from resource.h. The builders only return filled
 * values; RegisterWavroResources alone passes them on. Dialog texts are in English here, and a
 * dialog class such as CAudioDlg looks its controls up by number to put Japanese in their place,
 * so numbers and controls have to stay paired.
 */
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "converter/resources/resource.h"
#include "platform/afx/afxresource.h"
#include "platform/afx/afxuidefs.h"

namespace {

using afx::DialogControl;

afx::DialogTemplate MainDialog() {
  afx::DialogTemplate t;
  t.caption = "Wavro";
  t.fontName = "ＭＳ Ｐゴシック";
  t.pointSize = 9;
  t.cx = 331;
  t.cy = 171;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME;
  t.exStyle = WS_EX_APPWINDOW;
  t.menu = IDR_MENU_ENGLISH;
  // Stop starts out disabled, so code has to enable it before it can be pressed. The path boxes
  // end at 7 + 317 = 324, which leaves the same margin of 7 on the right of the 331 wide dialog as
  // on the left.
  t.controls = {
      {DialogControl::GroupBox, IDC_INPUT_GROUP, "Input Path[Audio File]", 7, 8, 317, 45},
      {DialogControl::Edit, IDC_INPUT_PATH, "", 25, 24, 259, 14, ES_AUTOHSCROLL},
      {DialogControl::PushButton, IDC_INPUT_BROWSE, "...", 286, 24, 30, 14},
      {DialogControl::GroupBox, IDC_OUTPUT_GROUP, "Output Path[WAV/MP3/WMA]", 7, 57, 317, 48},
      {DialogControl::Edit, IDC_OUTPUT_PATH, "", 25, 77, 259, 14, ES_AUTOHSCROLL},
      {DialogControl::PushButton, IDC_OUTPUT_BROWSE, "...", 286, 77, 30, 14},
      {DialogControl::GroupBox, IDC_PROGRESS_GROUP, "Progress", 7, 109, 195, 54},
      {DialogControl::Static, IDC_STATUS, "Please Input and  Output, and push conversion. ", 15,
       126, 174, 9},
      {DialogControl::Progress, IDC_PROGRESS_BAR, "", 11, 144, 187, 11},
      {DialogControl::PushButton, IDC_SETTING, "Setting", 205, 114, 59, 22},
      {DialogControl::ComboBox, IDC_OUTPUT_TYPE, "", 205, 146, 59, 86, CBS_DROPDOWNLIST},
      {DialogControl::PushButton, IDC_STOP_BUTTON, "Stop", 266, 114, 59, 22, WS_DISABLED},
      {DialogControl::PushButton, IDC_CONVERSION_BUTTON, "Conversion", 266, 141, 59, 22},
  };
  return t;
}

afx::DialogTemplate SettingsHub() {
  afx::DialogTemplate t;
  t.caption = "Setting";
  t.fontName = "ＭＳ Ｐゴシック";
  t.pointSize = 9;
  t.cx = 170;
  t.cy = 181;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // Numbers 1 and 2 are the Windows values of IDOK and IDCANCEL, the results CAudioDlg ends with.
  // The volume box holds two buttons in one row: the first ends at 53 + 65 = 118, the second runs
  // from 121 to 159, just inside the box's edge at 163.
  t.controls = {
      {DialogControl::DefPushButton, 1, "OK", 59, 160, 50, 14},
      {DialogControl::PushButton, 2, "Cancel", 113, 160, 50, 14},
      {DialogControl::GroupBox, IDC_GOGO_GROUP, "Setting Gogo(MP3/Layer-3 WAV)", 7, 7, 156, 45},
      {DialogControl::PushButton, IDC_GOGO_SETTING, "Gogo Setting Dlg", 53, 25, 65, 14},
      {DialogControl::GroupBox, IDC_WMA_GROUP, "Setting WMA(MS-AUDIO)", 7, 57, 156, 45},
      {DialogControl::PushButton, IDC_WMA_SETTING, "WMA Setting Dlg", 53, 75, 65, 14},
      {DialogControl::GroupBox, IDC_VOLUME_GROUP, "Setting Volume", 7, 107, 156, 45},
      {DialogControl::PushButton, IDC_VOLUME_SETTING, "Volume Setting Dlg...", 53, 125, 65, 14},
      {DialogControl::PushButton, IDC_LOUDNESS_SETTING, "Loudness...", 121, 125, 38, 14},
  };
  return t;
}

afx::DialogTemplate BatchDialog() {
  afx::DialogTemplate t;
  t.caption = "Bat Encode";
  t.fontName = "ＭＳ Ｐゴシック";
  t.pointSize = 9;
  t.cx = 239;
  t.cy = 109;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // The group box, status line and Stop button reuse the main dialog's numbers, but the progress
  // bar has its own, so code shared by both dialogs cannot address the bar by one number. The
  // folder box is read-only, so a path cannot be typed into it.
  t.controls = {
      {DialogControl::Static, IDC_BAT_TEXT,
       "Folder Path with file group. All files in this folder are converted. ", 7, 8, 225, 8},
      {DialogControl::Edit, IDC_BAT_FOLDER, "", 7, 22, 197, 14, ES_READONLY | ES_AUTOHSCROLL},
      {DialogControl::PushButton, IDC_BAT_BROWSE, "...", 204, 22, 28, 14},
      {DialogControl::GroupBox, IDC_PROGRESS_GROUP, "Progress", 7, 43, 160, 54},
      {DialogControl::Static, IDC_STATUS, "Please push Batch-Start button. ", 15, 59, 134, 9},
      {DialogControl::Progress, IDC_BAT_PROGRESS, "", 11, 76, 143, 11},
      {DialogControl::PushButton, IDC_STOP_BUTTON, "Stop", 173, 47, 59, 22, WS_DISABLED},
      {DialogControl::PushButton, IDC_BAT_START, "Batch Start", 173, 75, 59, 22},
  };
  return t;
}

// Each menu is a bar of two items; the second sits at the right edge.
std::vector<afx::MenuItem> MenuBar(const char* batch, const char* help) {
  // Both languages get the same command numbers, so a command handler need not know which menu is
  // shown.
  afx::MenuItem batchItem{batch, ID_BATCH, {}};
  afx::MenuItem helpItem{help, ID_HELP, {}};
  helpItem.rightJustify = true;
  return {batchItem, helpItem};
}

// The application icon: a sound wave running into an arrow, on a round blue badge.
QImage AppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; without this the corners outside the badge would show
  // garbage.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Shapes are laid out on a 32 by 32 grid and multiplied by s: size 64 gives s = 2 and a badge
  // reaching from 2 to 62.
  const double s = size / 32.0;
  QLinearGradient fill(0, 0, 0, size);
  fill.setColorAt(0, QColor(70, 130, 220));
  fill.setColorAt(1, QColor(20, 60, 150));
  p.setPen(QPen(QColor(10, 30, 90), 1.2 * s));
  p.setBrush(fill);
  p.drawEllipse(QRectF(1 * s, 1 * s, 30 * s, 30 * s));
  QPainterPath wave;
  wave.moveTo(5 * s, 16 * s);
  // Four arcs of width 3.5 run from x = 5 to 19, by turns above and below the middle line at 16.
  // Control points at 8 and 24 pull a curve three quarters of the way, so it peaks at 10 and 22.
  for (int i = 0; i < 4; ++i) {
    const double x = (5 + i * 3.5) * s;
    wave.cubicTo(x + 0.9 * s, (i % 2 ? 24 : 8) * s, x + 2.6 * s, (i % 2 ? 24 : 8) * s, x + 3.5 * s,
                 16 * s);
  }
  p.setPen(QPen(Qt::white, 2.2 * s, Qt::SolidLine, Qt::RoundCap));
  // Without this the path would be filled with the badge's gradient, which is still the current
  // brush.
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
  QPolygonF arrow;
  arrow << QPointF(20 * s, 11 * s) << QPointF(27 * s, 16 * s) << QPointF(20 * s, 21 * s);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 210, 60));
  p.drawPolygon(arrow);
  // The shaft starts at 19, where the wave ends, and has the same width, so drawn last it covers
  // the wave's white round end.
  p.setPen(QPen(QColor(255, 210, 60), 2.2 * s, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(19 * s, 16 * s), QPointF(22 * s, 16 * s));
  return image;
}

}  // namespace

// Has to run before a dialog is opened by one of these numbers, as CAudioDlg is with
// IDD_AUDIO_DIALOG.
void RegisterWavroResources() {
  afx::RegisterDialog(IDD_WAVRO_DIALOG, MainDialog());
  afx::RegisterDialog(IDD_AUDIO_DIALOG, SettingsHub());
  afx::RegisterDialog(IDD_BAT_DIALOG, BatchDialog());
  afx::RegisterMenu(IDR_MENU_ENGLISH, MenuBar("Bat", "Help...(F1)"));
  afx::RegisterMenu(IDR_MENU_JAPANESE, MenuBar("バッチ処理", "ヘルプ...(F1)"));
  afx::RegisterAccelerators(IDR_ACCELERATOR, {{"F10", ID_APP_ABOUT}});
  // The about box draws this icon too, asking for it by the plain number 128.
  afx::RegisterIcon(IDR_MAINFRAME, AppIcon(32));
}
