// A look at the resource library's templates and one of the program's own: runs each with the
// texts and list entries its dialog puts on it (Japanese when the system language is Japanese)
// and writes a picture of it, OUTDIR/template-NUMBER-LANG.png.
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "common/localtext.h"
#include "converter/dialogs/cbasedialog.h"
#include "converter/dialogs/resdllhandle.h"
#include "platform/afx/afxresource.h"

namespace {

// Set once in main before a dialog runs and read later in the timer callback. The folder must
// already exist, as QPixmap::save makes none.
std::string g_outDir;

// What replaces a template's own wording: the window caption, and the text of each listed control
// by its ID. Controls not listed keep the template's text.
struct Texts {
  std::string caption;
  std::map<int, std::string> items;
};

// The Japanese texts the converter's dialogs set on these templates.
const std::map<UINT, Texts> kJapanese = {
    {107,
     {"午後のこ～だ設定(MP3/Layer-3 WAV)",
      {{1029, "エンコタイプ"},
       {1011, "MPEG1 Layer3(CBR)　ビットレート"},
       {1005, "VBRでエンコする"},
       {1007, "VBRエンコ設定:"},
       {1008, "クオリティ(高音質0～9高圧縮)"},
       {1009, "MPEG2 Layer3(VBR)　ビットレート"}}}},
    {6285,
     {"WMA(MS-AUDIO)設定",
      {{1021, "バージョン指定"},
       {1022, "でエンコする"},
       {1023, "ビットレート指定:"},
       {1030, "WMA v7 ビットレート"},
       {1031, "WMA v4 ビットレート"},
       {1032, "PRXファイル指定"},
       {1014, "2パスでエンコする(PRX):"},
       {1033,
        "※WMA9以上を作成されたい方は、ウインドウズメディアエンコーダ9付属ソフト「プロファイルエディ"
        "タ」でPRXファイルを作成してください。\n本ソフト添付ソフト「ZidErevoza」でも作成可能です"
        "。"}}}},
    {4004, {"音声ボリューム", {{4005, "ボリューム"}}}},
    {102,
     {"Wavro",
      {{1236, " 入力ファイル名[音源ファイル]"},
       {1237, "出力ファイル名[WAV/MP3/WMA]"},
       {1235, "進行状況"},
       {1207, "入力ファイルと出力ファイル名を入れ、変換を押して下さい"},
       {1211, "設定"},
       {1206, "停止"},
       {1209, "変換"}}}},
};

// A dialog that fills itself, takes its own picture and closes without a user, so main can run one
// after another.
class PreviewDialog : public CBaseDialog {
 public:
  // 102 is the program's own template and is named to the base class, for DoModal. The others pass
  // 0 here, because their number goes to RunDialog together with the dialog.
  explicit PreviewDialog(UINT number)
      : CBaseDialog(number == 102 ? 102 : 0, nullptr, number == 102), number_(number) {}

  BOOL OnInitDialog() override {
    CBaseDialog::OnInitDialog();
    const bool ja = IsJapanese();
    // Template 100 has no entry in the table, so under a Japanese system it keeps its English
    // texts, though its picture is still named template-100-ja.png.
    if (ja && kJapanese.count(number_)) {
      const Texts& t = kJapanese.at(number_);
      for (const auto& [id, text] : t.items) SetItemText(id, text);
      SetWindowText(t.caption);
      // The template names menu 141, the English one; 140 is the same menu in Japanese.
      if (number_ == 102) SetMenuResource(140);
    }
    Fill();
    // The wait lets the event loop lay out and paint the dialog before it is pictured. With the
    // widget as context, Qt drops the callback if the widget is destroyed first.
    QTimer::singleShot(300, GetWidget(), [this, ja] {
      const std::string name =
          g_outDir + "/template-" + std::to_string(number_) + (ja ? "-ja" : "-en");
      GetWidget()->grab().save(QString::fromStdString(name + ".png"));
      // And what the display shows there, read back from the screen.
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect frame = GetWidget()->frameGeometry();
        // Window 0 stands for the whole screen, so the rectangle has to be the frame's place on
        // it. Unlike grab(), this picture includes the title bar and whatever covers the dialog.
        screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(QString::fromStdString(name + "-screen.png"));
      }
      // Ends the modal loop with the result that main counts as success.
      EndDialog(IDOK);
    });
    return TRUE;
  }

 private:
  // Does nothing when the template has no such control or it is not a combo box. The selection
  // counts from 0: with "128kbps", "160kbps" and 1, the box shows 160kbps.
  void Combo(int id, const std::vector<std::string>& items, int select) {
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id))) {
      for (const std::string& item : items) combo->AddString(item);
      combo->SetCurSel(select);
    }
  }

  void Fill() {
    const bool ja = IsJapanese();
    switch (number_) {
      case 107:
        Combo(1022,
              {LocalText("強制モノラル", "Compelling Mono"), LocalText("ステレオ", "Stereo"),
               LocalText("ジョイントステレオ", "Joint Stereo")},
              1);
        Combo(1021, {"128kbps", "160kbps"}, 1);
        Combo(1006, {"0", "1", "2"}, 0);
        Combo(1023, {"128kbps", "160kbps"}, 1);
        // The state with the VBR box (1005) unticked: its group, labels and lists are greyed.
        for (int id : {1006, 1008, 1007, 1009, 1023})
          if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
        break;
      case 6285: {
        images_.Create(16, 16, ILC_COLOR, 0, 1);
        // The order gives the image numbers used below: 137 becomes 0, 139 becomes 1 and 140
        // becomes 2, for V4, V7 and PRX.
        for (UINT icon : {137u, 139u, 140u}) images_.Add(TheResDll().LoadLibraryIcon(icon));
        if (auto* versions = dynamic_cast<CComboBoxEx*>(GetDlgItem(1035))) {
          versions->SetImageList(&images_);
          int i = 0;
          for (const char* name : {"V4", "V7", "PRX"}) {
            COMBOBOXEXITEMA item;
            item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT;
            item.iItem = i;
            item.pszText = const_cast<char*>(name);
            // The increment comes last, after iItem has taken the same number: V7 gets position 1
            // and image 1, which is icon 139.
            item.iImage = item.iSelectedImage = i++;
            item.iIndent = 1;
            versions->InsertItem(&item);
          }
          versions->SetCurSel(1);
        }
        const std::string stereo = ja ? "ステレオ" : "Stereo";
        Combo(1024, {"128kbps " + stereo}, 0);
        Combo(1020, {"128kbps " + stereo}, 0);
        // V7 is selected above, so the V4 bit rate and the PRX controls are greyed and only the V7
        // list (1020) stays usable.
        for (int id : {1024, 1031, 1032, 4002, 1013, 1014})
          if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
        SetDlgItemText(4002, "/home/user/profiles/my.prx");
        break;
      }
      case 100:
        // Control IDs are unique only within a template: 1032 is the version line here, but the
        // PRX file label on 6285.
        SetDlgItemText(1032, "Wavro Version 0.10");
        if (auto* ok = dynamic_cast<CButton*>(GetDlgItem(1)))
          ok->SetIcon(TheResDll().LoadLibraryIcon(135));
        break;
      case 102:
        Combo(1203,
              {"WAV(ACM)", "Layer3-WAV" + LocalText("(午後)", "(Gogo)"),
               "mp3" + LocalText("(午後)", "(Gogo)"), "wma"},
              0);
        if (auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(1208))) bar->SetPos(40);
        break;
      default:
        break;
    }
  }

  UINT number_;
  // A member and not a local of Fill, because the version list is given its address and is still
  // drawn after Fill has returned.
  CImageList images_;
};

// Registers under fixed numbers what dialog 102 needs: its icon, both menus and its template. It
// must run before that dialog is opened.
void RegisterOwnResources() {
  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  {
    // The block ends the painter before the image is handed on.
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 90, 170));
    p.drawEllipse(2, 2, 28, 28);
  }
  afx::RegisterIcon(IDR_APPICON, icon);
  afx::MenuItem help{"Help...(F1)", 57670, {}, true};
  afx::MenuItem helpJa{"ヘルプ...(F1)", 57670, {}, true};
  afx::RegisterMenu(141, {{"Bat", 32771, {}}, help});
  afx::RegisterMenu(140, {{"バッチ処理", 32771, {}}, helpJa});
  using afx::DialogControl;
  afx::DialogTemplate t;
  t.caption = "Wavro";
  t.cx = 331;
  t.cy = 171;
  t.menu = 141;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  t.exStyle = WS_EX_APPWINDOW;
  // The IDs must agree with the entry for 102 in the Japanese table and with Fill, which find the
  // controls by number.
  t.controls = {
      {DialogControl::GroupBox, 1236, "Input Path[Audio File]", 7, 8, 317, 45},
      {DialogControl::Edit, 1200, "", 25, 24, 259, 14, ES_AUTOHSCROLL},
      {DialogControl::PushButton, 1201, "...", 286, 24, 30, 14},
      {DialogControl::GroupBox, 1237, "Output Path[WAV/MP3/WMA]", 7, 57, 317, 48},
      {DialogControl::Edit, 1204, "", 25, 77, 259, 14, ES_AUTOHSCROLL},
      {DialogControl::PushButton, 1205, "...", 286, 77, 30, 14},
      {DialogControl::GroupBox, 1235, "Progress", 7, 109, 195, 54},
      {DialogControl::Static, 1207, "Please Input and  Output, and push conversion. ", 15, 126, 174,
       9},
      {DialogControl::Progress, 1208, "", 11, 144, 187, 11},
      {DialogControl::PushButton, 1211, "Setting", 205, 114, 59, 22},
      {DialogControl::ComboBox, 1203, "", 205, 146, 59, 86, CBS_DROPDOWNLIST},
      {DialogControl::PushButton, 1206, "Stop", 266, 114, 59, 22, WS_DISABLED},
      {DialogControl::PushButton, 1209, "Conversion", 266, 141, 59, 22},
  };
  afx::RegisterDialog(102, t);
}

}  // namespace

// The exit code is the number of dialogs that did not end with IDOK, so 0 means that all five ran
// through. Without exactly one argument it is 2.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  g_outDir = argv[1];
  RegisterOwnResources();
  int failures = 0;
  // The library's templates; 102 is run on its own below, since it is registered in this program.
  for (UINT number : {100u, 107u, 4004u, 6285u}) {
    PreviewDialog dialog(number);
    if (TheResDll().RunDialog(&dialog, number) != IDOK) ++failures;
  }
  PreviewDialog own(102);
  if (own.DoModal() != IDOK) ++failures;
  return failures;
}
