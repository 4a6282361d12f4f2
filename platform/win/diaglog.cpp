#include "platform/win/diaglog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
  const int fd = ::open(value, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "wavro: cannot open the log file %s\n", value);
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
