/*
 * Turns an FFmpeg error number into readable text, falling back to the bare number when none comes
 * back.
 */
#include "platform/ffmpeg/avholders.h"

extern "C" {
#include <libavutil/error.h>
}

namespace ffmpeg {

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(error, text, sizeof text) < 0 && text[0] == '\0') {
    return "error " + std::to_string(error);
  }
  return text;
}

}  // namespace ffmpeg
