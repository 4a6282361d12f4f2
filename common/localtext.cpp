#include "common/localtext.h"

#include "platform/win/winbase.h"

bool IsJapanese() {
  // The primary language is the low ten bits; any Japanese sub-language counts.
  constexpr WORD kPrimaryMask = 0x3FF;
  constexpr WORD kLangJapanese = 0x11;
  return (GetSystemDefaultLangID() & kPrimaryMask) == kLangJapanese;
}

std::string LocalText(std::string_view japanese, std::string_view english) {
  return std::string(IsJapanese() ? japanese : english);
}
