// The decoding loop on a file of any bytes: the decoder opens it as it opens a file on disk (a
// memory file, through its /proc path), and its blocks are read to the end of the input, to a
// failure, or to a bound that keeps each input quick, then it is closed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "converter/decoding/cdecdshowaudiofast.h"

namespace {

// A stall is given up soon (the guard of the real decoder is 3 s), and an input that decodes to
// hours of audio is read only so far.
constexpr DWORD kSampleTimeoutMs = 500;
constexpr std::size_t kMaxPcmBytes = 8u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("media", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  for (const auto resolution :
       {CDecDShowAudioFast::Resolution::Pcm16, CDecDShowAudioFast::Resolution::Native}) {
    CDecDShowAudioFast decoder(kSampleTimeoutMs, resolution);
    if (decoder.Open(path.c_str()) != 0) break;  // not media: the other resolution fails alike
    const WAVEFORMATEX* format = decoder.GetFormat();
    if (format == nullptr) __builtin_trap();
    if (resolution == CDecDShowAudioFast::Resolution::Pcm16 &&
        (format->wBitsPerSample != 16 || format->nChannels < 1 || format->nChannels > 2 ||
         format->nBlockAlign != format->nChannels * 2))
      __builtin_trap();  // the blocks must match the record the encoders are given
    std::size_t total = 0;
    for (;;) {
      unsigned char* block = nullptr;
      const int n = decoder.Read(&block, 0);
      if (n < 0) break;
      if (n > 0 && block == nullptr) __builtin_trap();
      if (format->nBlockAlign != 0 && n % format->nBlockAlign != 0) __builtin_trap();
      total += static_cast<std::size_t>(n);
      const int progress = decoder.GetProgress();
      if (progress < 0 || progress > 100) __builtin_trap();
      if (total > kMaxPcmBytes) break;
    }
    decoder.Close();
  }
  ::close(fd);
  return 0;
}
