// Tags in both directions: the reader takes a file of any bytes, and what it finds (or, when it
// finds nothing, texts and a cover cut from the bytes themselves) is written into a small WAV
// and a small MP3 of this program's making, which are read again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tags/mediatags.h"

namespace {

// A memory file holding bytes, reached by its /proc path; closed with the object.
class MemoryFile {
 public:
  explicit MemoryFile(const std::vector<unsigned char>& bytes)
      : fd_(::memfd_create("tags", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

void PutLE(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A quarter second of 16-bit stereo silence at 44.1 kHz.
std::vector<unsigned char> SilentWav() {
  const std::uint32_t data = 44100 / 4 * 4;
  std::vector<unsigned char> w = {'R', 'I', 'F', 'F'};
  PutLE(w, 36 + data, 4);
  for (char c : std::string("WAVEfmt ")) w.push_back(static_cast<unsigned char>(c));
  PutLE(w, 16, 4);
  PutLE(w, 1, 2);
  PutLE(w, 2, 2);
  PutLE(w, 44100, 4);
  PutLE(w, 44100 * 4, 4);
  PutLE(w, 4, 2);
  PutLE(w, 16, 2);
  for (char c : std::string("data")) w.push_back(static_cast<unsigned char>(c));
  PutLE(w, data, 4);
  w.resize(w.size() + data, 0);
  return w;
}

// Ten frames of MPEG-1 Layer III at 128 kbit/s, 44.1 kHz, stereo, all zero after the header.
std::vector<unsigned char> SilentMp3() {
  std::vector<unsigned char> m;
  for (int frame = 0; frame < 10; ++frame) {
    const std::size_t start = m.size();
    m.insert(m.end(), {0xFF, 0xFB, 0x90, 0x04});
    m.resize(start + 417, 0);
  }
  return m;
}

// Texts and a cover from the bytes: pieces between NUL bytes, the rest as the picture. The
// standard fields come first, then a field of the bytes' own name.
MediaTags TagsFromBytes(const std::uint8_t* data, std::size_t size) {
  MediaTags t;
  std::size_t at = 0;
  auto piece = [&] {
    std::size_t end = at;
    while (end < size && data[end] != 0) ++end;
    std::string text(reinterpret_cast<const char*>(data) + at, end - at);
    at = end < size ? end + 1 : end;
    return text;
  };
  for (const char* name : {"TITLE", "ARTIST", "ALBUM", "ALBUMARTIST", "TRACKNUMBER", "DISCNUMBER",
                           "DATE", "GENRE", "COMMENT"}) {
    std::string value = piece();
    if (!value.empty()) t.fields.emplace_back(name, std::move(value));
  }
  std::string name = piece();
  std::string value = piece();
  if (!name.empty() && !value.empty()) t.fields.emplace_back(std::move(name), std::move(value));
  t.cover.assign(data + at, data + size);
  if (!t.cover.empty()) t.coverMime = t.cover.size() % 2 == 0 ? "image/png" : "image/jpeg";
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MediaTags tags;
  {
    const MemoryFile input(std::vector<unsigned char>(data, data + size));
    tags = ReadMediaTags(input.Path());
    HasAudioStream(input.Path());
  }
  if (tags.Empty()) tags = TagsFromBytes(data, size);
  const struct {
    std::vector<unsigned char> audio;
    TagContainer container;
  } outputs[] = {{SilentWav(), TagContainer::RiffWav}, {SilentMp3(), TagContainer::Id3v2}};
  for (const auto& o : outputs) {
    const MemoryFile output(o.audio);
    const TagWriteResult written = WriteMediaTags(output.Path(), o.container, tags);
    if (written.damaged) __builtin_trap();  // a memory file has room for any tag
    ReadMediaTags(output.Path());
  }
  return 0;
}
