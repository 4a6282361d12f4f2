/*
 * Runs one dialog for five output types and hands its choices back only after OK.
 * RunFormatSettings picks the template, copies the caller's record into the dialog and runs it;
 * OnInitDialog builds the lists from that copy and OnOK reads them back into it. The type decides
 * which field the first list stands for, so the switches in OnInitDialog and OnOK must stay in
 * step. List items carry their number as data, so the texts can change without touching what is
 * stored.
 */
#include "converter/settings/csetformat.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/localtext.h"
#include "converter/dialogs/comboitems.h"
#include "converter/dialogs/resdllhandle.h"
#include "converter/settings/settingsruns.h"

namespace {

constexpr int IDC_SETTING_LABEL = 7101;
constexpr int IDC_SETTING = 7102;
constexpr int IDC_OPUS_VBR = 7103;
constexpr int IDC_OUTPUT_GROUP = 7104;
constexpr int IDC_CHANNELS_LABEL = 7105;
constexpr int IDC_CHANNELS = 7106;
constexpr int IDC_RATE_LABEL = 7107;
constexpr int IDC_RATE = 7108;
constexpr int IDC_BITS_LABEL = 7109;
constexpr int IDC_BITS = 7110;
constexpr int IDC_NOTE = 7111;

using Item = ComboItem;

constexpr int kOpusRates[] = {32, 48, 64, 80, 96, 112, 128, 160, 192, 256, 320, 384, 448, 512};
constexpr int kAacRates[] = {64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512};
constexpr int kSampleRates[] = {8000,  11025, 16000, 22050, 24000,  32000,
                                44100, 48000, 88200, 96000, 176400, 192000};

std::string Kbps(int kbps) {
  return std::to_string(kbps) + " kbps";
}

// Fills the list and selects the item of value; a stored value the list lacks is added, so that
// OK keeps it.
void Fill(CComboBox* box, std::vector<Item> items, int value) {
  // A template may lack a list, which Combo reports as null; there is then nothing to fill.
  if (box == nullptr) return;
  bool found = false;
  for (const Item& i : items) found = found || i.value == value;
  // The added item shows the bare number: a stored AAC rate of 100 gives "100", without the unit,
  // after the regular items.
  if (!found) items.push_back({std::to_string(value), value});
  FillComboBox(*box, items, value);
}

// The data of the selected item; fallback when nothing is selected or the list is missing.
int Selected(CComboBox* box, int fallback) {
  return box == nullptr ? fallback : SelectedComboValue(*box, fallback);
}

// Goes with item data 0 in the channel, rate and bit-depth lists, so a stored 0 selects it.
std::string AsSource() {
  return LocalText("元のまま", "As the source");
}

}  // namespace

// The base gets template number 0 because RunFormatSettings passes the real one to RunDialog.
CSetFormat::CSetFormat(OutputType type, CWnd* parent)
    : CBaseDialog(0, parent, FALSE), m_type(type) {}

CSetFormat::~CSetFormat() = default;

// RunFormatSettings takes 0 to mean that there is no dialog. A type added here also needs its
// caption, its list and its case in OnOK.
UINT CSetFormat::TemplateOf(OutputType type) {
  switch (type) {
    case kOutputFlac:
      return 7001;
    case kOutputOpus:
      return 7002;
    case kOutputAac:
      return 7003;
    case kOutputVorbis:
      return 7004;
    case kOutputAlac:
      return 7005;
    default:
      return 0;
  }
}

// Null when the template has no such control, and also when the control is of another class; Fill
// and Selected both accept null.
CComboBox* CSetFormat::Combo(int id) {
  return dynamic_cast<CComboBox*>(GetDlgItem(id));
}

BOOL CSetFormat::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  const CFormatSettings& s = m_settings;
  // Only Japanese texts are set here; otherwise the template's own texts stay.
  if (IsJapanese()) {
    const char* captions[] = {"FLAC設定", "Opus設定", "AAC設定", "Ogg Vorbis設定", "ALAC設定"};
    // The index needs the five types to be consecutive and in this order: FLAC gives 0, ALAC 4.
    // RunFormatSettings has already turned away types without a template.
    SetWindowText(captions[m_type - kOutputFlac]);
    SetItemText(IDC_OUTPUT_GROUP, "出力");
    SetItemText(IDC_CHANNELS_LABEL, "チャンネル数:");
    SetItemText(IDC_RATE_LABEL, "サンプリング周波数:");
    SetItemText(IDC_BITS_LABEL, "ビット数:");
    SetItemText(IDC_OPUS_VBR, "可変ビットレート(VBR)");
    switch (m_type) {
      case kOutputFlac:
        SetItemText(IDC_SETTING_LABEL, "圧縮レベル(0～12):");
        SetItemText(IDC_NOTE, "普通はレベル5です。ビット数を減らすときはディザをかけます。");
        break;
      case kOutputOpus:
        SetItemText(IDC_SETTING_LABEL, "ビットレート:");
        SetItemText(IDC_NOTE, "Opusは常に48000Hzでエンコードします。");
        break;
      case kOutputAac:
        SetItemText(IDC_SETTING_LABEL, "ビットレート:");
        SetItemText(IDC_NOTE, "MP4オーディオファイル(.m4a)になります。");
        break;
      case kOutputVorbis:
        SetItemText(IDC_SETTING_LABEL, "クオリティ(高圧縮-1～10高音質):");
        SetItemText(IDC_NOTE, "普通はクオリティ5です。");
        break;
      default:
        SetItemText(
            IDC_NOTE,
            "MP4オーディオファイル(.m4a)になります。ビット数を減らすときはディザをかけます。");
        break;
    }
  }

  std::vector<Item> setting;
  int value = 0;
  switch (m_type) {
    case kOutputFlac:
      for (int level = ffencode::kMinFlacLevel; level <= ffencode::kMaxFlacLevel; ++level)
        setting.push_back({std::to_string(level), level});
      value = s.flacLevel;
      break;
    case kOutputOpus:
      for (int kbps : kOpusRates) setting.push_back({Kbps(kbps), kbps});
      value = s.opusKbps;
      CheckDlgButton(IDC_OPUS_VBR, s.opusVbr ? BST_CHECKED : BST_UNCHECKED);
      break;
    case kOutputAac:
      for (int kbps : kAacRates) setting.push_back({Kbps(kbps), kbps});
      value = s.aacKbps;
      break;
    case kOutputVorbis:
      for (int q = -1; q <= 10; ++q) setting.push_back({std::to_string(q), q});
      value = s.vorbisQuality;
      break;
    default:
      break;
  }
  // ALAC has no setting of its own, so its items are empty. Without this test Fill would add the
  // initial value 0 as an item.
  if (!setting.empty()) Fill(Combo(IDC_SETTING), setting, value);

  std::vector<Item> channels{{AsSource(), 0}};
  for (int n = 1; n <= ffencode::kMaxChannels; ++n) {
    std::string text = std::to_string(n);
    if (n == 1) text += LocalText(" (モノラル)", " (mono)");
    if (n == 2) text += LocalText(" (ステレオ)", " (stereo)");
    if (n == 6) text += " (5.1)";
    if (n == 8) text += " (7.1)";
    channels.push_back({text, n});
  }
  Fill(Combo(IDC_CHANNELS), channels, s.channels);

  // The single Opus item holds 0 whatever rate is stored. OnOK therefore skips this list for Opus,
  // or the rate chosen for another type would be overwritten with 0.
  if (m_type == kOutputOpus) {
    // The one rate Opus has.
    Fill(Combo(IDC_RATE), {{"48000 Hz", 0}}, 0);
  } else {
    std::vector<Item> rates{{AsSource(), 0}};
    for (int hz : kSampleRates) {
      // AAC goes no higher than 96000 Hz, so 176400 and 192000 are left out.
      if (m_type == kOutputAac && hz > 96000) continue;
      rates.push_back({std::to_string(hz) + " Hz", hz});
    }
    Fill(Combo(IDC_RATE), rates, s.rate);
  }
  Fill(Combo(IDC_BITS), {{AsSource(), 0}, {"16", 16}, {"24", 24}}, s.bits);
  return TRUE;
}

void CSetFormat::OnOK() {
  CFormatSettings& s = m_settings;
  switch (m_type) {
    case kOutputFlac:
      s.flacLevel = Selected(Combo(IDC_SETTING), s.flacLevel);
      break;
    case kOutputOpus:
      s.opusKbps = Selected(Combo(IDC_SETTING), s.opusKbps);
      s.opusVbr = IsDlgButtonChecked(IDC_OPUS_VBR) == BST_CHECKED;
      break;
    case kOutputAac:
      s.aacKbps = Selected(Combo(IDC_SETTING), s.aacKbps);
      break;
    case kOutputVorbis:
      s.vorbisQuality = Selected(Combo(IDC_SETTING), s.vorbisQuality);
      break;
    default:
      break;
  }
  s.channels = Selected(Combo(IDC_CHANNELS), s.channels);
  if (m_type != kOutputOpus) s.rate = Selected(Combo(IDC_RATE), s.rate);
  // Without a bit-depth list in the template the stored depth stays as it was.
  if (Combo(IDC_BITS) != nullptr) s.bits = Selected(Combo(IDC_BITS), s.bits);
  EndDialog(IDOK);
}

int RunFormatSettings(OutputType type, CFormatSettings& settings, CWnd* parent) {
  const UINT number = CSetFormat::TemplateOf(type);
  if (number == 0) return -2;
  CSetFormat dialog(type, parent);
  // The record must go in before RunDialog, because OnInitDialog reads it while the dialog opens.
  dialog.m_settings = settings;
  if (TheResDll().RunDialog(&dialog, number) != IDOK) return -2;
  settings = dialog.m_settings;
  return 0;
}
