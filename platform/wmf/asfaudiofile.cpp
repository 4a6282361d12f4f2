/*
 * Encodes PCM sound to Windows Media Audio in an ASF file with FFmpeg. Input bytes are gathered
 * into whole frames, converted by the resampler to planar float at the target rate and channel
 * count, queued in a FIFO, and cut into frames of the encoder's size, whose packets go to the
 * muxer. Open must succeed before Write or WriteSilence, which may be mixed freely, and Finish
 * ends the stream and accepts no further calls until another Open. All working state sits in Impl,
 * which exists only after a successful Open.
 */
#include "platform/wmf/asfaudiofile.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "platform/ffmpeg/avholders.h"
#include "platform/ffmpeg/avlog.h"

namespace wmf {

namespace {

constexpr HRESULT kCannotCreateFile = MakeHResult(0x80070005u);  // access denied
constexpr int kChunkFrames = 16384;  // input frames per conversion call, bounds the staging buffer

// FFmpeg's reason goes to the log; the caller gets the writer's result.
HRESULT Failed(const std::string& what, int error, HRESULT result) {
  ffmpeg::LogError(what, error);
  return result;
}

}  // namespace

struct AsfAudioFile::Impl {
  ffmpeg::OutputFormatPtr fmt;
  ffmpeg::CodecContextPtr enc;
  ffmpeg::SwrPtr swr;
  ffmpeg::AudioFifoPtr fifo;
  ffmpeg::FramePtr frame;
  ffmpeg::PacketPtr packet;
  AVStream* stream = nullptr;
  // Samples per channel in each frame sent to the encoder, which is also the unit for padding at
  // both ends.
  int frameSize = 0;
  int channels = 0;
  // Counted in samples, since the encoder's time base is 1/rate. With 2048-sample frames the
  // stamps run 0, 2048, 4096, and the first frame is the leading silence.
  std::int64_t nextPts = 0;
  WAVEFORMATEX in{};
  std::vector<BYTE> carry;         // a partial input frame
  std::vector<std::int32_t> wide;  // 24-bit input widened to 32 bits
  std::vector<float> staging;      // converted planar output
  std::vector<BYTE> silence;
  // Counts input frames at the input rate, from Write and WriteSilence alike. The padding at the
  // start and end bypasses Convert and is not included.
  std::uint64_t framesIn = 0;
  bool finished = false;

  // Writes straight to the FIFO, behind the resampler, so frames here are at the output rate. One
  // block of zeros serves all channels, each plane starting frames samples after the one before.
  bool QueueSilence(int frames) {
    if (frames <= 0) return true;
    std::vector<float> zeros(static_cast<size_t>(frames) * channels, 0.0f);
    void* planes[2];
    for (int c = 0; c < channels; ++c) planes[c] = zeros.data() + static_cast<size_t>(c) * frames;
    return av_audio_fifo_write(fifo.get(), planes, frames) == frames;
  }

  // Empties the encoder after a send. EAGAIN means it wants more input and EOF that a flush is
  // complete, so both are normal ends.
  HRESULT SendPackets() {
    for (;;) {
      const int r = avcodec_receive_packet(enc.get(), packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
      if (r < 0) return Failed("WMA encoding failed", r, E_FAIL);
      // The muxer may replace the stream's time base when the header is written, so stamps are
      // converted from the encoder's units to whatever the stream uses now.
      av_packet_rescale_ts(packet.get(), enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (const int w = av_interleaved_write_frame(fmt.get(), packet.get()); w < 0) {
        return Failed("cannot write the WMA file", w, E_FAIL);
      }
    }
  }

  // Encodes only while a whole frame is queued; a shorter rest stays in the FIFO for the next
  // call, or for the padding in Finish.
  HRESULT EncodeFrames() {
    while (av_audio_fifo_size(fifo.get()) >= frameSize) {
      // The encoder may still hold a reference to the previous frame's buffer, so the frame gets a
      // buffer of its own before new samples overwrite it.
      if (av_frame_make_writable(frame.get()) < 0) return E_OUTOFMEMORY;
      if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), frameSize) !=
          frameSize) {
        return E_FAIL;
      }
      frame->nb_samples = frameSize;
      frame->pts = nextPts;
      nextPts += frameSize;
      if (const int r = avcodec_send_frame(enc.get(), frame.get()); r < 0) {
        return Failed("WMA encoding failed", r, E_FAIL);
      }
      const HRESULT hr = SendPackets();
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Converts what swr gives for n input frames (null input flushes) into the FIFO.
  HRESULT Resample(const BYTE* data, int n) {
    const int capacity = swr_get_out_samples(swr.get(), n);
    if (capacity < 0) return E_FAIL;
    if (capacity == 0 && data) return S_OK;
    // The capacity is an upper bound that includes samples held back inside the resampler. It is
    // raised to at least 1 so that a flush has valid planes to write to. The staging buffer grows
    // and is never shrunk, and each channel's plane begins one stride after the last.
    const size_t need = static_cast<size_t>(std::max(capacity, 1)) * channels;
    if (staging.size() < need) staging.resize(need);
    uint8_t* planes[2];
    const int stride = std::max(capacity, 1);
    for (int c = 0; c < channels; ++c) {
      planes[c] = reinterpret_cast<uint8_t*>(staging.data() + static_cast<size_t>(c) * stride);
    }
    const uint8_t* inPlanes[1] = {data};
    const int got = swr_convert(swr.get(), planes, stride, data ? inPlanes : nullptr, n);
    if (got < 0) return E_FAIL;
    if (got > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes), got) != got) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT Convert(const BYTE* data, size_t frames) {
    framesIn += frames;
    while (frames > 0) {
      const int n = static_cast<int>(std::min<size_t>(frames, kChunkFrames));
      const BYTE* src = data;
      if (in.wBitsPerSample == 24) {
        const size_t samples = static_cast<size_t>(n) * in.nChannels;
        wide.resize(samples);
        for (size_t i = 0; i < samples; ++i) {
          const BYTE* b = data + i * 3;
          // The three little-endian bytes go into the upper 24 bits, so the sign lands in the top
          // bit and full scale matches 32-bit input. Bytes 01 02 03 become 0x03020100, and 00 00
          // 80 becomes the most negative value.
          wide[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) << 8 |
                                              static_cast<std::uint32_t>(b[1]) << 16 |
                                              static_cast<std::uint32_t>(b[2]) << 24);
        }
        src = reinterpret_cast<const BYTE*>(wide.data());
      }
      HRESULT hr = Resample(src, n);
      // Encoding after each chunk keeps the FIFO short however large the caller's buffer is.
      if (SUCCEEDED(hr)) hr = EncodeFrames();
      if (FAILED(hr)) return hr;
      // Steps by the input's own block size, not the widened one: a stereo 24-bit frame takes 6
      // bytes here though it fills 8 in the wide buffer.
      data += static_cast<size_t>(n) * in.nBlockAlign;
      frames -= static_cast<size_t>(n);
    }
    return S_OK;
  }
};

AsfAudioFile::AsfAudioFile() = default;
AsfAudioFile::~AsfAudioFile() = default;

std::uint64_t AsfAudioFile::FramesIn() const {
  return impl_ ? impl_->framesIn : 0;
}

// Any earlier Impl is dropped first, and the new one is stored only at the end. After a failure
// the object is therefore closed, and Write returns E_UNEXPECTED.
HRESULT AsfAudioFile::Open(const Params& p) {
  ffmpeg::RouteLog();
  impl_.reset();
  auto m = std::make_unique<Impl>();
  m->in = p.input;
  m->channels = p.channels;
  // Output is limited to two channels because the plane arrays in Impl have two entries. Input may
  // have more, which the resampler mixes down. A zero block size is refused because Write divides
  // by it.
  if (p.channels < 1 || p.channels > 2 || p.input.nChannels < 1 || p.input.nBlockAlign == 0) {
    return E_INVALIDARG;
  }
  AVSampleFormat inFormat;
  switch (p.input.wBitsPerSample) {
    case 8:
      inFormat = AV_SAMPLE_FMT_U8;
      break;
    case 16:
      inFormat = AV_SAMPLE_FMT_S16;
      break;
    // FFmpeg has no packed 24-bit sample format, so 24-bit input shares the 32-bit path and
    // Convert widens it first.
    case 24:
    case 32:
      inFormat = AV_SAMPLE_FMT_S32;
      break;
    default:
      return E_INVALIDARG;
  }

  const AVCodec* codec =
      avcodec_find_encoder(p.formatTag == 0x0160 ? AV_CODEC_ID_WMAV1 : AV_CODEC_ID_WMAV2);
  if (!codec) return E_FAIL;

  AVFormatContext* rawFmt = nullptr;
  if (avformat_alloc_output_context2(&rawFmt, nullptr, "asf", nullptr) < 0 || !rawFmt) {
    return E_OUTOFMEMORY;
  }
  m->fmt.reset(rawFmt);
  m->stream = avformat_new_stream(rawFmt, nullptr);
  m->enc.reset(avcodec_alloc_context3(codec));
  m->packet.reset(av_packet_alloc());
  m->frame.reset(av_frame_alloc());
  if (!m->stream || !m->enc || !m->packet || !m->frame) return E_OUTOFMEMORY;

  AVCodecContext* enc = m->enc.get();
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc->sample_rate = static_cast<int>(p.rate);
  av_channel_layout_default(&enc->ch_layout, p.channels);
  enc->bit_rate = p.bitrate;
  enc->time_base = AVRational{1, static_cast<int>(p.rate)};
  // Must be set before the encoder is opened, as that is when it decides where its setup data
  // goes.
  if (rawFmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int r = avcodec_open2(enc, codec, nullptr); r < 0) {
    return Failed("cannot open the WMA encoder at " + std::to_string(p.bitrate) + " bit/s, " +
                      std::to_string(p.rate) + " Hz, " + std::to_string(p.channels) + " channel(s)",
                  r, E_INVALIDARG);
  }
  // Copied after opening, because the encoder fills in its setup data and block size only then,
  // and the muxer needs them for the header.
  if (avcodec_parameters_from_context(m->stream->codecpar, enc) < 0) return E_FAIL;
  m->stream->time_base = enc->time_base;
  // An encoder that reports no fixed frame size is given 2048 samples at a time.
  m->frameSize = enc->frame_size > 0 ? enc->frame_size : 2048;

  ffmpeg::ChannelLayout inLayout(p.input.nChannels);
  SwrContext* rawSwr = nullptr;
  const int swrResult = swr_alloc_set_opts2(&rawSwr, &enc->ch_layout, AV_SAMPLE_FMT_FLTP,
                                            enc->sample_rate, inLayout.get(), inFormat,
                                            static_cast<int>(p.input.nSamplesPerSec), 0, nullptr);
  m->swr.reset(rawSwr);
  if (swrResult < 0 || !rawSwr) return E_INVALIDARG;
  // A downmix keeps the level: the channels' weights add up to at most one, so nothing clips.
  av_opt_set_double(rawSwr, "rematrix_maxval", 1.0, 0);
  if (swr_init(rawSwr) < 0) return E_INVALIDARG;

  // The size is only a starting point, since the FIFO grows when a write needs more room.
  m->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, p.channels, m->frameSize * 2));
  if (!m->fifo) return E_OUTOFMEMORY;
  m->frame->nb_samples = m->frameSize;
  m->frame->format = AV_SAMPLE_FMT_FLTP;
  m->frame->sample_rate = enc->sample_rate;
  if (av_channel_layout_copy(&m->frame->ch_layout, &enc->ch_layout) < 0 ||
      av_frame_get_buffer(m->frame.get(), 0) < 0) {
    return E_OUTOFMEMORY;
  }
  // The decoder's output starts one frame into the stream, so one frame of silence goes first and
  // the sound decodes from its first sample.
  if (!m->QueueSilence(m->frameSize)) return E_OUTOFMEMORY;

  // The file protocol is named so that a path is never taken for another protocol.
  const std::string url = "file:" + p.path;
  // The file is created only after the format, encoder and resampler have been accepted, so
  // unsupported settings do not overwrite an existing file.
  if (const int r = avio_open(&rawFmt->pb, url.c_str(), AVIO_FLAG_WRITE); r < 0) {
    return Failed("cannot create " + p.path, r, kCannotCreateFile);
  }
  if (const int r = avformat_write_header(rawFmt, nullptr); r < 0) {
    return Failed("cannot write the WMA file's header", r, E_FAIL);
  }
  impl_ = std::move(m);
  return S_OK;
}

// Accepts any number of bytes, even ones that split a frame. With 4-byte frames, a write of 6
// converts one frame and carries 2 bytes; a second write of 6 completes that frame with its first
// 2 bytes and converts the other 4 as another.
HRESULT AsfAudioFile::Write(const BYTE* data, size_t bytes) {
  if (!impl_ || impl_->finished) return E_UNEXPECTED;
  Impl& m = *impl_;
  const size_t align = m.in.nBlockAlign;
  if (!m.carry.empty()) {
    const size_t take = std::min(align - m.carry.size(), bytes);
    m.carry.insert(m.carry.end(), data, data + take);
    data += take;
    bytes -= take;
    // Still false when the call brought too few bytes to complete the frame; bytes is then 0 and
    // the rest of the method adds nothing.
    if (m.carry.size() == align) {
      const HRESULT hr = m.Convert(m.carry.data(), 1);
      m.carry.clear();
      if (FAILED(hr)) return hr;
    }
  }
  const size_t frames = bytes / align;
  if (frames > 0) {
    const HRESULT hr = m.Convert(data, frames);
    if (FAILED(hr)) return hr;
  }
  m.carry.insert(m.carry.end(), data + frames * align, data + bytes);
  return S_OK;
}

HRESULT AsfAudioFile::WriteSilence(std::uint64_t frames) {
  if (!impl_ || impl_->finished) return E_UNEXPECTED;
  Impl& m = *impl_;
  const size_t chunk = kChunkFrames;
  if (m.silence.empty()) {
    // Unsigned 8-bit sound has its midpoint at 0x80, while the wider signed formats rest at 0. The
    // block is built on first use and kept for later calls.
    m.silence.assign(chunk * m.in.nBlockAlign, m.in.wBitsPerSample == 8 ? 0x80 : 0);
  }
  while (frames > 0) {
    const size_t n = static_cast<size_t>(std::min<std::uint64_t>(frames, chunk));
    const HRESULT hr = m.Convert(m.silence.data(), n);
    if (FAILED(hr)) return hr;
    frames -= n;
  }
  return S_OK;
}

HRESULT AsfAudioFile::Finish() {
  if (!impl_ || impl_->finished) return E_UNEXPECTED;
  Impl& m = *impl_;
  // Set before the work begins, so a Finish that fails cannot be repeated and no sound can be
  // added to a partly flushed stream.
  m.finished = true;
  // Drain the resampler.
  for (;;) {
    const int before = av_audio_fifo_size(m.fifo.get());
    const HRESULT hr = m.Resample(nullptr, 0);
    if (FAILED(hr)) return hr;
    // A flush that adds nothing to the FIFO shows the resampler is empty.
    if (av_audio_fifo_size(m.fifo.get()) == before) break;
  }
  // Silence completes the last frame, and one more frame of it follows: the codec's blocks
  // overlap, so the last frame with sound decodes whole only when another frame comes after it.
  const int queued = av_audio_fifo_size(m.fifo.get());
  // With 2048-sample frames and 500 samples queued, 1548 complete the frame and 2048 follow, 3596
  // in all. The outer remainder makes the first part 0 when the queue already ends on a frame
  // boundary.
  if (!m.QueueSilence((m.frameSize - queued % m.frameSize) % m.frameSize + m.frameSize)) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = m.EncodeFrames();
  if (FAILED(hr)) return hr;
  // A null frame puts the encoder into draining, so the following SendPackets runs until EOF and
  // collects the packets it still held.
  if (const int r = avcodec_send_frame(m.enc.get(), nullptr); r < 0) {
    return Failed("WMA encoding failed", r, E_FAIL);
  }
  hr = m.SendPackets();
  if (FAILED(hr)) return hr;
  if (const int r = av_write_trailer(m.fmt.get()); r < 0) {
    return Failed("cannot finish the WMA file", r, E_FAIL);
  }
  // Closing flushes buffered output, so a write error such as a full disk may only show up here;
  // that is why its result is checked too.
  if (const int r = avio_closep(&m.fmt->pb); r < 0) {
    return Failed("cannot finish the WMA file", r, E_FAIL);
  }
  return S_OK;
}

}  // namespace wmf
