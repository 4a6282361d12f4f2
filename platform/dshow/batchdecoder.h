#pragma once
// Decoding on several threads for the codecs whose packets stand alone (FLAC, ALAC): packets go in
// batches to decoders of their own, one thread each, and the frames come out in the packets'
// order, the same frames one decoder gives. A batch of packets is work enough to outweigh the
// hand-over between threads, which a single FLAC frame is not.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ffmpeg/avholders.h"

namespace dshow {

class CBatchDecoder {
 public:
  using FrameSink = std::function<bool(const AVFrame*)>;

  // Whether the stream's codec is one whose packets stand alone.
  static bool Suits(const AVCodecParameters& parameters);
  // Null when the stream's codec is not one whose packets stand alone, when fewer than two
  // threads are allowed, or when a decoder cannot be opened.
  static std::unique_ptr<CBatchDecoder> Create(const AVCodecParameters& parameters,
                                               AVRational timeBase, int threads);
  ~CBatchDecoder();
  CBatchDecoder(const CBatchDecoder&) = delete;
  CBatchDecoder& operator=(const CBatchDecoder&) = delete;

  // Takes the packet's data (the packet is left empty). The frames of batches that are done go
  // to the sink in order; false when the sink refused one (nothing more is handed out then).
  bool Add(AVPacket* packet, const FrameSink& sink);
  // Decodes every packet taken and hands out the rest of the frames; false as for Add.
  bool Finish(const FrameSink& sink);
  // Forgets the packets and frames in flight; the next packet starts afresh.
  void Reset();

 private:
  struct Worker {
    ffmpeg::CodecContextPtr codec;
    std::vector<ffmpeg::PacketPtr> packets;
    std::vector<ffmpeg::FramePtr> frames;
    bool busy = false;     // decoding its batch
    bool pending = false;  // has a batch whose frames are not handed out yet
    bool quit = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
  };

  CBatchDecoder() = default;
  static void Run(Worker& w);
  // Sends the batch being gathered to the next worker, after handing out that worker's last.
  bool Submit(const FrameSink& sink);
  // Waits for the worker's batch and hands out its frames.
  bool Collect(Worker& w, const FrameSink& sink);

  std::vector<std::unique_ptr<Worker>> m_workers;
  std::vector<ffmpeg::PacketPtr> m_gathering;
  std::size_t m_next = 0;  // the worker that gets the next batch: the one with the oldest
};

}  // namespace dshow
