// The profile (PRX) parser on any text, taken as the UTF-16 a profile file holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/wmf/wmfobjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  const auto profile = wmf::ParseProfileXml(text);
  if (profile) {
    // What a parsed profile promises the writer.
    int audio = 0;
    for (const wmf::StreamInfo& s : profile->streams) {
      if (!s.IsAudio()) continue;
      ++audio;
      if ((s.channels != 1 && s.channels != 2) || s.rate == 0 || s.EncodedBitrate() == 0)
        __builtin_trap();
    }
    if (audio != 1) __builtin_trap();
  }
  return 0;
}
