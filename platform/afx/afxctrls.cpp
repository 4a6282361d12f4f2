/*
 * Carries the dialog controls' calls over to the Qt widgets behind them. Nearly every method first
 * casts the attached widget to the Qt class it needs; with no widget, or one of another class,
 * setters do nothing and getters give a neutral or error value. Combo box items keep their state
 * in the Qt widget itself, under item roles, so there is no second list to hold in step.
 * CComboBoxEx draws its pictures from a CImageList at insertion time, so the image list has to be
 * set before the items go in.
 */
#include "platform/afx/afxctrls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "platform/afx/afxresource.h"

namespace {

// Two separate roles, so that a caller's item value and the picture index of the same item never
// overwrite each other.
constexpr int kItemDataRole = Qt::UserRole + 1;
constexpr int kItemImageRole = Qt::UserRole + 2;
// A dynamic property on the widget; where it was not set it reads as false, and AddString then
// appends.
constexpr const char* kSortedProperty = "wavro.sorted";

// Gives null for a null widget as well as for one of another class, so callers need a single test.
// The const_cast lets const getters share the helper.
template <class W>
W* As(const QWidget* w) {
  return qobject_cast<W*>(const_cast<QWidget*>(w));
}

}  // namespace

// ---- CButton ------------------------------------------------------------------------------------

void CButton::SetCheck(int check) {
  // Any value other than BST_UNCHECKED checks the button.
  if (auto* b = As<QAbstractButton>(m_pWidget)) b->setChecked(check != BST_UNCHECKED);
}

int CButton::GetCheck() const {
  const auto* b = As<QAbstractButton>(m_pWidget);
  return b != nullptr && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

HICON CButton::SetIcon(HICON icon) {
  if (auto* b = As<QAbstractButton>(m_pWidget)) {
    const QImage image = afx::IconImage(icon);
    b->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
  }
  return icon;
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// For WM_DRAWITEM, lParam holds the address of the draw structure. TRUE as the return value marks
// the message as handled; other messages go to the base class.
BOOL CButton::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg != WM_DRAWITEM) return CWnd::OnChildNotify(msg, wParam, lParam, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (result != nullptr) *result = TRUE;
  return TRUE;
}

// ---- CStatic ------------------------------------------------------------------------------------

HICON CStatic::SetIcon(HICON icon) {
  if (auto* l = As<QLabel>(m_pWidget)) l->setPixmap(QPixmap::fromImage(afx::IconImage(icon)));
  return icon;
}

// ---- CEdit --------------------------------------------------------------------------------------

void CEdit::SetReadOnly(BOOL readOnly) {
  if (auto* e = As<QLineEdit>(m_pWidget)) e->setReadOnly(readOnly != FALSE);
}

// Turns a start and end into Qt's start and length. In "hello", (1, 3) selects 2 characters, "el",
// and (2, -1) runs to the end with 5 - 2 = 3, "llo". (0, -1) selects everything and a negative
// start removes the selection.
void CEdit::SetSel(int start, int end) {
  auto* e = As<QLineEdit>(m_pWidget);
  if (e == nullptr) return;
  if (start == 0 && end == -1)
    e->selectAll();
  else if (start < 0)
    e->deselect();
  else
    e->setSelection(start, (end < 0 ? e->text().size() : end) - start);
}

// ---- CComboBox ----------------------------------------------------------------------------------

int CComboBox::AddString(const std::string& text) {
  auto* c = As<QComboBox>(m_pWidget);
  if (c == nullptr) return CB_ERR;
  const QString t = QString::fromStdString(text);
  int at = c->count();
  if (c->property(kSortedProperty).toBool()) {
    // Sorted lists compare without regard to case, as the platform's do.
    at = 0;
    while (at < c->count() && c->itemText(at).compare(t, Qt::CaseInsensitive) <= 0) ++at;
  }
  c->insertItem(at, t);
  c->setItemData(at, QVariant::fromValue<qulonglong>(0), kItemDataRole);
  // An insertion never selects on the platform; Qt selects the first item of an empty list.
  if (c->count() == 1) c->setCurrentIndex(-1);
  return at;
}

// Ignores sorting: the caller's index decides, and a negative one appends. An index equal to the
// count is still valid.
int CComboBox::InsertString(int index, const std::string& text) {
  auto* c = As<QComboBox>(m_pWidget);
  if (c == nullptr || index > c->count()) return CB_ERR;
  const int at = index < 0 ? c->count() : index;
  const int selected = c->currentIndex();
  c->insertItem(at, QString::fromStdString(text));
  c->setItemData(at, QVariant::fromValue<qulonglong>(0), kItemDataRole);
  // Qt may select an item on insertion into an empty list; this restores the state without a
  // selection. An existing selection stays with its item, even if that moves down.
  if (selected < 0) c->setCurrentIndex(-1);
  return at;
}

// Returns the number of items left, not the index removed.
int CComboBox::DeleteString(int index) {
  auto* c = As<QComboBox>(m_pWidget);
  if (c == nullptr || index < 0 || index >= c->count()) return CB_ERR;
  c->removeItem(index);
  return c->count();
}

void CComboBox::ResetContent() {
  if (auto* c = As<QComboBox>(m_pWidget)) c->clear();
}

int CComboBox::GetCount() const {
  const auto* c = As<QComboBox>(m_pWidget);
  return c != nullptr ? c->count() : 0;
}

int CComboBox::GetCurSel() const {
  const auto* c = As<QComboBox>(m_pWidget);
  return c != nullptr && c->currentIndex() >= 0 ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
  auto* c = As<QComboBox>(m_pWidget);
  if (c == nullptr) return CB_ERR;
  if (index < 0 || index >= c->count()) {
    c->setCurrentIndex(-1);
    return CB_ERR;
  }
  c->setCurrentIndex(index);
  return index;
}

// CB_ERR becomes a value with all bits set, so a stored value of -1 cannot be told from the error.
DWORD_PTR CComboBox::GetItemData(int index) const {
  const auto* c = As<QComboBox>(m_pWidget);
  if (c == nullptr || index < 0 || index >= c->count()) return static_cast<DWORD_PTR>(CB_ERR);
  return static_cast<DWORD_PTR>(c->itemData(index, kItemDataRole).toULongLong());
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
  auto* c = As<QComboBox>(m_pWidget);
  if (c == nullptr || index < 0 || index >= c->count()) return CB_ERR;
  c->setItemData(index, QVariant::fromValue<qulonglong>(data), kItemDataRole);
  return 0;
}

std::string CComboBox::GetLBText(int index) const {
  const auto* c = As<QComboBox>(m_pWidget);
  if (c == nullptr || index < 0 || index >= c->count()) return {};
  return c->itemText(index).toStdString();
}

// ---- CImageList ---------------------------------------------------------------------------------

BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
  // A refused size leaves the current size and icons as they were.
  if (cx <= 0 || cy <= 0) return FALSE;
  m_cx = cx;
  m_cy = cy;
  m_images.clear();
  return TRUE;
}

// Stores the handle, not a copy of the picture, and returns its zero-based position, which is the
// image index that combo box items use.
int CImageList::Add(HICON icon) {
  if (icon == nullptr) return -1;
  m_images.push_back(icon);
  return static_cast<int>(m_images.size()) - 1;
}

HICON CImageList::GetIcon(int index) const {
  return index >= 0 && index < GetImageCount() ? m_images[static_cast<std::size_t>(index)]
                                               : nullptr;
}

// ---- CComboBoxEx --------------------------------------------------------------------------------

CImageList* CComboBoxEx::SetImageList(CImageList* list) {
  CImageList* previous = m_pImageList;
  m_pImageList = list;
  if (auto* c = As<QComboBox>(m_pWidget); c != nullptr && list != nullptr)
    c->setIconSize(QSize(list->Width(), list->Height()));
  return previous;
}

int CComboBoxEx::InsertItem(const COMBOBOXEXITEMA* item) {
  auto* c = As<QComboBox>(m_pWidget);
  if (c == nullptr || item == nullptr || item->iItem > c->count()) return CB_ERR;
  const int at = item->iItem < 0 ? c->count() : static_cast<int>(item->iItem);
  const int selected = c->currentIndex();
  const QString text =
      (item->mask & CBEIF_TEXT) && item->pszText != nullptr ? QString(item->pszText) : QString();
  // Fields count only if their mask bit is set. Without CBEIF_IMAGE the index is -1, for which
  // GetIcon answers null.
  const int image = (item->mask & CBEIF_IMAGE) ? item->iImage : -1;
  QIcon icon;
  if (m_pImageList != nullptr) {
    const QImage picture = afx::IconImage(m_pImageList->GetIcon(image));
    // Fits the picture into the list's size without distortion: a 32 x 16 picture in a 16 x 16
    // list becomes 16 x 8.
    if (!picture.isNull())
      icon =
          QIcon(QPixmap::fromImage(picture).scaled(m_pImageList->Width(), m_pImageList->Height(),
                                                   Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  // The indent is in steps of 10 pixels, as the platform draws it.
  const int indent = (item->mask & CBEIF_INDENT) ? item->iIndent : 0;
  // Each indent step becomes two leading spaces, so an indent of 3 puts six before the text. They
  // are part of the item's text, and GetLBText returns them too.
  c->insertItem(at, icon, QString(indent * 2, QChar(' ')) + text);
  c->setItemData(at,
                 QVariant::fromValue<qulonglong>(
                     (item->mask & CBEIF_LPARAM) ? static_cast<qulonglong>(item->lParam) : 0),
                 kItemDataRole);
  c->setItemData(at, image, kItemImageRole);
  if (selected < 0) c->setCurrentIndex(-1);
  return at;
}

// Items added through AddString or InsertString have no image role and also give -1.
int CComboBoxEx::GetItemImage(int index) const {
  const auto* c = As<QComboBox>(m_pWidget);
  if (c == nullptr || index < 0 || index >= c->count()) return -1;
  const QVariant v = c->itemData(index, kItemImageRole);
  return v.isValid() ? v.toInt() : -1;
}

// Lets the image list be set by message; the result is the previous list's address.
LRESULT CComboBoxEx::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == CBEM_SETIMAGELIST)
    return reinterpret_cast<LRESULT>(SetImageList(reinterpret_cast<CImageList*>(lParam)));
  return CComboBox::WindowProc(msg, wParam, lParam);
}

// ---- CProgressCtrl ------------------------------------------------------------------------------

void CProgressCtrl::SetRange(short lower, short upper) {
  SetRange32(lower, upper);
}

void CProgressCtrl::SetRange32(int lower, int upper) {
  if (auto* p = As<QProgressBar>(m_pWidget)) p->setRange(lower, upper);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  const auto* p = As<QProgressBar>(m_pWidget);
  lower = p != nullptr ? p->minimum() : 0;
  upper = p != nullptr ? p->maximum() : 0;
}

// Qt ignores a value outside the range, hence the clamping. A fresh or reset bar holds a value
// just below its minimum, which is reported as the minimum: with the range 0 to 100, a first
// SetPos(150) returns 0 and stores 100.
int CProgressCtrl::SetPos(int pos) {
  auto* p = As<QProgressBar>(m_pWidget);
  if (p == nullptr) return 0;
  const int previous = p->value() < p->minimum() ? p->minimum() : p->value();
  // The platform keeps the position inside the range.
  p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
  return previous;
}

int CProgressCtrl::GetPos() const {
  const auto* p = As<QProgressBar>(m_pWidget);
  // Raised to the minimum for the same reason as in SetPos, so a bar not yet started reads as its
  // lower limit.
  return p != nullptr ? std::max(p->value(), p->minimum()) : 0;
}
