#include "common/cstringcharw.h"

#include <cstdint>
#include <string>

#include "foundation/mbstring.h"

CStringCharW::CStringCharW(std::string_view text) {
  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);

  // Paths are what this carries: their bytes survive the trip to wide text and back.
  const std::u16string wide = Utf8ToUtf16(text, true);
  const std::size_t n = wide.size() + 1;  // with the terminating zero
  if (n > static_cast<std::size_t>(INT32_MAX)) {
    m_buff.Free();
    return;
  }
  m_buff.Resize(static_cast<int>(n));
  if (!m_buff.Fill(0)) {
    m_buff.Free();
    return;
  }
  if (!m_buff.CopyIn(wide.data(), static_cast<int>(wide.size()))) m_buff.Free();
}
