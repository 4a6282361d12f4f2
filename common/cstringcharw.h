#pragma once
// Wide copy of a narrow text, for the platform interfaces that take wide strings.

#include <string_view>

#include "foundation/cmembuffbase.h"
#include "platform/win/wintypes.h"

class CStringCharW {
 public:
  // The text is taken up to its first zero. An empty text gives the terminating zero alone.
  explicit CStringCharW(std::string_view text);
  CStringCharW(const CStringCharW&) = delete;
  CStringCharW& operator=(const CStringCharW&) = delete;
  virtual ~CStringCharW() = default;

  // The wide text with its terminating zero; null when the conversion failed.
  const WCHAR* Get() const { return m_buff.Get(); }

 private:
  CMemBuffBase<WCHAR> m_buff;
};
