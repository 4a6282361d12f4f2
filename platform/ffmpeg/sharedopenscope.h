#pragma once
// One open and one probe for one input: what FFmpeg found in a file is handed from one reader of
// it to the next. Without FFmpeg's headers, for the layers above that only mark where an input's
// handling begins and ends.

namespace ffmpeg {

// While one lives on a thread, the opens of one input on that thread share one demuxer and one
// probe (nested scopes are one). Each front end's conversion of one input lives in one.
class SharedOpenScope {
 public:
  SharedOpenScope();
  ~SharedOpenScope();
  SharedOpenScope(const SharedOpenScope&) = delete;
  SharedOpenScope& operator=(const SharedOpenScope&) = delete;
};

}  // namespace ffmpeg
