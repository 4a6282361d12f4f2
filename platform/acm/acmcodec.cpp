/*
 * Builds a converter for a pair of wave format records and runs byte streams through it.
 * CreateConversion checks the two records, picks one of four Conversion classes (plain PCM, wide
 * PCM, encoding, decoding) and hands the object out only if its Open succeeded. The caller then
 * passes source bytes to Feed, which appends its output to a vector, while the Size methods only
 * estimate buffer sizes and leave the stream as it is. A Feed marked last drains what the
 * resampler or codec still holds and leaves the object able to start a new stream. The PCM classes
 * restart their resampler in place; the codec classes drop their context and open another at the
 * next Feed.
 */
#include "platform/acm/acmcodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

#include "platform/ffencode/tpdfdither.h"
#include "platform/ffmpeg/avholders.h"
#include "platform/ffmpeg/avlog.h"

namespace wavro::acm {

namespace {

using ffmpeg::ChannelLayout;
using ffmpeg::CodecContextPtr;
using ffmpeg::FramePtr;
using ffmpeg::PacketPtr;
using ffmpeg::ParserPtr;
using ffmpeg::SwrPtr;

// Sizes are worked out in 64 bits and saturate here, so a huge estimate becomes 0xFFFFFFFF and
// does not wrap to a small number that a caller would allocate.
DWORD Clamp32(std::uint64_t v) {
  return static_cast<DWORD>(std::min<std::uint64_t>(v, 0xFFFFFFFFu));
}

// At the end of the input: what the resampler still holds (run(out) asks it with no input), until
// it gives no more, then a fresh stream for the next caller.
template <typename RunEmpty>
bool DrainAndRestart(const RunEmpty& run, SwrContext* swr, std::vector<BYTE>& out) {
  // An empty pass is the only sign that the resampler has run dry. A failed pass returns at once,
  // without the restart.
  while (true) {
    const size_t before = out.size();
    if (!run(out)) return false;
    if (out.size() == before) break;
  }
  // Calling swr_init again on a configured context clears its buffered state and keeps its
  // options, so the next stream begins without samples of this one.
  return swr_init(swr) >= 0;
}

// ---- PCM to PCM ---------------------------------------------------------------------------------
class PcmConversion final : public Conversion {
 public:
  PcmConversion(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) : src_(src), dst_(dst) {}

  // Must succeed before Feed, which uses swr_ without a check. The layouts are FFmpeg's defaults
  // for the two channel counts.
  bool Open() {
    ChannelLayout in(src_.nChannels);
    ChannelLayout out(dst_.nChannels);
    SwrContext* s = nullptr;
    const int r = swr_alloc_set_opts2(
        &s, out.get(), SampleFormat(dst_), static_cast<int>(dst_.nSamplesPerSec), in.get(),
        SampleFormat(src_), static_cast<int>(src_.nSamplesPerSec), 0, nullptr);
    // Ownership is taken before the result is looked at, so the context is released on failure
    // too. Testing r first keeps swr_init from a null context.
    swr_.reset(s);
    return r >= 0 && swr_init(swr_.get()) >= 0;
  }

  DWORD SourceUnit() const override { return src_.nBlockAlign; }

  // The frame count is scaled by the rates, rounded up, and given a margin of 32 frames. For 1000
  // bytes of 16-bit stereo from 44100 to 48000 Hz: 250 frames become 273, plus 32 is 305, times 4
  // is 1220 bytes. Bytes short of a whole frame count for nothing.
  DWORD SizeSource(DWORD srcBytes) const override {
    const std::uint64_t in = srcBytes / src_.nBlockAlign;
    if (in == 0) return 0;
    // The resampler may hand out a few frames it held back from earlier input.
    const std::uint64_t out =
        (in * dst_.nSamplesPerSec + src_.nSamplesPerSec - 1) / src_.nSamplesPerSec + 32;
    return Clamp32(out * dst_.nBlockAlign);
  }

  // Rounds down at each step, and multiplies before dividing to keep precision. With 16-bit stereo
  // from 44100 to 48000 Hz, 1000 destination bytes are 250 frames, which give 229 source frames or
  // 916 bytes.
  DWORD SizeDestination(DWORD dstBytes) const override {
    const std::uint64_t out = dstBytes / dst_.nBlockAlign;
    return Clamp32(out * src_.nSamplesPerSec / dst_.nSamplesPerSec * src_.nBlockAlign);
  }

  // Only whole frames are converted; bytes after the last whole frame are not kept for the next
  // call. An empty input with last set still drains the resampler.
  bool Feed(const BYTE* src, size_t n, bool last, std::vector<BYTE>& out) override {
    const int frames = static_cast<int>(n / src_.nBlockAlign);
    if (frames > 0 && !Run(&src, frames, out)) return false;
    return !last || DrainAndRestart([this](std::vector<BYTE>& o) { return Run(nullptr, 0, o); },
                                    swr_.get(), out);
  }

 private:
  // Two cases are enough because wider and floating-point records go to WidePcmConversion. 8-bit
  // wave samples are unsigned.
  static AVSampleFormat SampleFormat(const WAVEFORMATEX& w) {
    return w.wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
  }

  // Converts straight into the caller's vector: grow it by the upper bound, convert, then trim to
  // what came out. A null input with 0 frames asks for the held samples.
  bool Run(const BYTE* const* in, int frames, std::vector<BYTE>& out) {
    const int cap = swr_get_out_samples(swr_.get(), frames);
    if (cap < 0) return false;
    // Leaves out unchanged, which DrainAndRestart reads as the end.
    if (cap == 0) return true;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(cap) * dst_.nBlockAlign);
    // Taken after the resize, since growing the vector may move its storage.
    uint8_t* o = out.data() + at;
    const int got = swr_convert(swr_.get(), &o, cap, const_cast<const uint8_t**>(in), frames);
    if (got < 0) {
      ffmpeg::LogError("PCM conversion failed", got);
      // Takes the unfilled space back, so a failure leaves the earlier output as it was.
      out.resize(at);
      return false;
    }
    out.resize(at + static_cast<size_t>(got) * dst_.nBlockAlign);
    return true;
  }

  WAVEFORMATEX src_, dst_;
  SwrPtr swr_;
};

// ---- the wider PCM forms ------------------------------------------------------------------------
// Any uncompressed shape to any other: 24-bit samples packed in three bytes, floating point and
// more than two channels. Integer samples whose significant bits fit into the target, at the same
// rate and channel count, arrive bit for bit; every other reduction to integers is dithered.
class WidePcmConversion final : public Conversion {
 public:
  WidePcmConversion(const WAVEFORMATEX& src, const PcmShape& in, const WAVEFORMATEX& dst,
                    const PcmShape& out)
      : srcAlign_(src.nBlockAlign), dstAlign_(dst.nBlockAlign), in_(in), out_(out) {}

  // Picks the sample format the resampler delivers, from which Store makes the target's bytes:
  // float for a float target, 32-bit integers when nothing is lost, and double when the result has
  // to be dithered.
  bool Open() {
    ChannelLayout inLayout = LayoutOf(in_);
    // The same count keeps the source's layout: its channels pass through unmixed.
    ChannelLayout outLayout = out_.channels == in_.channels ? LayoutOf(in_) : LayoutOf(out_);
    const bool sameShape = in_.rate == out_.rate && in_.channels == out_.channels;
    // The significant bits decide, not the container: 24 valid bits in 32-bit samples go exactly
    // into a 24-bit target. The same samples into 16 bits fail the test, as 24 > 16, and are
    // dithered.
    exact_ = !out_.isFloat && !in_.isFloat && in_.validBits <= out_.bits && sameShape;
    const AVSampleFormat outFormat = out_.isFloat ? AV_SAMPLE_FMT_FLT
                                     : exact_     ? AV_SAMPLE_FMT_S32
                                                  : AV_SAMPLE_FMT_DBL;
    // 4 for float and 32-bit integers, 8 for double. Run sizes its scratch buffer with it.
    outBytes_ = static_cast<size_t>(av_get_bytes_per_sample(outFormat));
    SwrContext* s = nullptr;
    const int r =
        swr_alloc_set_opts2(&s, outLayout.get(), outFormat, static_cast<int>(out_.rate),
                            inLayout.get(), SourceFormat(), static_cast<int>(in_.rate), 0, nullptr);
    swr_.reset(s);
    // A mix to other channels keeps its weights from passing full scale, as the mix into 16 bits
    // does: through floating point the resampler would leave them as they are, and the target's
    // integers would clip the sum.
    if (r >= 0 && in_.channels != out_.channels)
      av_opt_set_double(swr_.get(), "rematrix_maxval", 1.0, 0);
    // The mixing limit has to be set before this call, because swr_init builds the channel matrix
    // from the options.
    return r >= 0 && swr_init(swr_.get()) >= 0;
  }

  DWORD SourceUnit() const override { return srcAlign_; }

  // Same estimate as in PcmConversion: rounded up, plus 32 frames of margin.
  DWORD SizeSource(DWORD srcBytes) const override {
    const std::uint64_t in = srcBytes / srcAlign_;
    if (in == 0) return 0;
    const std::uint64_t out = (in * out_.rate + in_.rate - 1) / in_.rate + 32;
    return Clamp32(out * dstAlign_);
  }

  DWORD SizeDestination(DWORD dstBytes) const override {
    const std::uint64_t out = dstBytes / dstAlign_;
    return Clamp32(out * in_.rate / out_.rate * srcAlign_);
  }

  bool Feed(const BYTE* src, size_t n, bool last, std::vector<BYTE>& out) override {
    const int frames = static_cast<int>(n / srcAlign_);
    if (frames > 0) {
      // Other widths are read in place; only packed 24-bit input is redirected to the unpacked
      // copy.
      const BYTE* planes = src;
      if (in_.bits == 24) {
        // The resampler has no packed 24-bit samples: to the top of 32 bits, exactly.
        unpacked_.resize(static_cast<size_t>(frames) * in_.channels);
        for (size_t i = 0; i < unpacked_.size(); ++i) {
          const BYTE* b = src + i * 3;
          // The third byte's top bit becomes the sign bit. The bytes FF FF FF, which are -1,
          // become 0xFFFFFF00, or -256: the same level at 32-bit scale. Shifting unsigned values
          // avoids shifting into a signed integer's sign bit.
          unpacked_[i] =
              static_cast<std::int32_t>((std::uint32_t{b[0]} << 8) | (std::uint32_t{b[1]} << 16) |
                                        (std::uint32_t{b[2]} << 24));
        }
        planes = reinterpret_cast<const BYTE*>(unpacked_.data());
      }
      if (!Run(&planes, frames, out)) return false;
    }
    return !last || DrainAndRestart([this](std::vector<BYTE>& o) { return Run(nullptr, 0, o); },
                                    swr_.get(), out);
  }

 private:
  // The mask counts only if it names as many channels as the record has. Mask 0x3F with 6 channels
  // is used; mask 0x3 with 6 channels is ignored, and the default layout for 6 takes its place.
  static ChannelLayout LayoutOf(const PcmShape& s) {
    AVChannelLayout fromMask{};
    if (s.channelMask != 0 && std::popcount(s.channelMask) == s.channels &&
        av_channel_layout_from_mask(&fromMask, s.channelMask) == 0) {
      ChannelLayout l(fromMask);
      av_channel_layout_uninit(&fromMask);
      return l;
    }
    return ChannelLayout(s.channels);
  }

  AVSampleFormat SourceFormat() const {
    if (in_.isFloat) return in_.bits == 64 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT;
    switch (in_.bits) {
      case 8:
        return AV_SAMPLE_FMT_U8;
      case 16:
        return AV_SAMPLE_FMT_S16;
      default:
        return AV_SAMPLE_FMT_S32;  // 24-bit samples are unpacked to 32 first
    }
  }

  // Works like the Run of PcmConversion, but converts into scratch memory, since the resampler's
  // format can differ from the target's. The output vector is touched only by Store, so a failed
  // conversion adds nothing to it.
  bool Run(const BYTE* const* in, int frames, std::vector<BYTE>& out) {
    const int cap = swr_get_out_samples(swr_.get(), frames);
    if (cap < 0) return false;
    if (cap == 0) return true;
    converted_.resize(static_cast<size_t>(cap) * out_.channels * outBytes_);
    uint8_t* o = converted_.data();
    const int got = swr_convert(swr_.get(), &o, cap, const_cast<const uint8_t**>(in), frames);
    if (got < 0) {
      ffmpeg::LogError("PCM conversion failed", got);
      return false;
    }
    Store(static_cast<size_t>(got) * out_.channels, out);
    return true;
  }

  // Puts count converted samples into out in the target's own form.
  void Store(size_t count, std::vector<BYTE>& out) {
    const size_t at = out.size();
    const size_t width = out_.bits / 8;
    out.resize(at + count * width);
    BYTE* d = out.data() + at;
    // CreateConversion lets only 32-bit float targets through, so width equals the resampler's 4
    // bytes per sample and a plain copy is enough.
    if (out_.isFloat) {
      std::memcpy(d, converted_.data(), count * width);
      return;
    }
    const std::int32_t* v;
    if (exact_) {
      v = reinterpret_cast<const std::int32_t*>(converted_.data());
    } else {
      quantised_.resize(count);
      // The last shift puts the dithered values where the exact path has them, at the top of 32
      // bits: for a 24-bit target the numbers passed are 24 and 8.
      dither_.ToInt32(reinterpret_cast<const double*>(converted_.data()), count, out_.bits,
                      32 - out_.bits, quantised_.data());
      v = quantised_.data();
    }
    // The samples sit at the top of 32 bits: their top bytes, little-endian.
    for (size_t i = 0; i < count; ++i) {
      // For 24 bits the shifts are 8, 16 and 24, so 0x03020100 is stored as 01 02 03, the reverse
      // of the unpacking in Feed. For 16 bits they are 16 and 24.
      const auto u = static_cast<std::uint32_t>(v[i]);
      for (size_t b = 0; b < width; ++b)
        d[i * width + b] = static_cast<BYTE>(u >> (32 - 8 * (width - b)));
    }
  }

  DWORD srcAlign_, dstAlign_;
  PcmShape in_, out_;
  // Set by Open and read by Store; it must agree with the format the resampler was opened with, as
  // Store casts the scratch bytes by it.
  bool exact_ = false;
  size_t outBytes_ = 4;
  SwrPtr swr_;
  ffencode::TpdfDither dither_;
  // This and the next two vectors are scratch space. They are members so their storage is reused
  // between calls, and their contents mean nothing once a call is over.
  std::vector<std::int32_t> unpacked_;
  std::vector<BYTE> converted_;
  std::vector<std::int32_t> quantised_;
};

// ---- sizes of a compressed format ---------------------------------------------------------------
// Samples one coded block or frame carries, and its bytes.
struct Framing {
  DWORD samples = 1;     // 1 for the sample-by-sample codecs
  DWORD blockBytes = 1;  // the format's block alignment
  bool mp3 = false;
  // Kept as a fraction because the average is rarely whole: 128 kbit/s at 44100 Hz gives 16000 *
  // 1152 / 44100, about 417.96 bytes.
  double mp3FrameBytes = 0;  // average bytes of one MPEG frame
};

// The size methods and the feeding loops of both codec classes rest on these numbers. Block codecs
// take their samples from the record, MP3 from the sample rate.
Framing FramingOf(const WAVEFORMATEX& w) {
  Framing f;
  f.blockBytes = w.nBlockAlign;
  switch (w.wFormatTag) {
    case WAVE_FORMAT_IMA_ADPCM:
    case WAVE_FORMAT_ADPCM:
    case WAVE_FORMAT_GSM610:
      f.samples = SamplesPerBlock(w);
      break;
    case WAVE_FORMAT_MPEGLAYER3:
      f.mp3 = true;
      f.samples = static_cast<DWORD>(Mp3FrameSamples(w.nSamplesPerSec));
      // Some writers leave the byte rate 0: size for the lowest bit rate, the shortest frames.
      f.mp3FrameBytes = static_cast<double>(w.nAvgBytesPerSec           ? w.nAvgBytesPerSec
                                            : w.nSamplesPerSec >= 32000 ? 32 * 125
                                                                        : 8 * 125) *
                        f.samples / w.nSamplesPerSec;
      break;
    default:
      f.samples = 1;
      // One coded byte for each channel, so a block here is a single sample frame.
      f.blockBytes = w.nChannels;
      break;
  }
  return f;
}

// The encoder holds up to this many frames back (its delay); the sizes leave room for them so
// the end of a stream always fits into the destination.
constexpr DWORD kMp3HeldFrames = 2;

// ---- PCM to a compressed format -----------------------------------------------------------------
struct EncoderName {
  // Null when the tag has no encoder, which makes Open fail.
  const char* name;
  AVSampleFormat format;
};

// The sample format has to be one the named encoder accepts, and Encode can fill only these two,
// interleaved and planar 16-bit. An encoder added here with another format needs a branch there.
EncoderName EncoderFor(WORD tag) {
  switch (tag) {
    case WAVE_FORMAT_IMA_ADPCM:
      return {"adpcm_ima_wav", AV_SAMPLE_FMT_S16P};
    case WAVE_FORMAT_ADPCM:
      return {"adpcm_ms", AV_SAMPLE_FMT_S16};
    case WAVE_FORMAT_ALAW:
      return {"pcm_alaw", AV_SAMPLE_FMT_S16};
    case WAVE_FORMAT_MULAW:
      return {"pcm_mulaw", AV_SAMPLE_FMT_S16};
    case WAVE_FORMAT_GSM610:
      return {"libgsm_ms", AV_SAMPLE_FMT_S16};
    case WAVE_FORMAT_MPEGLAYER3:
      return {"libmp3lame", AV_SAMPLE_FMT_S16P};
    default:
      return {nullptr, AV_SAMPLE_FMT_NONE};
  }
}

// Turns 16-bit PCM into one of the offered coded formats. The codec context lives for one stream:
// Feed drops it after the last piece, and the next Feed opens a new one from the stored records.
class EncoderConversion final : public Conversion {
 public:
  EncoderConversion(const WAVEFORMATEX& pcm, const FormatRecord& target)
      : pcm_(pcm), target_(target), framing_(FramingOf(target.wfx())) {}

  // The context is built in a local and moved to ctx_ only after the last check, so ctx_ is never
  // left half set up and a failed attempt can be repeated.
  bool Open() {
    const WAVEFORMATEX& t = target_.wfx();
    const EncoderName enc = EncoderFor(t.wFormatTag);
    const AVCodec* codec = enc.name ? avcodec_find_encoder_by_name(enc.name) : nullptr;
    if (!codec) return false;
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c || !frame_ || !packet_) return false;
    c->sample_fmt = enc.format;
    c->sample_rate = static_cast<int>(t.nSamplesPerSec);
    av_channel_layout_default(&c->ch_layout, t.nChannels);
    c->time_base = AVRational{1, c->sample_rate};
    AVDictionary* opts = nullptr;
    switch (t.wFormatTag) {
      case WAVE_FORMAT_IMA_ADPCM:
      case WAVE_FORMAT_ADPCM:
        // Makes the encoder cut blocks of the size the record states; without it the codec would
        // use its own default.
        av_dict_set_int(&opts, "block_size", t.nBlockAlign, 0);
        break;
      case WAVE_FORMAT_GSM610:
        // The codec is specified for 8000 Hz; the other rates the format offers work alike.
        c->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        break;
      case WAVE_FORMAT_MPEGLAYER3:
        // Bytes to bits per second: 16000 becomes 128000.
        c->bit_rate = static_cast<int64_t>(t.nAvgBytesPerSec) * 8;
        break;
      default:
        break;
    }
    const int r = avcodec_open2(c.get(), codec, &opts);
    av_dict_free(&opts);
    if (r < 0) return false;
    // Sample-by-sample encoders report a frame size of 0, which is taken as 1 to match their
    // Framing.
    const DWORD fs = c->frame_size > 0 ? static_cast<DWORD>(c->frame_size) : 1;
    if (fs != framing_.samples) return false;  // the codec must make the blocks the record names
    // Encoders with this capability accept a short final frame as it is; for the others Encode
    // pads it.
    smallLast_ = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    ctx_ = std::move(c);
    pts_ = 0;
    return true;
  }

  // The PCM bytes that fill one coded block: for MP3 at 44100 Hz stereo, 1152 * 4 = 4608.
  DWORD SourceUnit() const override { return framing_.samples * pcm_.nBlockAlign; }

  // A started unit counts as a whole one, as the end of the stream is coded as a frame too. For
  // MP3 at 128 kbit/s, 44100 Hz stereo, 4608 bytes are 1 unit; with 2 held frames that is 3 * 418
  // = 1254 bytes.
  DWORD SizeSource(DWORD srcBytes) const override {
    const std::uint64_t units = (std::uint64_t{srcBytes} + SourceUnit() - 1) / SourceUnit();
    if (units == 0) return 0;
    if (framing_.mp3)
      return Clamp32((units + kMp3HeldFrames) *
                     (static_cast<std::uint64_t>(framing_.mp3FrameBytes) + 1));
    return Clamp32(units * framing_.blockBytes);
  }

  DWORD SizeDestination(DWORD dstBytes) const override {
    std::uint64_t units;
    if (framing_.mp3) {
      // Zero is tested first because dstBytes - 1 is unsigned and would wrap. At 417.96 bytes a
      // frame, 4180 bytes hold 9 whole frames; less the 2 held ones, 7 remain, or 32256 bytes of
      // stereo PCM.
      const auto whole =
          dstBytes == 0 ? 0 : static_cast<std::uint64_t>((dstBytes - 1) / framing_.mp3FrameBytes);
      units = whole > kMp3HeldFrames ? whole - kMp3HeldFrames : 0;
    } else {
      units = dstBytes / framing_.blockBytes;
    }
    return Clamp32(units * SourceUnit());
  }

  // Until the last call, callers with a block codec must pass whole multiples of SourceUnit: a
  // partial block is encoded only when last is set and is not remembered otherwise.
  bool Feed(const BYTE* src, size_t n, bool last, std::vector<BYTE>& out) override {
    if (!ctx_ && !Open()) return false;
    // Sample-by-sample codecs take any count: hand them large pieces.
    const size_t unit = framing_.samples == 1 ? size_t{4096} * pcm_.nBlockAlign : SourceUnit();
    size_t pos = 0;
    while (n - pos >= unit) {
      if (!Encode(src + pos, unit / pcm_.nBlockAlign, out)) return false;
      pos += unit;
    }
    const size_t tail = (n - pos) / pcm_.nBlockAlign;
    if (framing_.samples == 1 && tail > 0) {
      if (!Encode(src + pos, tail, out)) return false;
    } else if (last && tail > 0) {
      if (!Encode(src + pos, tail, out)) return false;
    }
    if (!last) return true;
    // A null frame tells the encoder that the input is over; Receive then collects the packets it
    // held back. After this it accepts no more frames, hence the fresh context for each stream.
    if (avcodec_send_frame(ctx_.get(), nullptr) < 0 || !Receive(out)) return false;
    ctx_.reset();  // opened again by the next stream
    return true;
  }

 private:
  // Encodes frames samples; a short last frame is padded with silence for block codecs.
  bool Encode(const BYTE* src, size_t frames, std::vector<BYTE>& out) {
    const int ch = pcm_.nChannels;
    size_t coded = frames;
    // With blocks of 1017 samples and 500 left at the end, 517 samples of silence are added unless
    // the encoder takes short frames.
    if (framing_.samples > 1 && frames < framing_.samples && !smallLast_) coded = framing_.samples;
    // The frame object is reused, but its buffer is not: the encoder may still hold a reference to
    // the last one. The format, sample count and layout must be set before av_frame_get_buffer,
    // which sizes the new buffer from them.
    av_frame_unref(frame_.get());
    frame_->format = ctx_->sample_fmt;
    frame_->nb_samples = static_cast<int>(coded);
    frame_->sample_rate = ctx_->sample_rate;
    if (av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout) < 0 ||
        av_frame_get_buffer(frame_.get(), 0) < 0)
      return false;
    const auto* s = reinterpret_cast<const int16_t*>(src);
    if (ctx_->sample_fmt == AV_SAMPLE_FMT_S16P) {
      for (int c = 0; c < ch; ++c) {
        auto* d = reinterpret_cast<int16_t*>(frame_->data[c]);
        // Splits interleaved samples into one plane per channel: in stereo, sample 2 of channel 1
        // comes from s[5].
        for (size_t i = 0; i < frames; ++i) d[i] = s[i * ch + c];
        std::fill(d + frames, d + coded, int16_t{0});
      }
    } else {
      auto* d = reinterpret_cast<int16_t*>(frame_->data[0]);
      std::memcpy(d, s, frames * ch * sizeof(int16_t));
      std::fill(d + frames * ch, d + coded * ch, int16_t{0});
    }
    frame_->pts = pts_;
    // Counts padded samples too, in the time base of one sample that Open sets.
    pts_ += static_cast<int64_t>(coded);
    if (const int r = avcodec_send_frame(ctx_.get(), frame_.get()); r < 0) {
      ffmpeg::LogError(std::string(ctx_->codec->name) + " encoding failed", r);
      return false;
    }
    // Emptying the encoder after each frame keeps it ready to accept the next.
    return Receive(out);
  }

  bool Receive(std::vector<BYTE>& out) {
    while (true) {
      const int r = avcodec_receive_packet(ctx_.get(), packet_.get());
      // Both are normal ends: the encoder wants more input, or it has been drained.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        ffmpeg::LogError(std::string(ctx_->codec->name) + " encoding failed", r);
        return false;
      }
      out.insert(out.end(), packet_->data, packet_->data + packet_->size);
      av_packet_unref(packet_.get());
    }
  }

  WAVEFORMATEX pcm_;
  FormatRecord target_;
  Framing framing_;
  // Null between streams; Feed takes that as the signal to open.
  CodecContextPtr ctx_;
  FramePtr frame_{av_frame_alloc()};
  PacketPtr packet_{av_packet_alloc()};
  bool smallLast_ = false;
  int64_t pts_ = 0;
};

// ---- a compressed format to PCM -----------------------------------------------------------------
const char* DecoderFor(WORD tag) {
  // IsDecodable also relies on the null for unknown tags, and it needs a case of its own for each
  // tag named here.
  switch (tag) {
    case WAVE_FORMAT_IMA_ADPCM:
      return "adpcm_ima_wav";
    case WAVE_FORMAT_ADPCM:
      return "adpcm_ms";
    case WAVE_FORMAT_ALAW:
      return "pcm_alaw";
    case WAVE_FORMAT_MULAW:
      return "pcm_mulaw";
    case WAVE_FORMAT_GSM610:
      return "gsm_ms";
    case WAVE_FORMAT_MPEGLAYER3:
      return "mp3";
    default:
      return nullptr;
  }
}

// Turns a coded stream into 16-bit PCM with the same rate and channels. Fixed-size blocks are cut
// by Feed itself; MP3 goes through a parser that finds the frames, so its input may be split at
// any byte.
class DecoderConversion final : public Conversion {
 public:
  DecoderConversion(const FormatRecord& source, const WAVEFORMATEX& pcm)
      : source_(source), pcm_(pcm), framing_(FramingOf(source.wfx())) {}

  bool Open() {
    const WAVEFORMATEX& s = source_.wfx();
    const char* name = DecoderFor(s.wFormatTag);
    const AVCodec* codec = name ? avcodec_find_decoder_by_name(name) : nullptr;
    if (!codec || !frame_ || !packet_) return false;
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c) return false;
    c->sample_rate = static_cast<int>(s.nSamplesPerSec);
    av_channel_layout_default(&c->ch_layout, s.nChannels);
    c->block_align = s.nBlockAlign;
    c->bits_per_coded_sample = s.wBitsPerSample;
    // This is only a request, so Append checks what format each frame really has.
    c->request_sample_fmt = AV_SAMPLE_FMT_S16;
    if (s.cbSize > 0) {
      // FFmpeg requires zeroed padding after the extra data, and frees the buffer with the
      // context, so it has to come from FFmpeg's allocator.
      c->extradata = static_cast<uint8_t*>(av_mallocz(s.cbSize + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!c->extradata) return false;
      std::memcpy(c->extradata, source_.extra(), s.cbSize);
      c->extradata_size = s.cbSize;
    }
    if (avcodec_open2(c.get(), codec, nullptr) < 0) return false;
    if (framing_.mp3) {
      parser_.reset(av_parser_init(codec->id));
      if (!parser_) return false;
    }
    ctx_ = std::move(c);
    return true;
  }

  DWORD SourceUnit() const override { return framing_.mp3 ? 1 : framing_.blockBytes; }

  // For MP3 at 128 kbit/s and 44100 Hz stereo, 1000 bytes are 1000 / 417 = 2 frames, plus 2 for
  // the rounding and a frame held by the parser: 4 * 1152 * 4 = 18432 bytes. Other formats count a
  // started block as a whole one.
  DWORD SizeSource(DWORD srcBytes) const override {
    std::uint64_t units;
    if (framing_.mp3) {
      // Frames are never shorter than the bit rate's whole bytes; the parser may hold one back.
      const auto shortest =
          std::max<std::uint64_t>(1, static_cast<std::uint64_t>(framing_.mp3FrameBytes));
      units = srcBytes / shortest + 2;
    } else {
      units = (std::uint64_t{srcBytes} + framing_.blockBytes - 1) / framing_.blockBytes;
    }
    return Clamp32(units * framing_.samples * pcm_.nBlockAlign);
  }

  // Only whole blocks count. With 1017 samples a block in stereo, a block gives 4068 bytes, so
  // 10000 destination bytes allow 2 blocks of source.
  DWORD SizeDestination(DWORD dstBytes) const override {
    const std::uint64_t units = dstBytes / (std::uint64_t{framing_.samples} * pcm_.nBlockAlign);
    if (framing_.mp3) return Clamp32(units * static_cast<std::uint64_t>(framing_.mp3FrameBytes));
    return Clamp32(units * framing_.blockBytes);
  }

  // As with the encoder, a partial block of a block codec is used only on the last call. A block
  // that fails to decode ends the conversion, unless it is the short one at the end; for MP3 the
  // failure of a single frame is passed over in Parse.
  bool Feed(const BYTE* src, size_t n, bool last, std::vector<BYTE>& out) override {
    if (!ctx_ && !Open()) return false;
    bool ok = true;
    if (framing_.mp3) {
      // The second call, with no input, makes the parser release the frame it was still holding.
      ok = Parse(src, n, out) && (!last || Parse(nullptr, 0, out));
    } else {
      const size_t unit =
          framing_.samples == 1 ? size_t{4096} * framing_.blockBytes : framing_.blockBytes;
      size_t pos = 0;
      while (ok && n - pos >= unit) {
        ok = Decode(src + pos, unit, out);
        pos += unit;
      }
      const size_t tail = n - pos;
      if (ok && tail > 0 && (framing_.samples == 1 || last)) {
        // Sample-by-sample formats drop a cut sample frame: with 2 channels, a tail of 7 bytes is
        // decoded as 6.
        const size_t whole = framing_.samples == 1 ? tail - tail % framing_.blockBytes : tail;
        // A short last block may be cut anywhere: what the codec cannot read of it is dropped.
        if (whole > 0 && !Decode(src + pos, whole, out) && framing_.samples == 1) ok = false;
      }
    }
    if (!ok) return false;
    if (!last) return true;
    if (avcodec_send_packet(ctx_.get(), nullptr) < 0 || !Receive(out)) return false;
    // The parser goes with the context, so no bytes of this stream reach the next; Open makes both
    // again.
    ctx_.reset();
    parser_.reset();
    return true;
  }

 private:
  // A null source means flush: the loop runs until the parser gives no more frames. With a source,
  // it runs until each byte is consumed; the parser itself keeps an unfinished frame between
  // calls.
  bool Parse(const BYTE* src, size_t n, std::vector<BYTE>& out) {
    const bool flush = src == nullptr;
    do {
      uint8_t* data = nullptr;
      int size = 0;
      const int used = av_parser_parse2(parser_.get(), ctx_.get(), &data, &size, src,
                                        static_cast<int>(n), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (used < 0) return false;
      if (src) {
        src += used;
        n -= static_cast<size_t>(used);
      }
      // A damaged frame is skipped, as a player would.
      if (size > 0) Decode(data, static_cast<size_t>(size), out);
      // While flushing n stays 0, so an empty result is the only way out of the loop.
      if (flush && size == 0) break;
    } while (n > 0 || flush);
    return true;
  }

  bool Decode(const BYTE* data, size_t size, std::vector<BYTE>& out) {
    // The bytes are copied because decoders may read past the end of their input, and
    // av_new_packet adds the padding this needs, which the caller's buffer does not promise.
    if (av_new_packet(packet_.get(), static_cast<int>(size)) < 0) return false;
    std::memcpy(packet_->data, data, size);
    const int r = avcodec_send_packet(ctx_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (r < 0) {
      // Frames the decoder already had ready are still delivered, though the call reports failure.
      Receive(out);
      return false;
    }
    return Receive(out);
  }

  bool Receive(std::vector<BYTE>& out) {
    while (true) {
      const int r = avcodec_receive_frame(ctx_.get(), frame_.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      const bool ok = Append(out);
      av_frame_unref(frame_.get());
      if (!ok) return false;
    }
  }

  // The stream's PCM is interleaved 16-bit with the source's channels.
  bool Append(std::vector<BYTE>& out) const {
    const int ch = frame_->ch_layout.nb_channels;
    // The sizes and copies below assume the announced channel count, so a frame that differs is
    // refused; in an MP3 stream Parse then carries on with the next one.
    if (ch != pcm_.nChannels) return false;
    const size_t frames = static_cast<size_t>(frame_->nb_samples);
    const size_t at = out.size();
    out.resize(at + frames * ch * sizeof(int16_t));
    auto* d = reinterpret_cast<int16_t*>(out.data() + at);
    if (frame_->format == AV_SAMPLE_FMT_S16) {
      std::memcpy(d, frame_->data[0], frames * ch * sizeof(int16_t));
    } else if (frame_->format == AV_SAMPLE_FMT_S16P) {
      for (int c = 0; c < ch; ++c) {
        const auto* s = reinterpret_cast<const int16_t*>(frame_->data[c]);
        for (size_t i = 0; i < frames; ++i) d[i * ch + c] = s[i];
      }
    } else {
      // Undoes the growth, so no blank samples stay in the output.
      out.resize(at);
      return false;
    }
    return true;
  }

  FormatRecord source_;
  WAVEFORMATEX pcm_;
  Framing framing_;
  CodecContextPtr ctx_;
  ParserPtr parser_;
  FramePtr frame_{av_frame_alloc()};
  PacketPtr packet_{av_packet_alloc()};
};

// The codec classes neither resample nor mix, so the PCM side must already have the coded side's
// rate and channels.
bool SameShape(const WAVEFORMATEX& pcm, const WAVEFORMATEX& coded) {
  return pcm.wBitsPerSample == 16 && pcm.nChannels == coded.nChannels &&
         pcm.nSamplesPerSec == coded.nSamplesPerSec;
}

}  // namespace

// Decides whether a source record is consistent enough to open a decoder on. The block checks
// matter because the size estimates and the cutting in Feed trust the sample count the record
// gives.
bool IsDecodable(const WAVEFORMATEX& w) {
  if (!DecoderFor(w.wFormatTag) || w.nChannels < 1 || w.nChannels > 2 || w.nSamplesPerSec == 0 ||
      w.nBlockAlign == 0)
    return false;
  switch (w.wFormatTag) {
    case WAVE_FORMAT_IMA_ADPCM:
      // Each channel starts with 4 bytes that carry one sample, then 4 bits a sample follow: 1024
      // bytes in stereo give (1024 - 8) * 8 / 8 + 1 = 1017.
      return w.wBitsPerSample == 4 && w.nBlockAlign > 4 * w.nChannels &&
             SamplesPerBlock(w) == (w.nBlockAlign - 4 * w.nChannels) * 8 / (4 * w.nChannels) + 1;
    case WAVE_FORMAT_ADPCM:
      // Here the 7 header bytes per channel carry two samples: 1024 bytes in stereo give (1024 -
      // 14) * 8 / 8 + 2 = 1012.
      return w.wBitsPerSample == 4 && w.nBlockAlign > 7 * w.nChannels &&
             SamplesPerBlock(w) == (w.nBlockAlign - 7 * w.nChannels) * 8 / (4 * w.nChannels) + 2;
    case WAVE_FORMAT_GSM610:
      return w.nChannels == 1 && w.nBlockAlign == 65 && SamplesPerBlock(w) == 320;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
      return w.wBitsPerSample == 8 && w.nBlockAlign == w.nChannels;
    case WAVE_FORMAT_MPEGLAYER3:
      return true;  // the frames say the rest
    default:
      return false;
  }
}

// Returns an opened conversion, or null when the pair is not supported or Open fails. Wide records
// are tested first, so the later branches deal only with plain PCM and coded formats.
std::unique_ptr<Conversion> CreateConversion(const FormatRecord& src, const FormatRecord& dst) {
  ffmpeg::RouteLog();
  const WAVEFORMATEX& s = src.wfx();
  const WAVEFORMATEX& d = dst.wfx();
  if (IsWideFormat(s) || IsWideFormat(d)) {
    // Only PCM to PCM: the codecs work from 16-bit samples of at most two channels.
    const auto in = ReadPcmShape(s, src.size());
    const auto out = ReadPcmShape(d, dst.size());
    const bool inOk = IsUsableWide(s, src.size()) || IsUsablePcm(s);
    // Sources may be 8-bit, targets not: this path writes 16 bits or more.
    const bool outOk = (IsUsableWide(d, dst.size()) || IsUsablePcm(d)) && out && out->bits >= 16;
    // A 64-bit float source is accepted, but a float target must have 32 bits, the only float form
    // Store writes.
    if (!in || !out || !inOk || !outOk || (out->isFloat && out->bits != 32)) return nullptr;
    auto c = std::make_unique<WidePcmConversion>(s, *in, d, *out);
    return c->Open() ? std::move(c) : nullptr;
  }
  if (s.wFormatTag == WAVE_FORMAT_PCM && d.wFormatTag == WAVE_FORMAT_PCM) {
    if (!IsUsablePcm(s) || !IsUsablePcm(d)) return nullptr;
    auto c = std::make_unique<PcmConversion>(s, d);
    return c->Open() ? std::move(c) : nullptr;
  }
  if (s.wFormatTag == WAVE_FORMAT_PCM) {
    // Encoders make exactly the formats they offer, from 16-bit PCM of the same shape.
    if (!IsUsablePcm(s) || !MatchOffered(d, dst.size()) || !SameShape(s, d)) return nullptr;
    auto c = std::make_unique<EncoderConversion>(s, dst);
    return c->Open() ? std::move(c) : nullptr;
  }
  if (d.wFormatTag == WAVE_FORMAT_PCM) {
    // The PCM record goes first into SameShape, so here the target is the one checked for 16 bits.
    if (!IsUsablePcm(d) || !IsDecodable(s) || !SameShape(d, s)) return nullptr;
    auto c = std::make_unique<DecoderConversion>(src, d);
    return c->Open() ? std::move(c) : nullptr;
  }
  // Neither side is PCM: going from one coded format to another takes two conversions with PCM
  // between them.
  return nullptr;
}

}  // namespace wavro::acm
