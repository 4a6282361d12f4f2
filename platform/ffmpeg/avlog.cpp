#include "platform/ffmpeg/avlog.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/ffmpeg/avholders.h"
#include "platform/win/diaglog.h"

namespace ffmpeg {

namespace {

// A message may come in pieces; a line goes to the log when its end arrives.
constexpr std::size_t kMaxLine = 4096;

void Callback(void* object, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  thread_local int printPrefix = 1;
  thread_local std::string pending;
  char piece[1024];
  av_log_format_line2(object, level, format, args, piece, sizeof piece, &printPrefix);
  pending += piece;
  const bool ended = !pending.empty() && pending.back() == '\n';
  if (!ended && pending.size() < kMaxLine) return;
  while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r')) {
    pending.pop_back();
  }
  if (!pending.empty()) wavro::diag::Error(pending);
  pending.clear();
}

}  // namespace

void RouteLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    // FFmpeg does not even format what lies below the level.
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(&Callback);
  });
}

void LogError(const std::string& what, int error) {
  wavro::diag::Error(what + ": " + ErrorText(error));
}

}  // namespace ffmpeg
