/*
 * Checks the path from FFmpeg's logger to the diagnostic sink: pieces of one message arrive as a
 * single line without its newline, and messages milder than an error are dropped. The sink holds a
 * reference to a local vector, so it is replaced before the test ends.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "platform/ffmpeg/avlog.h"
#include "platform/win/diaglog.h"

namespace {

TEST(FfmpegLog, ErrorsReachTheLogWholeAndLesserMessagesDoNot) {
  std::vector<std::string> got;
  wavro::diag::SetSink([&got](const std::string& line) { got.push_back(line); });
  ffmpeg::RouteLog();
  av_log(nullptr, AV_LOG_ERROR, "a message in ");
  av_log(nullptr, AV_LOG_ERROR, "two pieces\n");
  av_log(nullptr, AV_LOG_WARNING, "only a warning\n");
  av_log(nullptr, AV_LOG_INFO, "chatter\n");
  av_log(nullptr, AV_LOG_FATAL, "fatal\n");
  ffmpeg::LogError("cannot create /x/y.wma", AVERROR(EACCES));
  wavro::diag::SetSink({});
  EXPECT_EQ(got, (std::vector<std::string>{"a message in two pieces", "fatal",
                                           "cannot create /x/y.wma: Permission denied"}));
}

}  // namespace
