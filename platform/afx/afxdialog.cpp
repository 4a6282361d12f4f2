#include "platform/afx/afxdialog.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "platform/afx/afxresource.h"

namespace {

// Dialog units as the platform counts them: x by a quarter of the average character width,
// y by an eighth of the character height of the dialog's font.
struct DialogUnits {
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics m(font);
    const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    baseX = (m.horizontalAdvance(alphabet) / 26 + 1) / 2;
    baseY = m.height();
  }
  int X(int units) const { return units * baseX / 4; }
  int Y(int units) const { return units * baseY / 8; }
  int baseX;
  int baseY;
};

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* parent) : m_nIDHelp(nIDTemplate), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

void CDialog::EndDialog(int result) {
  if (auto* dialog = qobject_cast<QDialog*>(m_pWidget.data())) dialog->done(result);
}

QWidget* CDialog::GetDlgItem(UINT id) const {
  return m_pWidget ? m_pWidget->findChild<QWidget*>(QString::number(id)) : nullptr;
}

INT_PTR CDialog::DoModal() {
  const afx::DialogTemplate* res = afx::FindDialog(m_nIDHelp);
  if (res == nullptr) return -1;
  QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : QApplication::activeWindow();
  auto* dialog = new QDialog(parent);
  m_pWidget = dialog;
  dialog->setObjectName(QString::number(m_nIDHelp));
  dialog->setWindowTitle(QString::fromStdString(res->caption));
  QFont font(QString::fromStdString(res->fontName), res->pointSize);
  // A face the system lacks falls back to one that can show Japanese.
  font.setFamilies({QString::fromStdString(res->fontName), "Noto Sans CJK JP", "Noto Sans"});
  dialog->setFont(font);
  const DialogUnits du(font);
  dialog->setFixedSize(du.X(res->cx), du.Y(res->cy));
  for (const afx::DialogControl& c : res->controls) {
    QWidget* w = nullptr;
    switch (c.kind) {
      case afx::DialogControl::Icon: {
        auto* label = new QLabel(dialog);
        if (const QImage* icon = afx::FindIcon(static_cast<UINT>(std::stoul(c.text))))
          label->setPixmap(QPixmap::fromImage(*icon));
        label->adjustSize();
        label->move(du.X(c.x), du.Y(c.y));
        w = label;
        break;
      }
      case afx::DialogControl::Static: {
        auto* label = new QLabel(QString::fromStdString(c.text), dialog);
        label->setGeometry(du.X(c.x), du.Y(c.y), du.X(c.cx), du.Y(c.cy));
        w = label;
        break;
      }
      case afx::DialogControl::PushButton:
      case afx::DialogControl::DefPushButton: {
        auto* button = new QPushButton(QString::fromStdString(c.text), dialog);
        button->setGeometry(du.X(c.x), du.Y(c.y), du.X(c.cx), du.Y(c.cy));
        button->setDefault(c.kind == afx::DialogControl::DefPushButton);
        button->setAutoDefault(c.kind == afx::DialogControl::DefPushButton);
        const int id = c.id;
        QObject::connect(button, &QPushButton::clicked, dialog, [this, id] {
          if (id == static_cast<int>(IDOK))
            OnOK();
          else if (id == static_cast<int>(IDCANCEL))
            OnCancel();
          else
            EndDialog(id);
        });
        w = button;
        break;
      }
    }
    w->setObjectName(QString::number(c.id));
  }
  OnInitDialog();
  int result = dialog->exec();
  delete dialog;
  if (result == QDialog::Rejected) result = static_cast<int>(IDCANCEL);  // Esc or the close box
  return result;
}
