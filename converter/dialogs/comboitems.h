#pragma once
// The lists of the converter's dialogs whose items carry a value as their item data.

#include <string>
#include <vector>

#include "platform/afx/afxctrls.h"

struct ComboItem {
  std::string text;
  int value;
};

// Appends the items in order, each with its value, and selects the first whose value is value;
// none is selected when no item has it.
void FillComboBox(CComboBox& box, const std::vector<ComboItem>& items, int value);

// The value of the selected item; none when nothing is selected.
int SelectedComboValue(const CComboBox& box, int none = -1);
