// The media source opening a file of any bytes. The bytes lie in memory (a memory file) and are
// opened through its /proc path, as the decoder opens a file on disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dshow/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("media", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  HRESULT hr = S_OK;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // One decoding thread: the fuzzer runs many inputs a second, each opened once.
  CBaseFilter* source = dshow::CreateMediaSource(path, 1000, 1, &hr);
  if ((source == nullptr) != FAILED(hr)) __builtin_trap();
  if (source != nullptr) source->NonDelegatingRelease();
  ::close(fd);
  return 0;
}
