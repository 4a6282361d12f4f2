/*
 * Takes a fresh snapshot of the top-level windows, then tests their titles in order until one
 * matches.
 */
#include "converter/desktop/chwndlist.h"

namespace {

BOOL AddWindow(HWND window, LPARAM list) {
  reinterpret_cast<CHWndList*>(list)->Add(window);
  // TRUE keeps the enumeration going; FALSE would end it at this window.
  return TRUE;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

HWND CHWndList::FindByTitle(const std::string& title) {
  // Otherwise stale handles from the previous lookup would be tested first.
  RemoveAll();
  EnumWindows(AddWindow, reinterpret_cast<LPARAM>(this));
  for (INT_PTR i = 0; i < GetSize(); ++i)
    if (TitleMatches(GetAt(i), title)) return GetAt(i);
  return nullptr;
}

bool CHWndList::TitleMatches(HWND window, const std::string& title) {
  {
    // Longer titles are cut to 259 bytes plus the NUL.
    char buffer[260] = {};
    const int length = GetWindowTextA(window, buffer, sizeof buffer);
    std::string text(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    // For " Log \t", first is 1 and last is 4, leaving "Log".
    text = text.substr(first, last - first);
    // A byte comparison at position 0 is multibyte-safe in UTF-8.
    return !text.empty() && text.compare(0, title.size(), title) == 0;
  }
}
