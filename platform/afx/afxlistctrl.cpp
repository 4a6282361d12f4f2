/*
 * Presents the platform's list control on a QTreeView. The rows live in m_items; Model keeps none
 * of its own and reads them for the view, fetching callback texts and cell colours from the owner
 * through Notify. Items inserted at the top are stored at once but only counted in m_pending, so
 * until Flush announces them a model row is the item number less m_pending. Code that needs model
 * rows or the selection therefore calls Flush first, after which both numberings agree. CListView
 * wraps such a list as a view's window and receives its notifications in OnChildNotify.
 */
#include "platform/afx/afxlistctrl.h"

#include <algorithm>
#include <numeric>

#include <QAbstractTableModel>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include "platform/afx/afxmsgbox.h"
#include "platform/afxcore/cexception.h"

namespace {

// COLORREF keeps red in its lowest byte where Qt's packed colour keeps blue, so the channels are
// passed one by one: 0x000000FF is pure red.
QColor ToQColor(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF ToColorRef(const QColor& c) {
  return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

// The control answers its own keys only; Copy and the other editing keys belong to the frame's
// keyboard table.
class ListWidget : public QTreeView {
 public:
  using QTreeView::QTreeView;
  // Set by SetExtendedStyle; GridDelegate reads it both for drawing the lines and for the row
  // height.
  bool showGrid = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The base class would answer Copy itself with the current cell's text; an ignored event
    // travels on to the parent widget instead.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Paste)) {
      event->ignore();
      return;
    }
    QTreeView::keyPressEvent(event);
  }
};

// A cell shows its text on one line, as the platform's list does: rows keep one height however
// many lines a text has, and each line break (CR LF, LF or CR) is drawn as this mark.
const QString kLineBreakMark = QStringLiteral("\u21B5");

bool HasLineBreak(const QString& text) {
  return text.contains(u'\n') || text.contains(u'\r');
}

QString OneLine(QString text) {
  if (!HasLineBreak(text)) return text;
  // The pair goes first: replaced singly, CR LF would leave two marks for one line break.
  text.replace(QStringLiteral("\r\n"), kLineBreakMark);
  text.replace(u'\n', kLineBreakMark);
  text.replace(u'\r', kLineBreakMark);
  return text;
}

// Grid lines: the right and bottom edge of every cell.
class GridDelegate : public QStyledItemDelegate {
 public:
  // The list is also the delegate's Qt parent, so the delegate goes with it and list_ stays valid
  // as long as the delegate is in use.
  explicit GridDelegate(ListWidget* list) : QStyledItemDelegate(list), list_(list) {}

  // The tooltip is the whole text of a cell that shows it on one line, or that is cut off.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event == nullptr || event->type() != QEvent::ToolTip || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip = index.data(Qt::ToolTipRole).toString();
    const QString shown = index.data(Qt::DisplayRole).toString();
    // The model gives a tooltip only for texts with line breaks. For the others the width decides:
    // a text 120 pixels wide in a cell of 100 is shown in full, in a cell of 130 there is no tip.
    if (tip.isEmpty() && option.fontMetrics.horizontalAdvance(shown) > option.rect.width())
      tip = shown;
    if (tip.isEmpty()) {
      // Takes away the tip of the cell the mouse was on before, which would otherwise stay over
      // this one.
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(event->globalPos(), tip, view);
    }
    return true;
  }

  // A line's whole glyphs, underscores and descenders included, a pixel clear of each edge, and
  // the grid line below them: the style's own measure is the text's height alone.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // With a font 15 pixels high this gives 17, or 18 with grid lines. It is only a minimum: a
    // larger height from the style is kept.
    const int line = QFontMetrics(cell.font).height() + 2 + (list_->showGrid ? 1 : 0);
    size.setHeight(std::max(size.height(), line));
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The cell is painted first, since its background would cover the lines. Two edges per cell
    // are enough, as the neighbours on the left and above draw the other two.
    QStyledItemDelegate::paint(painter, option, index);
    if (!list_->showGrid) return;
    painter->save();
    painter->setPen(QColor(0xC0, 0xC0, 0xC0));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
  }

 private:
  ListWidget* list_;
};

}  // namespace

// An adapter without data of its own. It makes the protected begin and end calls of the base class
// public, because CListCtrl changes the rows itself and has to bracket each such change with them.
struct CListCtrl::Model : public QAbstractTableModel {
  explicit Model(CListCtrl* list) : list_(list) {}

  int rowCount(const QModelIndex& parent) const override {
    // A valid parent is a row, and rows have no children in a flat list. With 12 items of which 3
    // are pending, the view is told of 9 rows.
    return parent.isValid() ? 0 : list_->GetItemCount() - list_->m_pending;
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : list_->GetColumnCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // Pending items sit in front of those the view knows: with 3 pending, model row 0 is item 3.
    const int item = index.row() + list_->m_pending;
    // Painting has no one to report to; a failing owner leaves the cell at its defaults.
    try {
      switch (role) {
        case Qt::DisplayRole:
          return OneLine(QString::fromStdString(list_->GetItemText(item, index.column())));
        case Qt::ToolTipRole: {
          // The whole text where the cell shows it on one line.
          const QString text = QString::fromStdString(list_->GetItemText(item, index.column()));
          return HasLineBreak(text) ? QVariant(text) : QVariant();
        }
        case Qt::ForegroundRole:
          // Text and background colour are asked for separately, so the owner goes through the
          // whole custom draw exchange for each of the two.
          return QBrush(ToQColor(list_->GetCellColors(item, index.column()).first));
        case Qt::BackgroundRole:
          return QBrush(ToQColor(list_->GetCellColors(item, index.column()).second));
        case Qt::TextAlignmentRole: {
          const int format = list_->m_columns[static_cast<std::size_t>(index.column())].format;
          const int h = format == LVCFMT_RIGHT    ? Qt::AlignRight
                        : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                  : Qt::AlignLeft;
          return QVariant(h | Qt::AlignVCenter);
        }
        default:
          return {};
      }
    } catch (const CException&) {
      return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= list_->GetColumnCount())
      return {};
    return QString::fromStdString(list_->m_columns[static_cast<std::size_t>(section)].heading);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  using QAbstractTableModel::beginInsertColumns;
  using QAbstractTableModel::beginInsertRows;
  using QAbstractTableModel::beginRemoveRows;
  using QAbstractTableModel::beginResetModel;
  using QAbstractTableModel::changePersistentIndex;
  using QAbstractTableModel::endInsertColumns;
  using QAbstractTableModel::endInsertRows;
  using QAbstractTableModel::endRemoveRows;
  using QAbstractTableModel::endResetModel;
  using QAbstractTableModel::persistentIndexList;

  CListCtrl* list_;
};

// The model exists before any widget does, so columns and items can be added before Create.
CListCtrl::CListCtrl() : m_pModel(std::make_unique<Model>(this)) {}

CListCtrl::~CListCtrl() {
  // The view must let go of the model, which is destroyed with this object's members.
  if (m_pView != nullptr) m_pView->setModel(nullptr);
}

// Makes the widget and keeps owner as the receiver of all notifications. The widget belongs to its
// Qt parent; this object holds only a pointer, which the destroyed handler below clears.
QTreeView* CListCtrl::Create(DWORD style, QWidget* parent, Owner owner) {
  m_dwStyle = style;
  m_owner = std::move(owner);
  auto* view = new ListWidget(parent);
  m_pView = view;
  view->setModel(m_pModel.get());
  view->setItemDelegate(new GridDelegate(view));
  // A flat list with rows of one height: no per-row geometry to keep up to date.
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                 : QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setWordWrap(false);
  // Qt must not sort by itself: a click on a heading only notifies the owner, and the order
  // changes through SortItems.
  view->setSortingEnabled(false);
  view->header()->setStretchLastSection(false);
  view->header()->setSectionsMovable(false);
  view->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Without this the header would not emit sectionClicked, and the owner would hear of no column
  // click.
  view->header()->setSectionsClickable(true);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The header reports the logical index, so a column keeps the number it has in m_columns even
  // after the user has dragged it elsewhere.
  QObject::connect(view->header(), &QHeaderView::sectionClicked, view,
                   [this](int logical) { afx::CallAndReport([&] { ClickColumn(logical); }); });
  // The timer is a child of the view and dies with it, so both pointers are cleared together; the
  // functions here test them before use.
  QObject::connect(view, &QObject::destroyed, [this] {
    m_pView = nullptr;
    m_pFlushTimer = nullptr;
  });
  m_pFlushTimer = new QTimer(view);
  m_pFlushTimer->setSingleShot(true);
  QObject::connect(m_pFlushTimer, &QTimer::timeout, view, [this] { Flush(); });
  return view;
}

QTreeView* CListCtrl::GetWidget() const {
  return m_pView;
}

// Replaces the whole set of styles, not single bits: to add one, a caller combines it with those
// already set. Returns the previous set.
DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
  const DWORD old = m_dwExStyle;
  m_dwExStyle = exStyle;
  if (m_pView != nullptr) {
    static_cast<ListWidget*>(m_pView)->showGrid = (exStyle & LVS_EX_GRIDLINES) != 0;
    m_pView->header()->setSectionsMovable((exStyle & LVS_EX_HEADERDRAGDROP) != 0);
    m_pView->viewport()->update();
    m_pView->setMouseTracking((exStyle & LVS_EX_UNDERLINEHOT) != 0);
  }
  return old;
}

BOOL CListCtrl::SetBkColor(COLORREF color) {
  // Kept besides the palette because GetCellColors starts from it for each cell; the palette
  // colours the area that no cell covers.
  m_bkColor = color;
  if (m_pView != nullptr) {
    QPalette p = m_pView->palette();
    p.setColor(QPalette::Base, ToQColor(color));
    m_pView->setPalette(p);
    m_pView->viewport()->update();
  }
  return TRUE;
}

// Returns the column's final position, or -1 for a negative one. A position past the end is
// capped, so 9 in a list of 3 columns becomes 3.
int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width, int) {
  if (column < 0) return -1;
  Flush();
  column = std::min(column, GetColumnCount());
  m_pModel->beginInsertColumns(QModelIndex(), column, column);
  m_columns.insert(m_columns.begin() + column, Column{heading ? heading : "", format});
  // Column n has its text in sub[n - 1]. A new column 2 thus puts an empty text at index 1 and
  // moves the later ones along; a row with fewer texts needs nothing, as missing ones read as
  // empty.
  for (Item& item : m_items)
    if (column >= 1 && static_cast<std::size_t>(column - 1) <= item.sub.size())
      item.sub.insert(item.sub.begin() + (column - 1), SubText{});
  m_pModel->endInsertColumns();
  // Only now does the header have a section to resize. A negative width leaves the header's
  // default.
  if (width >= 0) SetColumnWidth(column, width);
  return column;
}

BOOL CListCtrl::SetColumnWidth(int column, int cx) {
  if (column < 0 || column >= GetColumnCount() || m_pView == nullptr) return FALSE;
  m_pView->header()->resizeSection(column, cx);
  return TRUE;
}

int CListCtrl::GetColumnWidth(int column) const {
  if (column < 0 || column >= GetColumnCount() || m_pView == nullptr) return 0;
  return m_pView->header()->sectionSize(column);
}

// Returns the item's position or -1. A position past the end appends: 99 in a list of 5 gives 5.
// Only whole items are inserted, so a subitem number other than 0 is refused.
int CListCtrl::InsertItem(const LVITEM* item) {
  if (item == nullptr || item->iItem < 0 || item->iSubItem != 0) return -1;
  const int position = std::min(item->iItem, GetItemCount());
  Item fresh;
  if (item->mask & LVIF_TEXT) {
    // LPSTR_TEXTCALLBACK is a marker and not a text, so it is compared before anything reads
    // through the pointer. The item then stores a flag, and GetItemText asks the owner each time.
    if (item->pszText == LPSTR_TEXTCALLBACK)
      fresh.textCallback = true;
    else if (item->pszText != nullptr)
      fresh.text = item->pszText;
  }
  if (item->mask & LVIF_IMAGE) fresh.image = item->iImage;
  if (item->mask & LVIF_PARAM) fresh.lParam = item->lParam;
  // Only the top position can wait, since the pending items must be exactly the first m_pending
  // ones. An item with a state is announced at once, because selection and focus need a model row.
  if (position == 0 && !(item->mask & LVIF_STATE)) {
    // Lines from other programs arrive one per message; the widget learns of them in batches.
    m_items.push_front(std::move(fresh));
    ++m_pending;
    // A running timer is not restarted: under a steady stream the view still gets its batch 50 ms
    // after the first line, instead of waiting for a pause.
    if (m_pFlushTimer != nullptr && !m_pFlushTimer->isActive()) m_pFlushTimer->start(50);
    return 0;
  }
  Flush();
  m_pModel->beginInsertRows(QModelIndex(), position, position);
  m_items.insert(m_items.begin() + position, std::move(fresh));
  m_pModel->endInsertRows();
  // After endInsertRows, as the selection model can only hold a row the model has announced.
  if (item->mask & LVIF_STATE) SetItemState(position, item->state, item->stateMask);
  return position;
}

int CListCtrl::InsertItem(UINT mask, int item, LPCSTR text, UINT state, UINT stateMask, int image,
                          LPARAM lParam) {
  LVITEM lvi;
  lvi.mask = mask;
  lvi.iItem = item;
  // The cast only suits the structure's member type; InsertItem copies the text and writes nothing
  // through the pointer.
  lvi.pszText = const_cast<LPSTR>(text);
  lvi.state = state;
  lvi.stateMask = stateMask;
  lvi.iImage = image;
  lvi.lParam = lParam;
  return InsertItem(&lvi);
}

// Changes just the parts named in mask. The item must exist, and the subitem must lie within the
// columns; 0 is accepted even when there are no columns yet.
BOOL CListCtrl::SetItem(const LVITEM* item) {
  if (item == nullptr || !ValidItem(item->iItem) || item->iSubItem < 0 ||
      item->iSubItem >= std::max(1, GetColumnCount()))
    return FALSE;
  Item& target = m_items[static_cast<std::size_t>(item->iItem)];
  if (item->mask & LVIF_TEXT) {
    const bool callback = item->pszText == LPSTR_TEXTCALLBACK;
    const std::string text = callback || item->pszText == nullptr ? "" : item->pszText;
    if (item->iSubItem == 0) {
      target.textCallback = callback;
      target.text = text;
    } else {
      const auto sub = static_cast<std::size_t>(item->iSubItem - 1);
      // The texts grow on demand: setting subitem 4 of a row that has none makes four entries, the
      // first three empty.
      if (target.sub.size() <= sub) target.sub.resize(sub + 1);
      target.sub[sub] = SubText{callback, text};
    }
  }
  // Image and parameter belong to the whole row, so a call for another subitem leaves them alone.
  if (item->iSubItem == 0) {
    if (item->mask & LVIF_IMAGE) target.image = item->iImage;
    if (item->mask & LVIF_PARAM) target.lParam = item->lParam;
  }
  if (item->mask & LVIF_STATE) SetItemState(item->iItem, item->state, item->stateMask);
  // Tested last, because SetItemState above may have flushed and set m_pending to 0. An item still
  // pending has no cell to refresh; the view reads it once it is announced. Item 5 with 3 pending
  // is model row 2.
  if (item->iItem >= m_pending) {
    const QModelIndex cell = m_pModel->index(item->iItem - m_pending, item->iSubItem);
    emit m_pModel->dataChanged(cell, cell);
  }
  return TRUE;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text) {
  LVITEM lvi;
  lvi.mask = LVIF_TEXT;
  lvi.iItem = item;
  lvi.iSubItem = subItem;
  lvi.pszText = const_cast<LPSTR>(text);
  return SetItem(&lvi);
}

// Gives the stored text, or the owner's for a callback cell. Nothing of the owner's answer is
// kept, so it is asked again on each call, painting included. An unknown item or a missing subitem
// gives an empty text.
std::string CListCtrl::GetItemText(int item, int subItem) const {
  if (!ValidItem(item) || subItem < 0) return {};
  const Item& it = m_items[static_cast<std::size_t>(item)];
  bool callback = false;
  std::string text;
  if (subItem == 0) {
    callback = it.textCallback;
    text = it.text;
  } else if (static_cast<std::size_t>(subItem - 1) < it.sub.size()) {
    callback = it.sub[static_cast<std::size_t>(subItem - 1)].callback;
    text = it.sub[static_cast<std::size_t>(subItem - 1)].text;
  }
  if (!callback) return text;
  // The owner points pszText at its own text or copies into the buffer; either is taken.
  char buffer[260] = {};
  NMLVDISPINFO info{};
  info.hdr.code = LVN_GETDISPINFO;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = item;
  info.item.iSubItem = subItem;
  info.item.pszText = buffer;
  info.item.cchTextMax = sizeof buffer;
  info.item.lParam = it.lParam;
  // The buffer starts zeroed, so an owner that does not answer yields an empty text. The answer is
  // copied into a string before the buffer goes out of scope.
  Notify(&info.hdr);
  return info.item.pszText != nullptr && info.item.pszText != LPSTR_TEXTCALLBACK
             ? std::string(info.item.pszText)
             : std::string();
}

BOOL CListCtrl::SetItemData(int item, std::uintptr_t data) {
  if (!ValidItem(item)) return FALSE;
  // The view is not told: the parameter is no text of its own, so no cell is refreshed here.
  m_items[static_cast<std::size_t>(item)].lParam = static_cast<LPARAM>(data);
  return TRUE;
}

std::uintptr_t CListCtrl::GetItemData(int item) const {
  return ValidItem(item)
             ? static_cast<std::uintptr_t>(m_items[static_cast<std::size_t>(item)].lParam)
             : 0;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
  if (!ValidItem(item) || m_pView == nullptr) return 0;
  // Selection and focus live in the view's selection model and not in Item, so the item number
  // must first be a model row.
  Flush();
  UINT state = 0;
  if ((mask & LVIS_SELECTED) && m_pView->selectionModel()->isRowSelected(item, QModelIndex()))
    state |= LVIS_SELECTED;
  if ((mask & LVIS_FOCUSED) && m_pView->selectionModel()->currentIndex().row() == item)
    state |= LVIS_FOCUSED;
  return state;
}

// Only the bits in mask change: mask LVIS_SELECTED with state 0 deselects the item and leaves the
// focus where it is. Returns FALSE without a widget.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  if (m_pView == nullptr) return FALSE;
  Flush();
  QItemSelectionModel* selection = m_pView->selectionModel();
  if (item == -1) {  // every item
    if (mask & LVIS_SELECTED) {
      if (state & LVIS_SELECTED)
        m_pView->selectAll();
      else
        selection->clearSelection();
    }
    return TRUE;
  }
  if (!ValidItem(item)) return FALSE;
  const QModelIndex index = m_pModel->index(item, 0);
  if (mask & LVIS_FOCUSED) {
    if (state & LVIS_FOCUSED)
      selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else if (selection->currentIndex().row() == item)
      selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  if (mask & LVIS_SELECTED)
    selection->select(index, ((state & LVIS_SELECTED) ? QItemSelectionModel::Select
                                                      : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
  return TRUE;
}

// The search begins after item, so -1 starts at the top and passing each result back in visits all
// matches until -1 comes. With both flags an item must be selected and focused.
int CListCtrl::GetNextItem(int item, int flags) const {
  const int start = item < 0 ? 0 : item + 1;
  for (int i = start; i < GetItemCount(); ++i) {
    if (flags == LVNI_ALL) return i;
    const UINT state = GetItemState(i, LVIS_SELECTED | LVIS_FOCUSED);
    if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

UINT CListCtrl::GetSelectedCount() const {
  if (m_pView == nullptr) return 0;
  Flush();
  return static_cast<UINT>(m_pView->selectionModel()->selectedRows().size());
}

std::vector<int> CListCtrl::GetSelectedItems() const {
  std::vector<int> rows;
  if (m_pView == nullptr) return rows;
  Flush();
  // The ranges come in no fixed row order and may cover a row more than once, hence the sort and
  // the removal of duplicates. Ranges 7 to 7 and 2 to 4 give 2, 3, 4, 7, the strictly ascending
  // form DeleteItems demands.
  for (const QItemSelectionRange& range : m_pView->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

BOOL CListCtrl::DeleteItem(int item) {
  if (!ValidItem(item)) return FALSE;
  Flush();
  m_pModel->beginRemoveRows(QModelIndex(), item, item);
  m_items.erase(m_items.begin() + item);
  m_pModel->endRemoveRows();
  return TRUE;
}

// The positions must be valid and strictly ascending. All are checked before anything changes, so
// FALSE means the list is untouched; an empty vector succeeds.
BOOL CListCtrl::DeleteItems(const std::vector<int>& positions) {
  for (std::size_t i = 0; i < positions.size(); ++i)
    if (!ValidItem(positions[i]) || (i > 0 && positions[i] <= positions[i - 1])) return FALSE;
  if (positions.empty()) return TRUE;
  Flush();
  std::size_t runs = 1;
  // Counts groups of neighbouring positions: in 2, 3, 4, 7, 8 only the step from 4 to 7 adds one,
  // which makes 2 runs. Each run would cost the view a removal of its own.
  for (std::size_t i = 1; i < positions.size(); ++i) runs += positions[i] != positions[i - 1] + 1;
  if (runs > kMaxRemovalRuns) {
    // Every selected item goes, so the widget loses nothing it would keep by a reset.
    m_pModel->beginResetModel();
    std::deque<Item> kept;
    // Points at the next position to drop. As the positions ascend, one pass over the items is
    // enough; m_items keeps its size during it, since items are only moved out.
    std::size_t next = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
      if (next < positions.size() && positions[next] == i) {
        ++next;
        continue;
      }
      kept.push_back(std::move(m_items[static_cast<std::size_t>(i)]));
    }
    m_items.swap(kept);
    m_pModel->endResetModel();
    return TRUE;
  }
  // From the bottom up, so the positions above stay where they are.
  for (std::size_t end = positions.size(); end > 0;) {
    // Finds the start of the run that ends before end. For 2, 3, 4, 7, 8 the first round removes
    // rows 7 to 8, the second rows 2 to 4.
    std::size_t begin = end - 1;
    while (begin > 0 && positions[begin - 1] + 1 == positions[begin]) --begin;
    const int first = positions[begin];
    const int last = positions[end - 1];
    m_pModel->beginRemoveRows(QModelIndex(), first, last);
    m_items.erase(m_items.begin() + first, m_items.begin() + last + 1);
    m_pModel->endRemoveRows();
    end = begin;
  }
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  m_pModel->beginResetModel();
  // Items still pending are dropped unannounced, as the view never knew them. The count must go
  // with the items, or rowCount would turn negative; a timer still running then finds nothing to
  // flush.
  m_pending = 0;
  m_items.clear();
  m_pModel->endResetModel();
  return TRUE;
}

// The comparison sees the items' parameters and data, not their texts or positions; a negative
// answer puts the first before the second. Items that compare equal keep their order.
BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, std::uintptr_t data) {
  if (compare == nullptr) return FALSE;
  Flush();
  const int count = GetItemCount();
  // Sort positions first: a comparison that throws leaves the items as they were.
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::vector<LPARAM> keys(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    keys[static_cast<std::size_t>(i)] = m_items[static_cast<std::size_t>(i)].lParam;
  const auto sortData = static_cast<LPARAM>(data);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return compare(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)], sortData) <
           0;
  });
  // The inverse of order: if order is 2, 0, 1, item 2 goes to row 0, item 0 to row 1 and item 1 to
  // row 2, so newPosition is 1, 2, 0.
  std::vector<int> newPosition(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    newPosition[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = i;

  // On this signal the view and its selection turn what they hold into persistent indexes. Those
  // must be moved to the new rows before layoutChanged, when they are read back.
  emit m_pModel->layoutAboutToBeChanged();
  std::deque<Item> sorted;
  for (int from : order) sorted.push_back(std::move(m_items[static_cast<std::size_t>(from)]));
  m_items.swap(sorted);
  // Selection and focus stay with their items.
  for (const QModelIndex& old : m_pModel->persistentIndexList())
    m_pModel->changePersistentIndex(
        old, m_pModel->index(newPosition[static_cast<std::size_t>(old.row())], old.column()));
  emit m_pModel->layoutChanged();
  return TRUE;
}

// Scrolls no further than needed. The second argument has no effect.
BOOL CListCtrl::EnsureVisible(int item, BOOL) {
  if (!ValidItem(item) || m_pView == nullptr) return FALSE;
  Flush();
  m_pView->scrollTo(m_pModel->index(item, 0), QAbstractItemView::EnsureVisible);
  return TRUE;
}

void CListCtrl::SetFocus() {
  if (m_pView != nullptr) m_pView->setFocus(Qt::OtherFocusReason);
}

// Plays the platform's custom draw stages for one cell without painting. The same structure passes
// through all of them, so a colour the owner sets for the item holds for the cell unless the
// subitem stage changes it.
std::pair<COLORREF, COLORREF> CListCtrl::GetCellColors(int item, int subItem) const {
  const COLORREF defaultText =
      m_pView != nullptr ? ToColorRef(m_pView->palette().color(QPalette::Text)) : 0;
  NMLVCUSTOMDRAW draw{};
  draw.nmcd.hdr.code = NM_CUSTOMDRAW;
  draw.clrText = defaultText;
  draw.clrTextBk = m_bkColor;
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  // An owner that does not ask for item notifications gets no further calls, and the cell takes
  // the default colours.
  if (!(Notify(&draw.nmcd.hdr) & CDRF_NOTIFYITEMDRAW) || !ValidItem(item))
    return {defaultText, m_bkColor};
  draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
  draw.nmcd.dwItemSpec = static_cast<std::uintptr_t>(item);
  draw.nmcd.lItemlParam = m_items[static_cast<std::size_t>(item)].lParam;
  draw.iSubItem = 0;
  if (Notify(&draw.nmcd.hdr) & CDRF_NOTIFYSUBITEMDRAW) {
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    draw.iSubItem = subItem;
    Notify(&draw.nmcd.hdr);
  }
  return {draw.clrText, draw.clrTextBk};
}

void CListCtrl::ClickColumn(int column) {
  NMLISTVIEW click{};
  click.hdr.code = LVN_COLUMNCLICK;
  // The click is on a heading, so it names no item.
  click.iItem = -1;
  click.iSubItem = column;
  Notify(&click.hdr);
}

// Tells the view of the pending items. It is const because getters need it too: the items stay the
// same, only the view's knowledge of them catches up.
void CListCtrl::Flush() const {
  if (m_pending == 0) return;
  const int count = m_pending;
  m_pModel->beginInsertRows(QModelIndex(), 0, count - 1);
  // Must fall between begin and end, where Qt expects the row count to grow. With 10 items and 3
  // pending, rowCount goes from 7 to 10 and rows 0 to 2 are the new ones; selected rows move down
  // with their items.
  m_pending = 0;
  m_pModel->endInsertRows();
}

// Answers 0 without an owner or when the owner returns false, whatever it wrote to result. Calls
// also come from within painting, so an owner answering for text or colours must not insert or
// delete rows.
LRESULT CListCtrl::Notify(NMHDR* notification) const {
  LRESULT result = 0;
  if (m_owner && !m_owner(notification, &result)) return 0;
  return result;
}

CListView::~CListView() {
  // The widget's destroyed handler writes to m_list, which as a member still exists in this body.
  delete m_pWidget.data();  // before the control's model goes
}

QWidget* CListView::CreateControl(const CREATESTRUCT& cs, QWidget* parent) {
  QTreeView* view = m_list.Create(static_cast<DWORD>(cs.style), parent,
                                  [this](NMHDR* n, LRESULT* r) { return OnChildNotify(n, r); });
  if (cs.dwExStyle & WS_EX_CLIENTEDGE) view->setFrameShape(QFrame::StyledPanel);
  return view;
}

BOOL CListView::OnChildNotify(NMHDR*, LRESULT*) {
  // FALSE counts as not handled: callback texts stay empty and cells keep the default colours.
  return FALSE;
}
