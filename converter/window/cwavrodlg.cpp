#include "converter/window/cwavrodlg.h"

#include <vector>

#include "common/localtext.h"
#include "converter/control/cformatsettings.h"
#include "converter/control/cnormalizesetting.h"
#include "converter/control/cprogramparts.h"
#include "converter/control/progresstext.h"
#include "converter/desktop/csendlogmsg.h"
#include "converter/dialogs/comboitems.h"
#include "converter/resources/resource.h"
#include "converter/settings/caudiodlg.h"
#include "converter/settings/settingsruns.h"
#include "converter/window/cbatdlg.h"
#include "foundation/pathfunctions.h"
#include "platform/acmchooser/formatchoosedialog.h"
#include "platform/afx/afxfiledialog.h"
#include "platform/afx/afxmsgbox.h"
#include "platform/afx/afxresource.h"
#include "platform/afxcore/cwinapp.h"
#include "platform/tags/mediatags.h"

namespace {

// CBATDlg keeps its last folder in the same section under another key.
constexpr const char* kProfileSection = "data";
constexpr const char* kProfileOutputType = "Audio";

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CWavroDlg, CBaseDialog)
  ON_BN_CLICKED(IDC_INPUT_BROWSE, &CWavroDlg::OnInputBrowse)
  ON_BN_CLICKED(IDC_OUTPUT_BROWSE, &CWavroDlg::OnOutputBrowse)
  ON_BN_CLICKED(IDC_CONVERSION_BUTTON, &CWavroDlg::OnConversion)
  ON_BN_CLICKED(IDC_STOP_BUTTON, &CWavroDlg::OnStop)
  ON_BN_CLICKED(IDC_SETTING, &CWavroDlg::OnSetting)
  ON_CBN_SELCHANGE(IDC_OUTPUT_TYPE, &CWavroDlg::OnOutputTypeChange)
  ON_COMMAND(ID_BATCH, &CWavroDlg::OnBatch)
  ON_WM_TIMER()
  ON_WM_CLOSE()
  ON_REGISTERED_MESSAGE(WM_BATSTART_AUDIO, &CWavroDlg::OnBatStart)
END_MESSAGE_MAP()
// clang-format on

CWavroDlg::CWavroDlg(CWnd* parent)
    : CBaseDialog(IDD_WAVRO_DIALOG, parent, TRUE), m_job(*this, *this, MakeProgramParts()) {
  m_hIcon = LoadIconA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME));
  if (CWinApp* app = AfxGetApp())
    m_nOutputType =
        static_cast<int>(app->GetProfileInt(kProfileSection, kProfileOutputType, kOutputWav));
}

CWavroDlg::~CWavroDlg() {
  // The job goes after this, saving the master settings record.
  if (CWinApp* app = AfxGetApp())
    app->WriteProfileInt(kProfileSection, kProfileOutputType, m_nOutputType);
}

void CWavroDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_OUTPUT_TYPE, m_OutputType);
  DDX_Control(pDX, IDC_PROGRESS_BAR, m_Progress);
  DDX_Text(pDX, IDC_INPUT_PATH, m_strInputPath);
  DDX_Text(pDX, IDC_OUTPUT_PATH, m_strOutputPath);
}

BOOL CWavroDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  const bool japanese = IsJapanese();
  if (japanese) {
    SetItemText(IDC_INPUT_GROUP, " 入力ファイル名[音源ファイル]");
    SetItemText(IDC_OUTPUT_GROUP, "出力ファイル名[WAV/MP3/WMA]");
    SetItemText(IDC_PROGRESS_GROUP, "進行状況");
    SetItemText(IDC_STATUS, "入力ファイルと出力ファイル名を入れ、変換を押して下さい");
    SetItemText(IDC_SETTING, "設定");
    SetItemText(IDC_STOP_BUTTON, "停止");
    SetItemText(IDC_CONVERSION_BUTTON, "変換");
    SetMenuResource(IDR_MENU_JAPANESE);
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  const std::string gogo = LocalText("(午後)", "(Gogo)");
  // The first four types, then the newer ones, each with its value as item data.
  const std::string names[] = {"WAV(ACM)", "Layer3-WAV" + gogo, "mp3" + gogo,  "wma",      "flac",
                               "opus",     "aac(m4a)",          "vorbis(ogg)", "alac(m4a)"};
  std::vector<ComboItem> items;
  for (int i = 0; i < static_cast<int>(std::size(names)); ++i) items.push_back({names[i], i});
  // A stored type outside the list leaves it without a selection.
  FillComboBox(m_OutputType, items, m_nOutputType);
  if (!m_strStartFile.empty()) OnDropFile(m_strStartFile);
  return TRUE;
}

void CWavroDlg::OnDropFile(const std::string& path) {
  UpdateData(TRUE);
  m_strInputPath = path;
  // Without a type the output field stays as it is.
  if (const OutputTypeInfo* row = FindOutputType(m_nOutputType))
    m_strOutputPath = GetPathWithoutExt(m_strInputPath) + row->extension;
  UpdateData(FALSE);
}

void CWavroDlg::OnInputBrowse() {
  const std::string filter = LocalText("すべてのファイル  (*.*)|*.*|", "all (*.*)|*.*|");
  CFileDialog dialog(TRUE, "wav", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(),
                     nullptr);
  if (dialog.DoModal() != IDOK) return;
  m_strInputPath = dialog.GetPathName();
  // Fills in a name only when none is set, so choosing another input keeps the earlier output
  // path.
  if (m_strOutputPath.empty()) m_strOutputPath = GetPathWithoutExt(m_strInputPath) + ".wav";
  // Replaces whatever was typed into the fields since the last exchange.
  UpdateData(FALSE);
}

void CWavroDlg::OnOutputBrowse() {
  // The suggested name comes from the input path as typed now, and after a cancelled dialog the
  // write below puts the same texts back.
  UpdateData(TRUE);
  const std::string initial = GetPathWithoutExt(m_strInputPath) + ".wav";
  const std::string filter =
      std::string("WAV (*.WAV)|*.wav|") + "MP3 (*.mp3)|*.mp3|" + "WMA (*.wma)|*.wma|";
  CFileDialog dialog(FALSE, "WAV", initial.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     filter.c_str(), nullptr);
  if (dialog.DoModal() == IDOK) m_strOutputPath = dialog.GetPathName();
  UpdateData(FALSE);
}

void CWavroDlg::OnConversion() {
  if (m_job.IsConverting()) return;
  std::string input;
  std::string output;
  ReadPaths(input, output);
  // The type is stored as it is at the press, a missing selection as -1.
  m_nOutputType = GetSelectedOutputType();
  // Without an input or a type there is nothing to measure: the conversion says what is missing.
  const CNormalizeSetting normalize = CNormalizeSetting::Load();
  if (normalize.on && !input.empty() && FindOutputType(m_nOutputType) != nullptr)
    ConvertNormalized(input, output, normalize.target);
  else
    m_job.OnConversion(input, output, m_nOutputType);
}

void CWavroDlg::ConvertNormalized(const std::string& input, const std::string& output,
                                  double target) {
  // A WAV target is chosen before the measure, which is of what that target is written from (a
  // wide one keeps the source's own channels); the conversion then does not ask again.
  if (const int asked = m_job.AskWavTargetFirst(input, m_nOutputType); asked != 0) {
    m_job.ReportError(asked);
    ShowRunEnd(false);
    return;
  }
  CLoudnessStep& loudness = m_job.Loudness();
  // The input is measured as it is, with its true peak for the ceiling: the volume percent does
  // not apply to a normalised file. The conversion itself measures nothing.
  loudness.SetGain(1.0);
  loudness.SetMeasuring(true, true);
  m_bMeasuring = true;
  SetTimer(kProgressTimer, kProgressTimerMs);
  const int measured = m_job.MeasureInput(input, m_nOutputType);
  m_bMeasuring = false;
  loudness.SetMeasuring(false);
  if (measured != 0) {
    // Stopped (silent) or not decodable: nothing is converted.
    KillTimer(kProgressTimer);
    loudness.SetGain(std::nullopt);
    m_job.ReportError(measured);
    ShowRunEnd(false);
    return;
  }
  // The conversion's own pass starts from nothing, even before its settings dialog.
  m_Progress.SetPos(0);
  SetDlgItemText(IDC_STATUS, "  0 %");
  const wavro::loudness::Measurement level = loudness.Meter().Result();
  const NormalizeGain gain = NormalizationGain(level.integrated, level.truePeak, target);
  loudness.SetGain(DbToLinear(gain.gainDb));
  // The source's gains describe another level than the output's.
  m_job.SetTagAdjuster([](MediaTags& tags, TagContainer) { tags.DropGains(); });
  m_bRunComplete = false;
  m_job.OnConversion(input, output, m_nOutputType);
  m_job.SetTagAdjuster({});
  loudness.SetGain(std::nullopt);
  // In a batch the viewer lists each normalised file with what was measured and applied, as it
  // lists the batch's other notes.
  if (m_job.GetBatchState() != CConversionJob::kBatchNone && m_bRunComplete) {
    SendLogLine(input, kLogViewerTitle);
    SendLogLine(NormalizeNote(level, gain, target), kLogViewerTitle);
    SendLogLine("", kLogViewerTitle);
  }
}

void CWavroDlg::OnStop() {
  m_job.OnStop();
  EnableButton(IDC_STOP_BUTTON, false);
  EnableButton(IDC_CONVERSION_BUTTON, true);
}

void CWavroDlg::OnSetting() {
  CAudioDlg hub(this);
  hub.m_info = m_job.Settings();
  hub.m_normalize = CNormalizeSetting::Load();
  if (hub.DoModal() == IDOK) {
    m_job.Settings() = hub.m_info;
    hub.m_normalize.Save();
  }
  m_job.Settings().Save();
}

void CWavroDlg::OnOutputTypeChange() {
  // The output is named for the new type at once, when there is an input.
  m_nOutputType = GetSelectedOutputType();
  if (m_strInputPath.empty()) return;
  UpdateData(TRUE);
  m_strOutputPath = OutputPathFor(m_strInputPath, m_strOutputPath, m_nOutputType);
  UpdateData(FALSE);
}

void CWavroDlg::OnBatch() {
  CBATDlg batch(this, WM_BATSTART_AUDIO, IDC_STOP_BUTTON);
  // Refused during a conversion: the batch's first file would start a conversion inside it.
  if (!m_job.BeginBatch()) return;
  m_pBatch = &batch;
  batch.DoModal();
  m_pBatch = nullptr;
  m_job.EndBatch();
}

void CWavroDlg::OnTimer(UINT_PTR /*nIDEvent*/) {
  std::string text = FormatProgressText(m_job.GetProgressPercent(), m_job.GetProcessingTime(),
                                        m_job.IsFirstOfTwoPasses(), IsJapanese());
  // The measure before a normalised conversion runs through the input as a pass of its own.
  if (m_bMeasuring) text = LocalText("【測定中】", "[measuring] ") + text;
  SetDlgItemText(IDC_STATUS, text);
  m_Progress.SetPos(static_cast<int>(m_job.GetProgressPercent()));
}

LRESULT CWavroDlg::OnBatStart(WPARAM wParam, LPARAM /*lParam*/) {
  // The first file of a run of the batch: the job learns the run's files, so that no output of
  // the run replaces one of them.
  if (m_pBatch != nullptr && m_pBatch->CurrentIndex() == 0 && !m_job.IsConverting()) {
    const CStringArrayData& list = m_pBatch->FileList();
    std::vector<std::string> files;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) files.push_back(list[i]);
    m_job.SetBatchFiles(files);
  }
  // Ignored while a conversion runs, so a nested conversion never replaces the decoder the
  // running one reads.
  if (m_job.IsConverting()) return 0;
  const char* path = reinterpret_cast<const char*>(wParam);
  m_strInputPath = path != nullptr ? path : "";
  m_strOutputPath.clear();
  UpdateData(FALSE);
  OnConversion();
  return 0;
}

void CWavroDlg::OnClose() {
  // A conversion running when the window closes stops after its block, so the window does not
  // go on converting out of sight.
  if (m_job.IsConverting()) m_job.OnStop();
  CBaseDialog::OnClose();
}

void CWavroDlg::ReadPaths(std::string& input, std::string& output) {
  // Brings the members up to date with what the user typed before they are copied out.
  UpdateData(TRUE);
  input = m_strInputPath;
  output = m_strOutputPath;
}

void CWavroDlg::PumpMessages() {
  // Dispatches waiting messages to the handlers above in the middle of a conversion, so they must
  // not assume that the job is idle.
  AfxPumpWaitingMessages();
}

int CWavroDlg::GetSelectedOutputType() {
  return SelectedComboValue(m_OutputType);
}

void CWavroDlg::EnableButton(int id, bool enable) {
  if (CWnd* item = GetDlgItem(id)) item->EnableWindow(enable ? TRUE : FALSE);
}

// ---- CConversionHost ----------------------------------------------------------------------------

void CWavroDlg::OutputNamed(const std::string& output) {
  m_strOutputPath = output;
  UpdateData(FALSE);
}

void CWavroDlg::Started() {
  SetTimer(kProgressTimer, kProgressTimerMs);
}

void CWavroDlg::PassStarted() {
  m_Progress.SetPos(0);
  SetDlgItemText(IDC_STATUS, "  0 %");
  EnableButton(IDC_STOP_BUTTON, true);
  EnableButton(IDC_CONVERSION_BUTTON, false);
}

void CWavroDlg::Progress(const CConversionProgress& /*progress*/) {
  // Stop, the progress timer and every other command are handled in here.
  PumpMessages();
}

void CWavroDlg::PassFinished() {
  // The measure's end is not the conversion's: the display and the buttons wait for it.
  if (m_bMeasuring) return;
  ShowRunEnd(true);
}

void CWavroDlg::Finished(int result, bool complete) {
  m_bRunComplete = result == 0 && complete;
  KillTimer(kProgressTimer);
  ShowRunEnd(complete);
}

void CWavroDlg::ShowRunEnd(bool complete) {
  // A stopped or failed pass leaves the display where it ended.
  if (complete) {
    m_Progress.SetPos(100);
    SetDlgItemText(IDC_STATUS, "100 %");
  }
  EnableButton(IDC_STOP_BUTTON, false);
  EnableButton(IDC_CONVERSION_BUTTON, true);
}

// ---- CConversionQuestions -----------------------------------------------------------------------

int CWavroDlg::RunMp3Settings(CAudioInfo& settings) {
  // The leading :: selects the free function, which the member of the same name hides here; the
  // WMA call below does the same.
  return ::RunMp3Settings(settings, this);
}

int CWavroDlg::RunWmaSettings(CAudioInfo& settings) {
  return ::RunWmaSettings(settings, this);
}

int CWavroDlg::RunFormatSettings(OutputType type, CFormatSettings& settings) {
  const int result = ::RunFormatSettings(type, settings, this);
  // Kept for the next conversion and the next start, as the type itself is.
  if (result == 0) settings.Save();
  return result;
}

MMRESULT CWavroDlg::ChooseWavFormat(ACMFORMATCHOOSEA& afc) {
  return wavro::acm::ChooseFormatInDialog(afc);
}

void CWavroDlg::ShowMessage(const std::string& text) {
  AfxMessageBox(text, MB_OK);
}

void CWavroDlg::ShowWarning(const std::string& text, const std::string& caption) {
  // Passing this window as owner keeps it disabled until the warning is answered.
  MessageBoxA(GetSafeHwnd(), text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

bool CWavroDlg::SendLogLine(const std::string& text, const std::string& windowTitle) {
  // One sender for the program's life, so a batch's lines reach the viewer found for the first.
  static CSendLogMsg sender;
  return sender.SendLine(text, windowTitle);
}

std::string CWavroDlg::OutputFileFor(const std::string& outputPath) {
  return m_output.Create(outputPath);
}

int CWavroDlg::OutputClosed(const std::string& /*outputPath*/, const std::string& /*written*/,
                            OutputEnd end) {
  return m_output.Place(end);
}
