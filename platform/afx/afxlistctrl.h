#pragma once
// The platform's list control in report mode, and the framework's view around it. Items hold the
// text of column 0, an image index, item data and, per further column, a text or the mark that
// the owner supplies it on demand (LVN_GETDISPINFO). Painting asks the owner for colours through
// custom draw (NM_CUSTOMDRAW); a header click is LVN_COLUMNCLICK. The notifications go to the
// view, as the framework reflects them to the control's own class.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/afx/afxframe.h"

class QTreeView;
class QTimer;

inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
inline constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;

inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x0010;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
inline constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x0040;
inline constexpr DWORD LVS_EX_FLATSB = 0x0100;
inline constexpr DWORD LVS_EX_UNDERLINEHOT = 0x0800;

inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr int LVNI_ALL = 0x0000;
inline constexpr int LVNI_FOCUSED = 0x0001;
inline constexpr int LVNI_SELECTED = 0x0002;
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;
inline const LPSTR LPSTR_TEXTCALLBACK = reinterpret_cast<LPSTR>(static_cast<std::intptr_t>(-1));

inline constexpr UINT NM_CUSTOMDRAW = 0u - 12u;
inline constexpr UINT LVN_COLUMNCLICK = 0u - 100u - 8u;
inline constexpr UINT LVN_GETDISPINFO = 0u - 100u - 50u;

inline constexpr DWORD CDDS_PREPAINT = 0x00000001;
inline constexpr DWORD CDDS_POSTPAINT = 0x00000002;
inline constexpr DWORD CDDS_ITEM = 0x00010000;
inline constexpr DWORD CDDS_SUBITEM = 0x00020000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr LRESULT CDRF_DODEFAULT = 0x00;
inline constexpr LRESULT CDRF_NEWFONT = 0x02;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
inline constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;

struct LVITEM {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  LPSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
};

struct NMLVDISPINFO {
  NMHDR hdr;
  LVITEM item;
};

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  LPARAM lParam;
};

struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  std::uintptr_t dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};

struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
};

using PFNLVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

class CListCtrl {
 public:
  // The notification target: TRUE when it handled the notification, with its answer in result.
  using Owner = std::function<BOOL(NMHDR* notification, LRESULT* result)>;

  CListCtrl();
  ~CListCtrl();
  CListCtrl(const CListCtrl&) = delete;
  CListCtrl& operator=(const CListCtrl&) = delete;

  // Makes the control's widget; style holds the LVS_ bits.
  QTreeView* Create(DWORD style, QWidget* parent, Owner owner);
  QTreeView* GetWidget() const;

  DWORD GetStyle() const { return m_dwStyle; }
  DWORD GetExtendedStyle() const { return m_dwExStyle; }
  DWORD SetExtendedStyle(DWORD exStyle);
  COLORREF GetBkColor() const { return m_bkColor; }
  BOOL SetBkColor(COLORREF color);

  int InsertColumn(int column, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1,
                   int subItem = -1);
  BOOL SetColumnWidth(int column, int cx);
  int GetColumnWidth(int column) const;
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }

  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  // The position of the new item, or -1.
  int InsertItem(const LVITEM* item);
  int InsertItem(UINT mask, int item, LPCSTR text, UINT state, UINT stateMask, int image,
                 LPARAM lParam);
  BOOL SetItem(const LVITEM* item);
  BOOL SetItemText(int item, int subItem, LPCSTR text);
  // The text shown in a cell, asking the owner when the owner supplies it.
  std::string GetItemText(int item, int subItem) const;
  BOOL SetItemData(int item, std::uintptr_t data);
  std::uintptr_t GetItemData(int item) const;
  UINT GetItemState(int item, UINT mask) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  int GetNextItem(int item, int flags) const;
  UINT GetSelectedCount() const;
  // The positions of the selected items, from the top: one walk of the selection instead of a
  // GetNextItem per item, each of which looks through the whole selection.
  std::vector<int> GetSelectedItems() const;
  BOOL DeleteItem(int item);
  // Deletes the items at positions (ascending, each once) in one go, with one change of the
  // widget for each run of neighbouring items, or one for all when there are many runs.
  BOOL DeleteItems(const std::vector<int>& positions);
  BOOL DeleteAllItems();
  // The control's sort: compare gets the item data of two items and data.
  BOOL SortItems(PFNLVCOMPARE compare, std::uintptr_t data);
  BOOL EnsureVisible(int item, BOOL partialOK);
  void SetFocus();

  // The colours a cell is painted with, after custom draw: {text, background}.
  std::pair<COLORREF, COLORREF> GetCellColors(int item, int subItem) const;
  // What a click on a column's header does (LVN_COLUMNCLICK with that column's own index).
  void ClickColumn(int column);

  struct Model;

 private:
  struct SubText {
    bool callback = false;
    std::string text;
  };
  struct Item {
    std::string text;
    bool textCallback = false;
    int image = 0;
    LPARAM lParam = 0;
    std::vector<SubText> sub;  // columns 1 and on
  };
  struct Column {
    std::string heading;
    int format = LVCFMT_LEFT;
  };

  // Beyond this many runs of neighbouring items, DeleteItems resets the widget once.
  static constexpr std::size_t kMaxRemovalRuns = 64;

  bool ValidItem(int item) const { return item >= 0 && item < GetItemCount(); }
  LRESULT Notify(NMHDR* notification) const;
  // Tells the widget about items added at the top since the last time.
  void Flush() const;

  DWORD m_dwStyle = 0;
  DWORD m_dwExStyle = 0;
  COLORREF m_bkColor = 0xFFFFFF;
  std::deque<Item> m_items;
  std::vector<Column> m_columns;
  Owner m_owner;
  std::unique_ptr<Model> m_pModel;
  QTreeView* m_pView = nullptr;
  QTimer* m_pFlushTimer = nullptr;
  // Items inserted at position 0 that the widget has not been told about yet; it shows
  // m_items[m_pending...].
  mutable int m_pending = 0;
};

class CListView : public CView {
 public:
  CListView() = default;
  ~CListView() override;

  CListCtrl& GetListCtrl() { return m_list; }
  const CListCtrl& GetListCtrl() const { return m_list; }
  void OnDraw(CDC*) override {}

 protected:
  QWidget* CreateControl(const CREATESTRUCT& cs, QWidget* parent) override;
  // Notifications of the list reflected to the view: TRUE when handled.
  virtual BOOL OnChildNotify(NMHDR* notification, LRESULT* result);

 private:
  CListCtrl m_list;
};
