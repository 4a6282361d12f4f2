#pragma once
// The top-level windows taken at the latest lookup, and the lookup by the start of a title.

#include <string>

#include "platform/afxcore/carray.h"
#include "platform/win/windowdirectory.h"

class CHWndList : public CArray<HWND> {
 public:
  // The first window, in enumeration order, whose title without leading and trailing blanks is
  // not empty and begins with title; null when there is none.
  HWND FindByTitle(const std::string& title);
  // Whether the window's title, without leading and trailing blanks, is not empty and begins
  // with title.
  static bool TitleMatches(HWND window, const std::string& title);
};
