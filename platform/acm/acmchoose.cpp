#include "platform/acm/acmchoose.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wavro::acm {

namespace {

std::mutex& AnswerLock() {
  static std::mutex m;
  return m;
}
FormatChooseAnswer& Answer() {
  static FormatChooseAnswer a;
  return a;
}

void CopyText(char* dst, size_t size, const std::string& text) {
  const size_t n = std::min(size - 1, text.size());
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

// The owner is the widget whose address the handle carries; anything else is not dereferenced.
QWidget* OwnerOf(HWND hwnd) {
  if (hwnd) {
    for (QWidget* w : QApplication::allWidgets())
      if (reinterpret_cast<HWND>(w) == hwnd) return w;
  }
  return QApplication::activeWindow();
}

}  // namespace

void SetFormatChooseAnswer(FormatChooseAnswer answer) {
  std::lock_guard lock(AnswerLock());
  Answer() = std::move(answer);
}

MMRESULT AnswerFormatChoose(ACMFORMATCHOOSEA& afc, const WAVEFORMATEX& chosen) {
  FormatRecord record(chosen);
  DWORD size = record.size();
  if (chosen.wFormatTag == WAVE_FORMAT_PCM && afc.cbwfx < size) size = 16;  // PCMWAVEFORMAT
  if (!afc.pwfx || afc.cbwfx < size) return ACMERR_NOTPOSSIBLE;
  std::memcpy(afc.pwfx, record.data(), size);
  std::string tagName = FormatTagName(chosen.wFormatTag);
  CopyText(afc.szFormatTag, sizeof afc.szFormatTag, tagName);
  CopyText(afc.szFormat, sizeof afc.szFormat, FormatText(chosen));
  if (afc.pszName && afc.cchName > 0) afc.pszName[0] = '\0';
  return MMSYSERR_NOERROR;
}

FormatChooseDialog::FormatChooseDialog(const ACMFORMATCHOOSEA& afc, QWidget* parent)
    : QDialog(parent), tags_(new QComboBox(this)), formats_(new QComboBox(this)) {
  setWindowTitle(afc.pszTitle ? QString::fromUtf8(afc.pszTitle)
                              : QStringLiteral("Sound Selection"));
  tags_->setObjectName(QString::number(IDC_FORMATCHOOSE_FORMATTAG));
  formats_->setObjectName(QString::number(IDC_FORMATCHOOSE_FORMAT));
  formats_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const auto& t : FormatTags()) tags_->addItem(QString::fromStdString(t.name), t.tag);

  auto* form = new QFormLayout;
  auto* tagLabel = new QLabel(QStringLiteral("&Format:"), this);
  auto* formatLabel = new QLabel(QStringLiteral("&Attributes:"), this);
  tagLabel->setBuddy(tags_);
  formatLabel->setBuddy(formats_);
  form->addRow(tagLabel, tags_);
  form->addRow(formatLabel, formats_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDC_FORMATCHOOSE_OK));
  buttons->button(QDialogButtonBox::Cancel)
      ->setObjectName(QString::number(IDC_FORMATCHOOSE_CANCEL));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // Open on the caller's format where the codecs know it.
  std::optional<FormatRecord> current;
  WORD tag = FormatTags().front().tag;
  if ((afc.fdwStyle & ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT) && afc.pwfx &&
      !FormatTagName(afc.pwfx->wFormatTag).empty()) {
    tag = afc.pwfx->wFormatTag;
    current = MatchOffered(*afc.pwfx, afc.cbwfx);
  }
  tags_->setCurrentIndex(tags_->findData(tag));
  FillFormats(tag, current ? &*current : nullptr);
  connect(tags_, &QComboBox::currentIndexChanged, this, [this](int index) {
    FillFormats(static_cast<WORD>(tags_->itemData(index).toUInt()), nullptr);
  });
}

const FormatRecord& FormatChooseDialog::Selected() const {
  return shown_.at(static_cast<size_t>(std::max(0, formats_->currentIndex())));
}

void FormatChooseDialog::FillFormats(WORD tag, const FormatRecord* select) {
  shown_ = FormatsOfTag(tag);
  int index = 0;
  if (select) {
    auto it = std::find(shown_.begin(), shown_.end(), *select);
    if (it == shown_.end()) {
      // A PCM shape the list does not show still opens as the current choice.
      shown_.insert(shown_.begin(), *select);
      it = shown_.begin();
    }
    index = static_cast<int>(it - shown_.begin());
  }
  formats_->clear();
  for (const auto& f : shown_) formats_->addItem(QString::fromStdString(FormatText(f.wfx())));
  formats_->setCurrentIndex(index);
}

}  // namespace wavro::acm

MMRESULT acmFormatChooseA(LPACMFORMATCHOOSEA pafmtc) {
  using namespace wavro::acm;
  if (!pafmtc || pafmtc->cbStruct < sizeof(ACMFORMATCHOOSEA) || !pafmtc->pwfx || pafmtc->cbwfx < 16)
    return MMSYSERR_INVALPARAM;
  if (pafmtc->fdwStyle &
      ~(ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT | ACMFORMATCHOOSE_STYLEF_SHOWHELP))
    return MMSYSERR_NOTSUPPORTED;  // hooks and templates are not offered
  if (pafmtc->fdwEnum != 0) return MMSYSERR_NOTSUPPORTED;
  FormatChooseAnswer answer;
  {
    std::lock_guard lock(AnswerLock());
    answer = Answer();
  }
  if (answer) return answer(*pafmtc);
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return MMSYSERR_ERROR;
  FormatChooseDialog dialog(*pafmtc, OwnerOf(pafmtc->hwndOwner));
  if (dialog.exec() != QDialog::Accepted) return ACMERR_CANCELED;
  const FormatRecord chosen = dialog.Selected();
  return AnswerFormatChoose(*pafmtc, chosen.wfx());
}
