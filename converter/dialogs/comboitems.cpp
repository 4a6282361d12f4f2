/*
 * Stores each value as item data, so a selection is set and read by value, independent of text and
 * position.
 */
#include "converter/dialogs/comboitems.h"

#include <cstdint>

void FillComboBox(CComboBox& box, const std::vector<ComboItem>& items, int value) {
  int select = CB_ERR;
  for (const ComboItem& item : items) {
    const int index = box.AddString(item.text);
    // Widened with its sign, so that -1 is read back as -1.
    box.SetItemData(index, static_cast<DWORD_PTR>(static_cast<std::intptr_t>(item.value)));
    if (select == CB_ERR && item.value == value) select = index;
  }
  box.SetCurSel(select);
}

int SelectedComboValue(const CComboBox& box, int none) {
  const int selected = box.GetCurSel();
  return selected == CB_ERR
             ? none
             : static_cast<int>(static_cast<std::intptr_t>(box.GetItemData(selected)));
}
