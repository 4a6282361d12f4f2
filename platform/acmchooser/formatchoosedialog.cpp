#include "platform/acmchooser/formatchoosedialog.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/acm/acmchoose.h"
#include "platform/win/winbase.h"
#include "platform/win/windowhandles.h"

namespace wavro::acm {

namespace {

// The chooser speaks the program's language: Japanese on a Japanese system, English elsewhere.
bool IsJapaneseSystem() {
  constexpr WORD kPrimaryMask = 0x3FF;
  return (GetSystemDefaultLangID() & kPrimaryMask) == (LANG_ID_JAPANESE & kPrimaryMask);
}

// The owner is the window the handle names in the process's handle table (a control stands for
// its dialog); a handle of no window of ours leaves the active window as the owner.
QWidget* OwnerOf(HWND hwnd) {
  if (wavro::win::WindowObject* object = wavro::win::FindWindowObject(hwnd))
    if (auto* widget = qobject_cast<QWidget*>(object->WindowQObject())) return widget->window();
  return QApplication::activeWindow();
}

}  // namespace

FormatChooseDialog::FormatChooseDialog(const ACMFORMATCHOOSEA& afc, QWidget* parent)
    : QDialog(parent), tags_(new QComboBox(this)), formats_(new QComboBox(this)) {
  const bool japanese = IsJapaneseSystem();
  setWindowTitle(afc.pszTitle ? QString::fromUtf8(afc.pszTitle)
                 : japanese   ? QStringLiteral("サウンドの選択")
                              : QStringLiteral("Sound Selection"));
  tags_->setObjectName(QString::number(IDC_FORMATCHOOSE_FORMATTAG));
  formats_->setObjectName(QString::number(IDC_FORMATCHOOSE_FORMAT));
  formats_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const auto& t : FormatTags()) tags_->addItem(QString::fromStdString(t.name), t.tag);

  auto* form = new QFormLayout;
  auto* tagLabel =
      new QLabel(japanese ? QStringLiteral("形式(&F):") : QStringLiteral("&Format:"), this);
  auto* formatLabel =
      new QLabel(japanese ? QStringLiteral("属性(&A):") : QStringLiteral("&Attributes:"), this);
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
  // No current row (-1) counts as row 0; at() throws if the tag has no formats. The reference is
  // good only until the next FillFormats.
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
  const bool japanese = IsJapaneseSystem();
  for (const auto& f : shown_)
    formats_->addItem(QString::fromStdString(FormatText(f.wfx(), japanese)));
  formats_->setCurrentIndex(index);
  // Longer texts of another tag (floating point, channel counts) are shown whole: the dialog
  // grows to the list's new width.
  formats_->updateGeometry();
  if (layout()) layout()->activate();
  resize(std::max(width(), sizeHint().width()), height());
}

MMRESULT ChooseFormatInDialog(ACMFORMATCHOOSEA& afc) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return MMSYSERR_ERROR;
  FormatChooseDialog dialog(afc, OwnerOf(afc.hwndOwner));
  // Closing the window counts as Cancel too, and afc is left as it was.
  if (dialog.exec() != QDialog::Accepted) return ACMERR_CANCELED;
  const FormatRecord chosen = dialog.Selected();
  return AnswerFormatChoose(afc, chosen.wfx());
}

}  // namespace wavro::acm
