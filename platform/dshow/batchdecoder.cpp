/*
 * Decodes FLAC and ALAC packets in batches on several decoders, each with its own thread, and
 * hands the frames to the sink in packet order on the calling thread. Add gathers packets and
 * Submit gives each full batch to the next worker in turn, after delivering that worker's previous
 * batch. Finish submits the remainder and drains the workers. While busy is set, a worker's
 * packets and frames belong to its thread; otherwise they belong to the caller. The gathering
 * list, m_next and pending have no lock, so calls on one object must not overlap.
 */
#include "platform/dshow/batchdecoder.h"

#include <algorithm>

namespace dshow {
namespace {

// Four FLAC frames of 4096 samples: a few hundred microseconds of decoding, against some tens
// for the hand-over. Larger batches were no faster and each decoder holds a batch's frames.
constexpr std::size_t kPacketsPerBatch = 4;
// Four decoders outrun the demuxing and the conversion after them; more would only hold memory.
constexpr int kMaxDecoders = 4;

// Codecs whose every packet decodes without the packets before it.
bool PacketsStandAlone(AVCodecID id) {
  return id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_ALAC;
}

}  // namespace

bool CBatchDecoder::Suits(const AVCodecParameters& parameters) {
  return PacketsStandAlone(parameters.codec_id);
}

std::unique_ptr<CBatchDecoder> CBatchDecoder::Create(const AVCodecParameters& parameters,
                                                     AVRational timeBase, int threads) {
  if (threads < 2 || !PacketsStandAlone(parameters.codec_id)) {
    return nullptr;
  }
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  if (codec == nullptr) {
    return nullptr;
  }
  std::unique_ptr<CBatchDecoder> batches(new CBatchDecoder);
  // Eight threads asked for give four decoders, three give three.
  for (int i = 0; i < std::min(threads, kMaxDecoders); ++i) {
    auto w = std::make_unique<Worker>();
    w->codec.reset(avcodec_alloc_context3(codec));
    if (!w->codec || avcodec_parameters_to_context(w->codec.get(), &parameters) < 0) {
      return nullptr;
    }
    w->codec->pkt_timebase = timeBase;
    w->codec->thread_count = 1;
    if (avcodec_open2(w->codec.get(), codec, nullptr) < 0) {
      return nullptr;
    }
    batches->m_workers.push_back(std::move(w));
  }
  // Threads start only once every decoder is open, so the failure returns above leave none
  // running.
  for (auto& w : batches->m_workers) {
    Worker* worker = w.get();
    w->thread = std::thread([worker] { Run(*worker); });
  }
  return batches;
}

CBatchDecoder::~CBatchDecoder() {
  for (auto& w : m_workers) {
    {
      // Set under the lock, so a worker about to wait cannot miss the wake-up. One in the middle
      // of a batch finishes it before it sees quit.
      std::lock_guard<std::mutex> guard(w->lock);
      w->quit = true;
    }
    w->changed.notify_all();
    if (w->thread.joinable()) {
      w->thread.join();
    }
  }
}

void CBatchDecoder::Run(Worker& w) {
  std::unique_lock<std::mutex> lock(w.lock);
  for (;;) {
    w.changed.wait(lock, [&w] { return w.busy || w.quit; });
    if (w.quit) {
      return;
    }
    lock.unlock();
    // The batch is this thread's until busy is cleared.
    AVCodecContext* codec = w.codec.get();
    auto receive = [&w, codec] {
      for (;;) {
        ffmpeg::FramePtr frame(av_frame_alloc());
        if (!frame) {
          return;
        }
        const int rc = avcodec_receive_frame(codec, frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
          return;
        }
        if (rc >= 0) {
          w.frames.push_back(std::move(frame));
        }
        // Other errors: a damaged frame, skipped as one decoder skips it.
      }
    };
    for (ffmpeg::PacketPtr& packet : w.packets) {
      const int sent = avcodec_send_packet(codec, packet.get());
      if (sent >= 0 || sent == AVERROR(EAGAIN)) {
        receive();
      }
    }
    // A null packet makes the decoder give up the frames it still holds, so they stay with this
    // batch. After that it accepts no packets until it is flushed, which readies it for the next
    // batch.
    avcodec_send_packet(codec, nullptr);
    receive();
    avcodec_flush_buffers(codec);
    w.packets.clear();
    lock.lock();
    w.busy = false;
    w.changed.notify_all();
  }
}

bool CBatchDecoder::Collect(Worker& w, const FrameSink& sink) {
  {
    std::unique_lock<std::mutex> lock(w.lock);
    w.changed.wait(lock, [&w] { return !w.busy; });
  }
  // Tells a finished batch from a worker that was never used or was already collected; both of
  // those are idle too.
  if (!w.pending) {
    return true;
  }
  w.pending = false;
  bool go = true;
  // Read without the lock: an idle worker does not touch its frames until Submit sets busy again.
  // If the sink returns false, the rest of the batch is dropped.
  for (const ffmpeg::FramePtr& frame : w.frames) {
    if (!sink(frame.get())) {
      go = false;
      break;
    }
  }
  w.frames.clear();
  return go;
}

bool CBatchDecoder::Submit(const FrameSink& sink) {
  if (m_gathering.empty()) {
    return true;
  }
  // Taking workers in turn keeps the order. With four workers the fifth batch goes to the first
  // worker again, so the frames of batch one are delivered here before it is handed over.
  Worker& w = *m_workers[m_next];
  if (!Collect(w, sink)) {
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(w.lock);
    w.packets = std::move(m_gathering);
    w.pending = true;
    w.busy = true;
  }
  w.changed.notify_all();
  // A moved-from vector has no promised content, so it is emptied explicitly before gathering
  // resumes.
  m_gathering.clear();
  m_next = (m_next + 1) % m_workers.size();
  return true;
}

bool CBatchDecoder::Add(AVPacket* packet, const FrameSink& sink) {
  ffmpeg::PacketPtr taken(av_packet_alloc());
  if (!taken) {
    av_packet_unref(packet);
    return true;  // lost as a damaged packet would be
  }
  // Leaves the caller's packet blank and ready for reuse; its data now belongs to the batch.
  av_packet_move_ref(taken.get(), packet);
  m_gathering.push_back(std::move(taken));
  return m_gathering.size() < kPacketsPerBatch || Submit(sink);
}

bool CBatchDecoder::Finish(const FrameSink& sink) {
  if (!Submit(sink)) {
    return false;
  }
  for (std::size_t i = 0; i < m_workers.size(); ++i) {
    // Starts at m_next, the worker with the oldest batch. After six batches on four workers m_next
    // is 2, and the order 2, 3, 0, 1 delivers batches three to six.
    if (!Collect(*m_workers[(m_next + i) % m_workers.size()], sink)) {
      return false;
    }
  }
  return true;
}

void CBatchDecoder::Reset() {
  const FrameSink drop = [](const AVFrame*) { return false; };
  for (auto& w : m_workers) {
    // Called for its wait, since the worker may still be decoding; the sink refuses the first
    // frame and the rest are discarded. The decoders need no flush here because Run flushes after
    // each batch.
    Collect(*w, drop);
    w->frames.clear();
  }
  m_gathering.clear();
  m_next = 0;
}

}  // namespace dshow
