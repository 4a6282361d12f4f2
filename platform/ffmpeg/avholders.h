#pragma once
// Owners of FFmpeg's objects, each freed with its own function, and a channel layout that frees
// what it allocated.

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace ffmpeg {

// A demuxer's context from avformat_open_input.
struct InputFormatFree {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// A muxer's context with the file it opened, if any.
struct OutputFormatFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
// An I/O context of our own reader, with its buffer.
struct IoContextFree {
  void operator()(AVIOContext* c) const {
    av_freep(&c->buffer);
    avio_context_free(&c);
  }
};
struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct AudioFifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct ParserFree {
  void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};

using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatFree>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatFree>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserFree>;

// A channel layout; a custom order's map is allocated, and freed here.
class ChannelLayout {
 public:
  ChannelLayout() = default;
  // The default layout of a channel count (an unspecified order past the known ones).
  explicit ChannelLayout(int channels) { av_channel_layout_default(&layout_, channels); }
  // A copy of an outside layout (empty when out of memory).
  explicit ChannelLayout(const AVChannelLayout& layout) {
    av_channel_layout_copy(&layout_, &layout);
  }
  ChannelLayout(const ChannelLayout& o) { av_channel_layout_copy(&layout_, &o.layout_); }
  ChannelLayout& operator=(const ChannelLayout& o) {
    if (this != &o) av_channel_layout_copy(&layout_, &o.layout_);  // uninitialises first
    return *this;
  }
  ChannelLayout(ChannelLayout&& o) noexcept : layout_(o.layout_) { o.layout_ = AVChannelLayout{}; }
  ChannelLayout& operator=(ChannelLayout&& o) noexcept {
    if (this != &o) {
      Reset();
      layout_ = o.layout_;
      o.layout_ = AVChannelLayout{};
    }
    return *this;
  }
  ~ChannelLayout() { Reset(); }

  void Reset() { av_channel_layout_uninit(&layout_); }

  AVChannelLayout* get() { return &layout_; }
  const AVChannelLayout* get() const { return &layout_; }
  int Channels() const { return layout_.nb_channels; }

 private:
  AVChannelLayout layout_{};
};

// FFmpeg's own text for one of its error numbers (av_strerror).
std::string ErrorText(int error);

}  // namespace ffmpeg
