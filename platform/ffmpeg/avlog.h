#pragma once
// FFmpeg's messages in the program's diagnostic log.

#include <string>

namespace ffmpeg {

// Sends FFmpeg's own messages of error level and worse to the diagnostic log and drops the
// rest, instead of FFmpeg printing them to standard error. Once per process; every platform
// folder calls it before its first FFmpeg call.
void RouteLog();

// "what: FFmpeg's text for the error" in the diagnostic log.
void LogError(const std::string& what, int error);

}  // namespace ffmpeg
