// The window directory's frame reader on any bytes, as a receiver takes them from a connection:
// every frame it accepts is one a sender writes the same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/windowdirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (;;) {
    wavro::win::CopyDataFrame frame;
    std::size_t consumed = 0;
    const wavro::win::FrameRead read = wavro::win::ReadFrame(bytes, frame, consumed);
    if (read != wavro::win::FrameRead::kFrame) break;
    if (consumed == 0 || consumed > bytes.size() || frame.msg != WM_COPYDATA ||
        frame.data.size() > wavro::win::kMaxCopyDataBytes)
      __builtin_trap();
    std::string copy(frame.data);
    COPYDATASTRUCT cds{frame.dwData, static_cast<DWORD>(copy.size()), copy.data()};
    if (wavro::win::WriteFrame(frame.msg, frame.wParam, cds) != bytes.substr(0, consumed))
      __builtin_trap();
    bytes.remove_prefix(consumed);
  }
  return 0;
}
