#include "platform/ffencode/audioencoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ffencode/tpdfdither.h"
#include "platform/ffmpeg/avholders.h"
#include "platform/ffmpeg/avlog.h"
#include "platform/ffmpeg/resampler.h"
#include "platform/win/diaglog.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace ffencode {
namespace {

const CodecInfo kCodecs[] = {
    {Codec::Flac, "flac", ".flac", "FLAC", true},
    {Codec::Opus, "opus", ".opus", "Opus", false},
    {Codec::Aac, "aac", ".m4a", "AAC", false},
    {Codec::Vorbis, "vorbis", ".ogg", "Ogg Vorbis", false},
    {Codec::Alac, "alac", ".m4a", "ALAC", true},
};

const char* MuxerOf(Codec codec) {
  switch (codec) {
    case Codec::Flac:
      return "flac";
    case Codec::Opus:
      return "opus";
    case Codec::Vorbis:
      return "ogg";
    case Codec::Aac:
    case Codec::Alac:
      return "ipod";  // .m4a
  }
  return nullptr;
}

const AVCodec* FindEncoder(Codec codec) {
  switch (codec) {
    case Codec::Flac:
      return avcodec_find_encoder_by_name("flac");
    case Codec::Opus:
      return avcodec_find_encoder_by_name("libopus");
    case Codec::Aac:
      if (const AVCodec* fdk = avcodec_find_encoder_by_name("libfdk_aac")) return fdk;
      return avcodec_find_encoder_by_name("aac");
    case Codec::Vorbis:
      return avcodec_find_encoder_by_name("libvorbis");
    case Codec::Alac:
      return avcodec_find_encoder_by_name("alac");
  }
  return nullptr;
}

// The channel orders of Vorbis (which Opus shares) for one to eight channels.
const std::uint64_t kVorbisLayouts[] = {
    AV_CH_LAYOUT_MONO,    AV_CH_LAYOUT_STEREO,       AV_CH_LAYOUT_SURROUND,
    AV_CH_LAYOUT_QUAD,    AV_CH_LAYOUT_5POINT0_BACK, AV_CH_LAYOUT_5POINT1_BACK,
    AV_CH_LAYOUT_6POINT1, AV_CH_LAYOUT_7POINT1,
};

ffmpeg::ChannelLayout LayoutOf(int channels, std::uint64_t mask) {
  ffmpeg::ChannelLayout layout;
  if (mask != 0 && __builtin_popcountll(mask) == channels) {
    av_channel_layout_from_mask(layout.get(), mask);
  } else {
    layout = ffmpeg::ChannelLayout(channels);
  }
  return layout;
}

std::uint64_t MaskOf(const ffmpeg::ChannelLayout& layout) {
  return layout.get()->order == AV_CHANNEL_ORDER_NATIVE ? layout.get()->u.mask : 0;
}

// Side and back pairs name the same two speakers of a 5.1 set, depending on who made the file.
AVChannel SideAsBack(AVChannel c) {
  if (c == AV_CHAN_SIDE_LEFT) return AV_CHAN_BACK_LEFT;
  if (c == AV_CHAN_SIDE_RIGHT) return AV_CHAN_BACK_RIGHT;
  return c;
}

// True when b carries a's channels at the same places, counting side and back as one.
bool SamePlaces(const AVChannelLayout& a, const AVChannelLayout& b) {
  if (a.nb_channels != b.nb_channels) return false;
  for (int i = 0; i < a.nb_channels; ++i) {
    const AVChannel ca = av_channel_layout_channel_from_index(&a, static_cast<unsigned>(i));
    const AVChannel cb = av_channel_layout_channel_from_index(&b, static_cast<unsigned>(i));
    if (SideAsBack(ca) != SideAsBack(cb)) return false;
  }
  return true;
}

// The layout the codec writes for a source layout: the source's own when the codec takes it,
// else one the codec names for as many channels.
ffmpeg::ChannelLayout FitLayout(Codec codec, const AVCodec* encoder,
                                const ffmpeg::ChannelLayout& wanted) {
  const int n = wanted.Channels();
  if (codec == Codec::Opus || codec == Codec::Vorbis) {
    return LayoutOf(n, kVorbisLayouts[n - 1]);
  }
  if (encoder->ch_layouts == nullptr) return wanted;
  const AVChannelLayout* same = nullptr;
  for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels != 0; ++l) {
    if (av_channel_layout_compare(l, wanted.get()) == 0) return wanted;
    if (same == nullptr && l->nb_channels == n) same = l;
  }
  return same != nullptr ? ffmpeg::ChannelLayout(*same) : ffmpeg::ChannelLayout();
}

int FitRate(Codec codec, const AVCodec* encoder, int rate) {
  if (codec == Codec::Opus) return kOpusRate;
  if (encoder->supported_samplerates == nullptr) return rate;
  int below = 0;
  int lowest = 0;
  for (const int* r = encoder->supported_samplerates; *r != 0; ++r) {
    if (*r == rate) return rate;
    if (*r < rate) below = std::max(below, *r);
    lowest = lowest == 0 ? *r : std::min(lowest, *r);
  }
  return below != 0 ? below : lowest;
}

bool Offers(const AVCodec* encoder, AVSampleFormat fmt) {
  if (encoder->sample_fmts == nullptr) return false;
  for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == fmt) return true;
  }
  return false;
}

AVSampleFormat SourceFormatOf(const PcmLayout& s) {
  if (s.isFloat) return s.bits == 64 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT;
  return s.bits == 8 ? AV_SAMPLE_FMT_U8 : s.bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
}

bool ValidSource(const PcmLayout& s) {
  const bool bitsOk =
      s.isFloat ? (s.bits == 32 || s.bits == 64) : (s.bits == 8 || s.bits == 16 || s.bits == 32);
  return bitsOk && s.validBits >= 0 && s.validBits <= s.bits && s.channels >= 1 &&
         s.channels <= 64 && s.rate > 0;
}

struct EncodePlan {
  OutputLayout out;
  ffmpeg::ChannelLayout layout;
  const AVCodec* encoder = nullptr;
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
};

bool MakePlan(const PcmLayout& s, const EncodeOptions& o, EncodePlan* plan, std::string* reason,
              OpenError* error) {
  auto fail = [&](OpenError e, const std::string& why) {
    *error = e;
    if (reason != nullptr) *reason = why;
    return false;
  };
  const CodecInfo& info = InfoOf(o.codec);
  if (!ValidSource(s)) return fail(OpenError::BadSource, "the source's PCM format is not usable");
  if (o.channels < 0 || o.channels > kMaxChannels) {
    return fail(OpenError::BadOptions, "channels must be 1 to 8");
  }
  if (o.rate < 0 || o.rate > 768000) return fail(OpenError::BadOptions, "no such sample rate");
  if (o.codec == Codec::Opus && o.rate != 0 && o.rate != kOpusRate) {
    return fail(OpenError::BadOptions, "Opus is always encoded at 48000 Hz");
  }
  if (o.bits != 0 && !info.lossless) {
    return fail(OpenError::BadOptions,
                std::string("the bit depth is not set for ") + info.title + ", only for lossless");
  }
  if (o.bits != 0 && o.bits != 16 && o.bits != 24) {
    return fail(OpenError::BadOptions, std::string(info.title) + " holds 16 or 24 bits");
  }
  if (o.codec == Codec::Flac && (o.flacLevel < kMinFlacLevel || o.flacLevel > kMaxFlacLevel)) {
    return fail(OpenError::BadOptions, "the FLAC level must be 0 to 12");
  }
  if (o.codec == Codec::Opus && (o.opusKbps < 6 || o.opusKbps > 512)) {
    return fail(OpenError::BadOptions, "the Opus bit rate must be 6 to 512 kbit/s");
  }
  if (o.codec == Codec::Aac && (o.aacKbps < 8 || o.aacKbps > 512)) {
    return fail(OpenError::BadOptions, "the AAC bit rate must be 8 to 512 kbit/s");
  }
  if (o.codec == Codec::Vorbis && (o.vorbisQuality < -1.0 || o.vorbisQuality > 10.0)) {
    return fail(OpenError::BadOptions, "the Vorbis quality must be -1 to 10");
  }

  plan->encoder = FindEncoder(o.codec);
  if (plan->encoder == nullptr) {
    return fail(OpenError::NoEncoder, std::string("FFmpeg has no ") + info.title + " encoder");
  }

  const int channels = o.channels != 0 ? o.channels : s.channels;
  if (channels > kMaxChannels) {
    return fail(OpenError::Unsupported, std::string(info.title) + " holds at most 8 channels (" +
                                            std::to_string(s.channels) + " in the source)");
  }
  // The source's own positions while the count stays, the usual ones of the new count otherwise.
  const ffmpeg::ChannelLayout wanted =
      channels == s.channels ? LayoutOf(channels, s.channelMask) : ffmpeg::ChannelLayout(channels);
  plan->layout = FitLayout(o.codec, plan->encoder, wanted);
  if (plan->layout.Channels() != channels) {
    return fail(OpenError::Unsupported,
                std::string(info.title) + " cannot hold " + std::to_string(channels) + " channels");
  }
  plan->out.channels = channels;
  plan->out.channelMask = MaskOf(plan->layout);
  plan->out.rate = FitRate(o.codec, plan->encoder, o.rate != 0 ? o.rate : s.rate);

  if (info.lossless) {
    // Floating point and 32-bit integers keep what 24 bits hold; 8 bits widen to 16.
    const int depth = o.bits != 0 ? o.bits : (!s.isFloat && s.Depth() <= 16 ? 16 : 24);
    plan->out.bits = depth;
    const bool planar = o.codec == Codec::Alac;
    plan->format = depth == 16 ? (planar ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16)
                               : (planar ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S32);
  } else {
    plan->out.bits = 0;
    plan->format = Offers(plan->encoder, AV_SAMPLE_FMT_FLTP)  ? AV_SAMPLE_FMT_FLTP
                   : Offers(plan->encoder, AV_SAMPLE_FMT_FLT) ? AV_SAMPLE_FMT_FLT
                                                              : AV_SAMPLE_FMT_NONE;
  }
  if (!Offers(plan->encoder, plan->format)) {
    return fail(OpenError::Unsupported, std::string("the ") + plan->encoder->name +
                                            " encoder takes none of our sample formats");
  }
  *error = OpenError::None;
  return true;
}

}  // namespace

const CodecInfo& InfoOf(Codec codec) {
  for (const CodecInfo& info : kCodecs) {
    if (info.codec == codec) return info;
  }
  return kCodecs[0];
}

std::optional<Codec> CodecFromName(std::string_view name) {
  for (const CodecInfo& info : kCodecs) {
    if (name == info.name) return info.codec;
  }
  return std::nullopt;
}

std::string EncoderNameOf(Codec codec) {
  const AVCodec* encoder = FindEncoder(codec);
  return encoder != nullptr ? encoder->name : "";
}

struct AudioEncoder::Impl {
  EncodeOptions options;
  PcmLayout source;
  EncodePlan plan;
  std::string reason;

  ffmpeg::OutputFormatPtr mux;
  ffmpeg::CodecContextPtr codec;
  AVStream* stream = nullptr;
  ffmpeg::SwrPtr swr;
  ffmpeg::AudioFifoPtr fifo;
  ffmpeg::PacketPtr packet;
  bool dither = false;  // the resampler gives doubles that TpdfDither quantises
  TpdfDither quantiser;
  int frameSize = 0;

  // The resampler's output (and the dither's input) for one block, grown as blocks need.
  std::vector<std::uint8_t> converted;
  std::vector<std::uint8_t> quantised;
  std::vector<std::uint8_t> partial;  // the start of a frame that a block split

  std::int64_t framesIn = 0;   // source frames taken
  std::int64_t framesOut = 0;  // output frames handed to the encoder
  bool open = false;

  // The encoder and the muxer run on a thread of their own, fed whole frames through a short
  // queue: the conversion and the queue's copies on the caller's thread, the decoding on the
  // graph's, and the encoding and writing here all run at once. Frames travel in batches of
  // some thousand samples, so that encoders of small frames (Vorbis takes 64 samples) do not
  // pay a hand-over for each. The queue's bound keeps the memory the same for any length.
  using Batch = std::vector<ffmpeg::FramePtr>;
  static constexpr std::size_t kQueuedBatches = 4;
  static constexpr int kBatchSamples = 8192;
  std::thread worker;
  std::mutex queueLock;
  std::condition_variable queueChanged;
  std::deque<Batch> queue;  // an empty batch ends the stream and empties the encoder
  Batch pending;            // being filled by the caller's thread
  int pendingSamples = 0;
  std::vector<ffmpeg::FramePtr> spare;  // frames the encoder is done with, for reuse
  bool workerFailed = false;
  std::string workerReason;  // set by the worker before workerFailed

  void Work();
  // Adds the frame to the batch being filled and hands the batch over when it is full; the
  // worker's end takes the rest.
  bool Push(ffmpeg::FramePtr f);
  // Ends the stream and waits for the worker; false when it failed (the reason is taken over).
  bool JoinWorker();

  bool Fail(const std::string& what, int rc = 0) {
    reason = rc != 0 ? what + ": " + ffmpeg::ErrorText(rc) : what;
    return false;
  }

  bool Setup(const std::string& path);
  bool Take(const std::uint8_t* data, int frames);
  bool Store(const std::uint8_t* const* planes, int frames);
  bool SendFrames(bool all, std::int64_t limit);
  // On the worker: 0, or FFmpeg's error with what failed in *what.
  int Encode(AVFrame* f, const char** what);
  bool Finish();
  void Reset() {
    JoinWorker();
    swr.reset();
    fifo.reset();
    spare.clear();
    packet.reset();
    codec.reset();
    stream = nullptr;
    mux.reset();
    partial.clear();
    framesIn = framesOut = 0;
    open = false;
  }
};

bool AudioEncoder::Impl::Setup(const std::string& path) {
  const Codec c = options.codec;
  const AVCodec* encoder = plan.encoder;

  AVFormatContext* rawMux = nullptr;
  int rc = avformat_alloc_output_context2(&rawMux, nullptr, MuxerOf(c), path.c_str());
  if (rc < 0 || rawMux == nullptr) return Fail("no muxer for " + path, rc);
  mux.reset(rawMux);

  codec.reset(avcodec_alloc_context3(encoder));
  packet.reset(av_packet_alloc());
  if (!codec || !packet) return Fail("out of memory");
  AVCodecContext* ctx = codec.get();
  ctx->sample_fmt = plan.format;
  ctx->sample_rate = plan.out.rate;
  ctx->time_base = AVRational{1, plan.out.rate};
  if ((rc = av_channel_layout_copy(&ctx->ch_layout, plan.layout.get())) < 0) {
    return Fail("cannot set the channel layout", rc);
  }
  if (plan.out.bits == 24) ctx->bits_per_raw_sample = 24;
  switch (c) {
    case Codec::Flac:
      ctx->compression_level = options.flacLevel;
      break;
    case Codec::Opus:
      ctx->bit_rate = std::int64_t{options.opusKbps} * 1000;
      av_opt_set(ctx->priv_data, "vbr", options.opusVbr ? "on" : "off", 0);
      break;
    case Codec::Aac:
      ctx->bit_rate = std::int64_t{options.aacKbps} * 1000;
      break;
    case Codec::Vorbis:
      ctx->flags |= AV_CODEC_FLAG_QSCALE;
      ctx->global_quality = static_cast<int>(options.vorbisQuality * FF_QP2LAMBDA + 0.5);
      break;
    case Codec::Alac:
      break;
  }
  if (mux->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((rc = avcodec_open2(ctx, encoder, nullptr)) < 0) {
    return Fail(std::string("cannot open the ") + encoder->name + " encoder", rc);
  }
  const bool variable = (encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  frameSize = ctx->frame_size > 0 && !variable ? ctx->frame_size : 4096;

  stream = avformat_new_stream(mux.get(), nullptr);
  if (stream == nullptr) return Fail("out of memory");
  stream->time_base = ctx->time_base;
  if ((rc = avcodec_parameters_from_context(stream->codecpar, ctx)) < 0) {
    return Fail("cannot describe the stream", rc);
  }
  if (!(mux->oformat->flags & AVFMT_NOFILE) &&
      (rc = avio_open(&mux->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    return Fail("cannot create " + path, rc);
  }
  // An MP4 edit list counts in the movie's time scale, by default milliseconds: at the sample
  // rate it gives players the exact length without the encoder's priming and padding.
  AVDictionary* muxOptions = nullptr;
  if (c == Codec::Aac || c == Codec::Alac) {
    av_dict_set_int(&muxOptions, "movie_timescale", plan.out.rate, 0);
  }
  rc = avformat_write_header(mux.get(), &muxOptions);
  av_dict_free(&muxOptions);
  if (rc < 0) return Fail("cannot write the header of " + path, rc);

  // The conversion: none when the encoder takes the blocks as they are; exact (widening, a
  // change of packing) when depth, rate and channels survive; through doubles and the dither
  // whenever integer samples are made from anything finer or from resampled or mixed audio.
  const ffmpeg::ChannelLayout inLayout = LayoutOf(source.channels, source.channelMask);
  const bool sameChannels = SamePlaces(*inLayout.get(), *plan.layout.get());
  const bool sameRate = source.rate == plan.out.rate;
  const AVSampleFormat inFormat = SourceFormatOf(source);
  const bool integerOut = plan.out.bits != 0;
  dither = integerOut &&
           (source.isFloat || source.Depth() > plan.out.bits || !sameRate || !sameChannels);
  const bool direct = !dither && sameRate && sameChannels && inFormat == plan.format &&
                      (inFormat != AV_SAMPLE_FMT_S32 || source.Depth() == plan.out.bits);
  if (!direct) {
    // Same places: the source's layout is given as the output's, so nothing is mixed.
    const AVChannelLayout& swrIn = sameChannels ? *plan.layout.get() : *inLayout.get();
    const AVSampleFormat swrOut = dither ? AV_SAMPLE_FMT_DBL : plan.format;
    if (!sameChannels && plan.out.channels <= 2) {
      // A mix down to stereo or mono also for layouts the library has no mix of its own for.
      swr = ffmpeg::MakeResampler(swrIn, inFormat, source.rate, *plan.layout.get(), swrOut,
                                  plan.out.rate);
      if (!swr) return Fail("cannot set up the sample conversion");
    } else {
      SwrContext* raw = nullptr;
      rc = swr_alloc_set_opts2(&raw, plan.layout.get(), swrOut, plan.out.rate,
                               const_cast<AVChannelLayout*>(&swrIn), inFormat, source.rate, 0,
                               nullptr);
      swr.reset(raw);
      if (rc < 0 || !swr || (rc = swr_init(swr.get())) < 0) {
        return Fail("cannot set up the sample conversion", rc);
      }
    }
  }
  fifo.reset(av_audio_fifo_alloc(plan.format, plan.out.channels, frameSize * 2));
  if (!fifo) return Fail("out of memory");

  workerFailed = false;
  queue.clear();
  pending.clear();
  pendingSamples = 0;
  worker = std::thread([this] { Work(); });
  return true;
}

bool AudioEncoder::Impl::Store(const std::uint8_t* const* planes, int frames) {
  if (frames <= 0) return true;
  // The queue only reads the planes.
  auto** writable = const_cast<std::uint8_t**>(planes);
  const int rc = av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(writable), frames);
  if (rc < frames) return Fail("out of memory", rc < 0 ? rc : 0);
  return true;
}

// Converts frames of the source (null at the end: what the resampler still holds) into the
// queue in the encoder's format.
bool AudioEncoder::Impl::Take(const std::uint8_t* data, int frames) {
  if (!swr) {
    const std::uint8_t* planes[] = {data};
    return Store(planes, frames);
  }
  const int room = swr_get_out_samples(swr.get(), frames);
  if (room < 0) return Fail("the sample conversion failed", room);
  if (room == 0) return true;
  const int channels = plan.out.channels;
  const AVSampleFormat convFormat = dither ? AV_SAMPLE_FMT_DBL : plan.format;
  const int convBytes = av_samples_get_buffer_size(nullptr, channels, room, convFormat, 1);
  if (convBytes < 0) return Fail("the sample conversion failed", convBytes);
  if (converted.size() < static_cast<std::size_t>(convBytes)) converted.resize(convBytes);
  std::uint8_t* outPlanes[AV_NUM_DATA_POINTERS] = {};
  av_samples_fill_arrays(outPlanes, nullptr, converted.data(), channels, room, convFormat, 1);
  const std::uint8_t* inPlanes[] = {data};
  const int got = swr_convert(swr.get(), outPlanes, room, data != nullptr ? inPlanes : nullptr,
                              data != nullptr ? frames : 0);
  if (got < 0) return Fail("the sample conversion failed", got);
  if (!dither) return Store(outPlanes, got);

  // Interleaved doubles to the encoder's integers, packed or one plane per channel.
  const auto* in = reinterpret_cast<const double*>(converted.data());
  const std::size_t count = static_cast<std::size_t>(got) * static_cast<std::size_t>(channels);
  const bool wide = plan.out.bits == 24;
  const std::size_t sampleBytes = wide ? 4 : 2;
  if (quantised.size() < count * sampleBytes * 2) quantised.resize(count * sampleBytes * 2);
  std::uint8_t* packed = quantised.data();
  if (wide) {
    quantiser.ToInt32(in, count, 24, 8, reinterpret_cast<std::int32_t*>(packed));
  } else {
    quantiser.ToInt16(in, count, reinterpret_cast<std::int16_t*>(packed));
  }
  if (!av_sample_fmt_is_planar(plan.format)) {
    const std::uint8_t* planes[] = {packed};
    return Store(planes, got);
  }
  std::uint8_t* split = quantised.data() + count * sampleBytes;
  std::uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
  for (int ch = 0; ch < channels; ++ch) {
    planes[ch] = split + static_cast<std::size_t>(ch) * got * sampleBytes;
    for (int i = 0; i < got; ++i) {
      std::memcpy(planes[ch] + i * sampleBytes,
                  packed + (static_cast<std::size_t>(i) * channels + ch) * sampleBytes,
                  sampleBytes);
    }
  }
  return Store(planes, got);
}

int AudioEncoder::Impl::Encode(AVFrame* f, const char** what) {
  int rc = avcodec_send_frame(codec.get(), f);
  *what = "encoding failed";
  if (rc < 0) return rc;
  for (;;) {
    rc = avcodec_receive_packet(codec.get(), packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
    if (rc < 0) return rc;
    av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    rc = av_write_frame(mux.get(), packet.get());
    av_packet_unref(packet.get());
    *what = "writing failed";
    if (rc < 0) return rc;
  }
}

void AudioEncoder::Impl::Work() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock<std::mutex> hold(queueLock);
      queueChanged.wait(hold, [this] { return !queue.empty(); });
      batch = std::move(queue.front());
      queue.pop_front();
    }
    queueChanged.notify_all();
    const bool end = batch.empty();
    const char* what = nullptr;
    int rc = 0;
    if (end) {
      rc = Encode(nullptr, &what);
    } else {
      for (const ffmpeg::FramePtr& f : batch) {
        if ((rc = Encode(f.get(), &what)) < 0) break;
      }
    }
    std::lock_guard<std::mutex> hold(queueLock);
    if (rc < 0) {
      workerReason = std::string(what) + ": " + ffmpeg::ErrorText(rc);
      workerFailed = true;
      queueChanged.notify_all();
      return;
    }
    if (end) return;
    for (ffmpeg::FramePtr& f : batch) spare.push_back(std::move(f));
  }
}

bool AudioEncoder::Impl::Push(ffmpeg::FramePtr f) {
  pendingSamples += f->nb_samples;
  pending.push_back(std::move(f));
  if (pendingSamples < kBatchSamples) return true;
  {
    std::unique_lock<std::mutex> hold(queueLock);
    queueChanged.wait(hold, [this] { return queue.size() < kQueuedBatches || workerFailed; });
    if (workerFailed) {
      reason = workerReason;
      return false;
    }
    queue.push_back(std::move(pending));
  }
  queueChanged.notify_all();
  pending.clear();
  pendingSamples = 0;
  return true;
}

bool AudioEncoder::Impl::JoinWorker() {
  if (!worker.joinable()) return true;
  {
    std::lock_guard<std::mutex> hold(queueLock);
    if (!pending.empty()) queue.push_back(std::move(pending));
    queue.emplace_back();  // the end, past the bound: the worker always takes it
  }
  queueChanged.notify_all();
  worker.join();
  queue.clear();
  pending.clear();
  pendingSamples = 0;
  if (workerFailed) reason = workerReason;
  return !workerFailed;
}

// Hands the queue to the encoder in frames of its size; with `all` also the shorter rest, and
// never past `limit` output frames in all.
bool AudioEncoder::Impl::SendFrames(bool all, std::int64_t limit) {
  for (;;) {
    int n = std::min(av_audio_fifo_size(fifo.get()), frameSize);
    if (limit >= 0) n = static_cast<int>(std::min<std::int64_t>(n, limit - framesOut));
    if (n <= 0 || (n < frameSize && !all)) return true;
    ffmpeg::FramePtr f;
    {
      std::lock_guard<std::mutex> hold(queueLock);
      if (!spare.empty()) {
        f = std::move(spare.back());
        spare.pop_back();
      }
    }
    int rc = 0;
    if (f) {
      f->nb_samples = frameSize;             // a copy is made at the whole size
      rc = av_frame_make_writable(f.get());  // the encoder may still hold its buffer
    } else {
      f.reset(av_frame_alloc());
      if (!f) return Fail("out of memory");
      f->nb_samples = frameSize;
      f->format = plan.format;
      f->sample_rate = plan.out.rate;
      if ((rc = av_channel_layout_copy(&f->ch_layout, plan.layout.get())) >= 0)
        rc = av_frame_get_buffer(f.get(), 0);
    }
    if (rc < 0) return Fail("out of memory", rc);
    f->nb_samples = n;
    rc = av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(f->data), n);
    if (rc < n) return Fail("the sample queue failed", rc < 0 ? rc : 0);
    f->pts = framesOut;
    framesOut += n;
    if (!Push(std::move(f))) return false;
  }
}

bool AudioEncoder::Impl::Finish() {
  // The resampler's tail, then exactly as many frames as the source's length gives at the
  // output's rate, so that a decoder that removes the encoder's priming gets the source's length.
  if (swr && !Take(nullptr, 0)) return false;
  const std::int64_t expected =
      av_rescale_rnd(framesIn, plan.out.rate, source.rate, AV_ROUND_NEAR_INF);
  const std::int64_t have = framesOut + av_audio_fifo_size(fifo.get());
  if (have < expected) {
    const int missing = static_cast<int>(expected - have);
    std::vector<std::uint8_t> silence(static_cast<std::size_t>(
        av_samples_get_buffer_size(nullptr, plan.out.channels, missing, plan.format, 1)));
    std::uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
    av_samples_fill_arrays(planes, nullptr, silence.data(), plan.out.channels, missing, plan.format,
                           1);
    av_samples_set_silence(planes, 0, missing, plan.out.channels, plan.format);
    if (!Store(planes, missing)) return false;
  }
  if (!SendFrames(true, expected)) return false;
  if (!JoinWorker()) return false;  // the worker empties the encoder at the end of its queue
  const int rc = av_write_trailer(mux.get());
  if (rc < 0) return Fail("cannot finish the file", rc);
  if (mux->pb != nullptr && mux->pb->error < 0) return Fail("writing failed", mux->pb->error);
  return true;
}

AudioEncoder::AudioEncoder() : impl_(std::make_unique<Impl>()) {}

AudioEncoder::~AudioEncoder() {
  impl_->Reset();
}

OpenError AudioEncoder::Open(const std::string& path, const PcmLayout& source,
                             const EncodeOptions& options) {
  ffmpeg::RouteLog();
  impl_->Reset();
  impl_->reason.clear();
  impl_->options = options;
  impl_->source = source;
  impl_->quantiser = TpdfDither();
  OpenError error = OpenError::None;
  if (!MakePlan(source, options, &impl_->plan, &impl_->reason, &error)) return error;
  if (!impl_->Setup(path)) {
    impl_->Reset();
    return OpenError::CannotCreate;
  }
  impl_->open = true;
  return OpenError::None;
}

bool AudioEncoder::Write(const void* data, int bytes) {
  Impl& d = *impl_;
  if (!d.open) return d.Fail("nothing is open");
  if (bytes <= 0) return true;
  const int align = d.source.BlockAlign();
  const auto* p = static_cast<const std::uint8_t*>(data);
  // A frame that the previous block split is completed first.
  if (!d.partial.empty()) {
    const int need = std::min<int>(align - static_cast<int>(d.partial.size()), bytes);
    d.partial.insert(d.partial.end(), p, p + need);
    p += need;
    bytes -= need;
    if (static_cast<int>(d.partial.size()) < align) return true;
    d.framesIn += 1;
    if (!d.Take(d.partial.data(), 1)) return false;
    d.partial.clear();
  }
  const int frames = bytes / align;
  if (frames > 0) {
    d.framesIn += frames;
    if (!d.Take(p, frames)) return false;
  }
  d.partial.assign(p + static_cast<std::ptrdiff_t>(frames) * align, p + bytes);
  return d.SendFrames(false, -1);
}

bool AudioEncoder::Close() {
  Impl& d = *impl_;
  if (!d.open) return false;
  const bool ok = d.Finish();
  if (!ok) wavro::diag::Error(std::string(InfoOf(d.options.codec).title) + " output: " + d.reason);
  const std::int64_t frames = d.framesOut;
  d.Reset();
  d.framesOut = frames;
  return ok;
}

bool AudioEncoder::IsOpen() const {
  return impl_->open;
}

const OutputLayout& AudioEncoder::Output() const {
  return impl_->plan.out;
}

std::int64_t AudioEncoder::FramesEncoded() const {
  return impl_->framesOut;
}

const std::string& AudioEncoder::Reason() const {
  return impl_->reason;
}

std::optional<OutputLayout> AudioEncoder::Plan(const PcmLayout& source,
                                               const EncodeOptions& options, std::string* reason) {
  ffmpeg::RouteLog();
  EncodePlan plan;
  OpenError error = OpenError::None;
  if (!MakePlan(source, options, &plan, reason, &error)) return std::nullopt;
  return plan.out;
}

}  // namespace ffencode
