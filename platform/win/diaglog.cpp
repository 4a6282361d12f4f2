#include "platform/win/diaglog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>

namespace wavro::diag {

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

Sink& CurrentSink() {
  static Sink sink;
  return sink;
}

// One write per line, so lines from several threads or processes sharing the file stay whole.
void WriteLine(int fd, const std::string& line) {
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string text = std::string(stamp) + " wavro: error: " + line + "\n";
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n <= 0) return;  // a log must never stop the program
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void SetSink(Sink sink) {
  std::lock_guard<std::mutex> guard(Lock());
  CurrentSink() = std::move(sink);
}

void Error(const std::string& line) {
  std::lock_guard<std::mutex> guard(Lock());
  if (CurrentSink()) CurrentSink()(line);
}

bool LogToEnvironment(const char* variable) {
  const char* value = variable != nullptr ? std::getenv(variable) : nullptr;
  if (value == nullptr || *value == '\0' || std::string_view(value) == "0") return false;
  if (std::string_view(value) == "1") {
    SetSink([](const std::string& line) { WriteLine(STDERR_FILENO, line); });
    return true;
  }
  // A link there is not followed (it could point at any file of the user), and opening does not
  // wait: a pipe with no reader would keep the program from ever starting. Only a regular file
  // takes the lines.
  const int fd =
      ::open(value, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = fd < 0 ? errno : EINVAL;
    if (fd >= 0) ::close(fd);
    std::fprintf(stderr, "wavro: cannot open the log file %s: %s\n", value,
                 error == ELOOP                      ? "it is a symbolic link"
                 : error == EINVAL || error == ENXIO ? "it is not a regular file"
                                                     : std::strerror(error));
    return false;
  }
  // The descriptor stays open for the program's life; the sink owns it.
  auto file = std::shared_ptr<int>(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  SetSink([file](const std::string& line) { WriteLine(*file, line); });
  return true;
}

}  // namespace wavro::diag
