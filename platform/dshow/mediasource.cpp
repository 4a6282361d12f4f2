// The file source: libavformat demuxes, libavcodec decodes the first audio stream, and one
// streaming thread pushes interleaved samples of the decoder's own format downstream.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include "platform/dshow/batchdecoder.h"
#include "platform/dshow/filters.h"
#include "platform/ffmpeg/avholders.h"
#include "platform/ffmpeg/avlog.h"
#include "platform/ffmpeg/openedinput.h"
#include "platform/ffmpeg/resampler.h"
#include "platform/win/diaglog.h"

namespace dshow {
namespace {

// Every sample holds this many audio frames (the last one fewer), about 1.5 s at 44.1 kHz. Each
// sample costs a hand-over between two threads, which on a busy machine costs more than decoding
// a short sample does; the buffers stay small all the same (256 KiB of 16-bit stereo).
constexpr int kFramesPerSample = 65536;
// Beyond this many, more decoding threads only cost memory.
constexpr int kMaxDecodeThreads = 16;

const CLSID CLSID_MediaSource{
    0x7A3C51E2, 0x1B0D, 0x4C0E, {0x9F, 0x61, 0x2D, 0x84, 0x0C, 0x55, 0x17, 0xA3}};

AVSampleFormat PackedOutputFormat(AVSampleFormat fmt) {
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_U8:
      return AV_SAMPLE_FMT_U8;
    case AV_SAMPLE_FMT_S16:
      return AV_SAMPLE_FMT_S16;
    case AV_SAMPLE_FMT_S32:
      return AV_SAMPLE_FMT_S32;
    case AV_SAMPLE_FMT_FLT:
      return AV_SAMPLE_FMT_FLT;
    default:
      return AV_SAMPLE_FMT_DBL;  // double, and 64-bit integers, which no wave format carries
  }
}

// Offers the decoder's own format first and, when that differs, 16-bit PCM of at most two
// channels, as a platform decoder offers its output types; the source converts to the one that
// got connected, in one pass.
class CSourcePin final : public CBaseOutputPin {
 public:
  CSourcePin(CBaseFilter* filter, const AudioLayout& native)
      : CBaseOutputPin("Media source output pin", filter, u"Audio"),
        m_native(MakeAudioType(native)) {
    AudioLayout pcm16;
    pcm16.bits = 16;
    pcm16.channels = native.channels >= 2 ? 2 : 1;
    pcm16.rate = native.rate;
    const CMediaType converted = MakeAudioType(pcm16);
    if (!SameMediaType(converted, m_native)) {
      m_types.push_back(converted);
    }
    m_types.insert(m_types.begin(), m_native);
  }

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    for (const CMediaType& t : m_types) {
      if (SameMediaType(*pmt, t)) {
        return S_OK;
      }
    }
    return S_FALSE;
  }
  HRESULT GetMediaType(int position, CMediaType* pmt) override {
    if (position < 0 || position >= static_cast<int>(m_types.size())) {
      return VFW_S_NO_MORE_ITEMS;
    }
    *pmt = m_types[static_cast<std::size_t>(position)];
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pprop) override {
    AudioLayout connected;
    if (!ReadAudioType(m_mt, &connected)) {
      return E_UNEXPECTED;
    }
    pprop->cBuffers = 2;
    pprop->cbBuffer = kFramesPerSample * connected.BlockAlign();
    pprop->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = pAlloc->SetProperties(pprop, &actual);
    if (FAILED(hr)) {
      return hr;
    }
    return actual.cbBuffer < pprop->cbBuffer || actual.cBuffers < 1 ? E_FAIL : S_OK;
  }
  bool NativeConnected() const { return SameMediaType(m_mt, m_native); }

 private:
  CMediaType m_native;
  std::vector<CMediaType> m_types;
};

class CMediaSource final : public CBaseFilter, public IMediaPosition {
 public:
  CMediaSource() : CBaseFilter("Media source", CLSID_MediaSource) {}
  ~CMediaSource() override {
    StopStreaming();
    // Only probed: the next source of the same input takes it.
    if (m_open && !m_streamed && !m_readOn) {
      ffmpeg::ParkInput(std::move(m_open));
    }
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv != nullptr && riid == IID_IMediaPosition) {
      return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return m_pin ? 1 : 0; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }

  HRESULT get_Duration(REFTIME* plength) override {
    if (plength == nullptr) {
      return E_POINTER;
    }
    if (m_duration < 0) {
      *plength = 0;
      return E_NOTIMPL;
    }
    *plength = m_duration;
    return S_OK;
  }

  HRESULT Load(const std::string& path, DWORD openStallTimeoutMs, DWORD decodeThreads);

  HRESULT Run(REFERENCE_TIME tStart) override {
    if (m_State.load() == State_Running) {
      return S_OK;
    }
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr) || !m_pin || !m_pin->IsConnected()) {
      return hr;
    }
    m_stop = false;
    m_open->EndOpening();
    if (m_streamed) {
      Rewind();
    }
    ConfigureOutput();
    if (!m_batches && !m_primed) {
      const AVStream* stream = m_open->Format()->streams[m_stream];
      m_batches = CBatchDecoder::Create(*stream->codecpar, stream->time_base, m_decodeThreads);
    }
    m_streamed = true;
    m_thread = std::thread([this] { Stream(); });
    return S_OK;
  }

  HRESULT Stop() override {
    StopStreaming();
    return CBaseFilter::Stop();
  }

 private:
  void StopStreaming() {
    if (m_thread.joinable()) {
      m_stop = true;
      {
        std::lock_guard<std::mutex> lock(m_handMutex);  // so no wait on the hand-over misses it
      }
      m_handCv.notify_all();
      if (m_pin && m_pin->Allocator() != nullptr) {
        m_pin->Allocator()->Decommit();  // a thread waiting for a buffer gives up
      }
      m_thread.join();
    }
  }

  // The format the samples go out in: the decoder's own, or 16-bit PCM of at most two channels.
  void ConfigureOutput() {
    if (m_pin->NativeConnected()) {
      m_outFormat = m_nativeFormat;
      m_outLayout = m_nativeLayout;
    } else {
      m_outFormat = AV_SAMPLE_FMT_S16;
      m_outLayout = ffmpeg::ChannelLayout(m_nativeLayout.Channels() >= 2 ? 2 : 1);
    }
    m_frameBytes = av_get_bytes_per_sample(m_outFormat) * m_outLayout.Channels();
    m_swr.reset();
  }

  void Rewind() {
    av_seek_frame(m_open->Format(), -1, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(m_codec.get());
    if (m_batches) {
      m_batches->Reset();
    }
    m_primed.reset();
    m_swr.reset();
    m_framesSent = 0;
  }

  void Stream();
  void Deliverer();
  // Waits until every handed sample has gone downstream and ends the delivery thread.
  void FinishDelivery(std::thread& deliverer);
  // False when the stream must end: downstream refused the sample, the graph is stopping or the
  // frame could not be converted (m_failure says so).
  bool Emit(const AVFrame* frame);
  // A resampler's result: false, with m_failure set, when it failed.
  bool Converted(int result);
  bool Append(const uint8_t* data, int bytes);
  bool EnsureCurrent();
  bool SendCurrent();
  bool Drain();

  std::unique_ptr<CSourcePin> m_pin;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  bool m_streamed = false;
  double m_duration = -1;

  // The file's demuxer: the one the duration probe's source found and left, when it is the same
  // file still.
  std::unique_ptr<ffmpeg::OpenedInput> m_open;
  // Packets were read to learn the format: the demuxer is no longer at its probe's end.
  bool m_readOn = false;
  ffmpeg::CodecContextPtr m_codec;
  ffmpeg::PacketPtr m_packet;
  ffmpeg::FramePtr m_frame;
  ffmpeg::FramePtr m_primed;  // a frame decoded to learn the format
  int m_stream = -1;
  int m_decodeThreads = 1;
  // Decoding on several threads, for the codecs that suit it; else m_codec decodes.
  std::unique_ptr<CBatchDecoder> m_batches;

  // The decoder's own format, interleaved.
  AVSampleFormat m_nativeFormat = AV_SAMPLE_FMT_NONE;
  ffmpeg::ChannelLayout m_nativeLayout;
  // The format of the connection.
  AVSampleFormat m_outFormat = AV_SAMPLE_FMT_NONE;
  ffmpeg::ChannelLayout m_outLayout;
  int m_outRate = 0;
  int m_frameBytes = 0;

  // Conversion of decoded frames to the offered format, rebuilt when the frames change.
  ffmpeg::SwrPtr m_swr;
  AVSampleFormat m_swrInFormat = AV_SAMPLE_FMT_NONE;
  ffmpeg::ChannelLayout m_swrInLayout;
  int m_swrInRate = 0;
  std::vector<uint8_t> m_staging;

  IMediaSample* m_current = nullptr;
  BYTE* m_currentData = nullptr;
  LONG m_currentUsed = 0;
  LONG m_currentSize = 0;
  int64_t m_framesSent = 0;
  std::atomic<HRESULT> m_deliverResult{S_OK};
  // Why the streaming thread ended the stream before the input's end.
  HRESULT m_failure = S_OK;
  // One full sample waits here for the delivery thread, which passes it downstream while the
  // streaming thread decodes the next; downstream holds the delivery until its reader is ready,
  // so without this the decoder would sit idle while the encoder works.
  std::mutex m_handMutex;
  std::condition_variable m_handCv;
  IMediaSample* m_handed = nullptr;
  bool m_handEnd = false;
};

HRESULT CMediaSource::Load(const std::string& path, DWORD openStallTimeoutMs, DWORD decodeThreads) {
  ffmpeg::OpenResult opened;
  m_open = ffmpeg::OpenInput(path, static_cast<int>(std::min<DWORD>(openStallTimeoutMs, INT_MAX)),
                             &opened);
  if (!m_open) {
    switch (opened.failure) {
      case ffmpeg::OpenFailure::NotFound:
      case ffmpeg::OpenFailure::AccessDenied:
      case ffmpeg::OpenFailure::Other:
        if (opened.error == EISDIR) {
          return HRESULT_ACCESS_DENIED;  // what the platform says for a folder
        }
        wavro::diag::Error("cannot open " + path + ": " + std::strerror(opened.error));
        return opened.failure == ffmpeg::OpenFailure::NotFound       ? HRESULT_FILE_NOT_FOUND
               : opened.failure == ffmpeg::OpenFailure::AccessDenied ? HRESULT_ACCESS_DENIED
                                                                     : E_FAIL;
      case ffmpeg::OpenFailure::NotMedia:
        ffmpeg::LogError("cannot read " + path + " as media", opened.error);
        return VFW_E_UNKNOWN_FILE_TYPE;
      case ffmpeg::OpenFailure::NoStreams:
        ffmpeg::LogError("cannot find the streams of " + path, opened.error);
        return VFW_E_UNKNOWN_FILE_TYPE;
      case ffmpeg::OpenFailure::ReadFault:
        return HRESULT_READ_FAULT;
      default:
        return E_OUTOFMEMORY;
    }
  }
  m_open->SetStop(&m_stop);
  AVFormatContext* fmt = m_open->Format();
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
    m_duration = static_cast<double>(fmt->duration) / AV_TIME_BASE;
  }

  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      m_stream = static_cast<int>(i);
      break;
    }
  }
  // Without an audio stream (or a decoder for it) the source has no pin: nothing connects to it.
  if (m_stream < 0) {
    wavro::diag::Error(path + " has no audio stream");
    return S_OK;
  }
  AVStream* stream = fmt->streams[m_stream];
  if (m_duration < 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    m_duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    if (static_cast<int>(i) != m_stream) {
      fmt->streams[i]->discard = AVDISCARD_ALL;
    }
  }
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (decoder == nullptr) {
    wavro::diag::Error(std::string("no decoder for the ") +
                       avcodec_get_name(stream->codecpar->codec_id) + " audio of " + path);
    return S_OK;
  }
  m_codec.reset(avcodec_alloc_context3(decoder));
  m_packet.reset(av_packet_alloc());
  m_frame.reset(av_frame_alloc());
  if (!m_codec || !m_packet || !m_frame) {
    return E_OUTOFMEMORY;
  }
  if (const int rc = avcodec_parameters_to_context(m_codec.get(), stream->codecpar); rc < 0) {
    ffmpeg::LogError(std::string("cannot set up the ") + decoder->name + " decoder", rc);
    return S_OK;
  }
  m_codec->pkt_timebase = stream->time_base;
  m_decodeThreads = decodeThreads == 0
                        ? std::min(av_cpu_count(), kMaxDecodeThreads)
                        : static_cast<int>(std::min<DWORD>(decodeThreads, kMaxDecodeThreads));
  // Codecs whose packets stand alone decode batches of them on threads of ours (see Run); the
  // others that can decode several frames or slices at once do it on FFmpeg's threads.
  if (!CBatchDecoder::Suits(*stream->codecpar)) {
    m_codec->thread_count = m_decodeThreads;
    m_codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  }
  if (const int rc = avcodec_open2(m_codec.get(), decoder, nullptr); rc < 0) {
    ffmpeg::LogError(std::string("cannot open the ") + decoder->name + " decoder", rc);
    return S_OK;
  }

  // Some decoders know their output only after the first frame.
  AVSampleFormat format = m_codec->sample_fmt;
  ffmpeg::ChannelLayout layout(m_codec->ch_layout);
  int rate = m_codec->sample_rate;
  if (format == AV_SAMPLE_FMT_NONE || layout.Channels() <= 0 || rate <= 0) {
    m_primed.reset(av_frame_alloc());
    m_readOn = true;
    bool got = false;
    while (!got && m_primed && av_read_frame(fmt, m_packet.get()) >= 0) {
      if (m_packet->stream_index == m_stream &&
          avcodec_send_packet(m_codec.get(), m_packet.get()) >= 0) {
        got = avcodec_receive_frame(m_codec.get(), m_primed.get()) >= 0;
      }
      av_packet_unref(m_packet.get());
    }
    if (!got) {
      wavro::diag::Error("no audio of " + path + " could be decoded");
      m_primed.reset();
      return S_OK;
    }
    format = static_cast<AVSampleFormat>(m_primed->format);
    layout = ffmpeg::ChannelLayout(m_primed->ch_layout);
    rate = m_primed->sample_rate;
  }
  if (layout.get()->order != AV_CHANNEL_ORDER_NATIVE) {
    layout = ffmpeg::ChannelLayout(layout.Channels());
  }

  m_nativeFormat = PackedOutputFormat(format);
  m_nativeLayout = std::move(layout);
  m_outRate = rate;

  AudioLayout native;
  native.isFloat = m_nativeFormat == AV_SAMPLE_FMT_FLT || m_nativeFormat == AV_SAMPLE_FMT_DBL;
  native.bits = av_get_bytes_per_sample(m_nativeFormat) * 8;
  // A 24-bit source decodes to 32-bit samples whose low byte is empty.
  if (!native.isFloat && m_codec->bits_per_raw_sample > 0 &&
      m_codec->bits_per_raw_sample < native.bits) {
    native.validBits = m_codec->bits_per_raw_sample;
  }
  native.channels = m_nativeLayout.Channels();
  native.rate = static_cast<DWORD>(m_outRate);
  native.channelMask = m_nativeLayout.get()->order == AV_CHANNEL_ORDER_NATIVE
                           ? static_cast<DWORD>(m_nativeLayout.get()->u.mask & 0x3FFFF)
                           : 0;
  if (native.channels <= 0 || native.channels > 64) {
    return S_OK;
  }
  m_pin = std::make_unique<CSourcePin>(this, native);
  return S_OK;
}

bool CMediaSource::SendCurrent() {
  if (m_current == nullptr) {
    return true;
  }
  const int64_t frames = m_currentUsed / m_frameBytes;
  REFERENCE_TIME start = m_framesSent * 10000000 / m_outRate;
  REFERENCE_TIME end = (m_framesSent + frames) * 10000000 / m_outRate;
  m_current->SetTime(&start, &end);
  m_current->SetActualDataLength(m_currentUsed);
  m_framesSent += frames;
  IMediaSample* sample = m_current;
  m_current = nullptr;
  {
    std::unique_lock<std::mutex> lock(m_handMutex);
    m_handCv.wait(lock, [this] { return m_handed == nullptr || m_stop.load(); });
    if (m_stop.load() || m_deliverResult.load() != S_OK) {
      lock.unlock();
      sample->Release();
      return false;
    }
    m_handed = sample;
  }
  m_handCv.notify_all();
  return !m_stop.load();
}

void CMediaSource::Deliverer() {
  for (;;) {
    IMediaSample* sample = nullptr;
    {
      std::unique_lock<std::mutex> lock(m_handMutex);
      m_handCv.wait(lock, [this] { return m_handed != nullptr || m_handEnd || m_stop.load(); });
      if (m_handed == nullptr) {
        return;
      }
      sample = m_handed;
    }
    const HRESULT hr = m_stop.load() ? S_FALSE : m_pin->Deliver(sample);
    sample->Release();
    {
      std::lock_guard<std::mutex> lock(m_handMutex);
      if (hr != S_OK && m_deliverResult.load() == S_OK) {
        m_deliverResult = hr;
      }
      m_handed = nullptr;
    }
    m_handCv.notify_all();
  }
}

void CMediaSource::FinishDelivery(std::thread& deliverer) {
  {
    std::lock_guard<std::mutex> lock(m_handMutex);
    m_handEnd = true;
  }
  m_handCv.notify_all();
  if (deliverer.joinable()) {
    deliverer.join();
  }
}

bool CMediaSource::EnsureCurrent() {
  if (m_current == nullptr) {
    const HRESULT hr = m_pin->GetDeliveryBuffer(&m_current);
    if (FAILED(hr)) {
      m_current = nullptr;
      m_deliverResult = hr;
      return false;
    }
    m_current->GetPointer(&m_currentData);
    m_currentSize = m_current->GetSize() / m_frameBytes * m_frameBytes;
    m_currentUsed = 0;
  }
  return true;
}

bool CMediaSource::Append(const uint8_t* data, int bytes) {
  while (bytes > 0) {
    if (!EnsureCurrent()) {
      return false;
    }
    const int take = std::min(bytes, static_cast<int>(m_currentSize - m_currentUsed));
    std::memcpy(m_currentData + m_currentUsed, data, static_cast<size_t>(take));
    m_currentUsed += take;
    data += take;
    bytes -= take;
    if (m_currentUsed == m_currentSize && !SendCurrent()) {
      return false;
    }
  }
  return true;
}

bool CMediaSource::Emit(const AVFrame* frame) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const bool sameShape = frame->sample_rate == m_outRate &&
                         av_channel_layout_compare(&frame->ch_layout, m_outLayout.get()) == 0;
  if (format == m_outFormat && sameShape && !m_swr) {
    return Append(frame->extended_data[0], frame->nb_samples * m_frameBytes);
  }
  if (!m_swr || format != m_swrInFormat || frame->sample_rate != m_swrInRate ||
      av_channel_layout_compare(&frame->ch_layout, m_swrInLayout.get()) != 0) {
    const ffmpeg::ChannelLayout inLayout =
        frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
            ? ffmpeg::ChannelLayout(frame->ch_layout)
            : ffmpeg::ChannelLayout(frame->ch_layout.nb_channels);
    ffmpeg::SwrPtr fresh = ffmpeg::MakeResampler(*inLayout.get(), format, frame->sample_rate,
                                                 *m_outLayout.get(), m_outFormat, m_outRate);
    if (!fresh) {
      // The rest of the input cannot be converted: what came so far is not the whole of it.
      m_failure = E_FAIL;
      return false;
    }
    m_swr = std::move(fresh);
    m_swrInFormat = format;
    m_swrInRate = frame->sample_rate;
    m_swrInLayout = ffmpeg::ChannelLayout(frame->ch_layout);
  }
  const int room = swr_get_out_samples(m_swr.get(), frame->nb_samples);
  if (room <= 0) {
    return Converted(room);
  }
  const uint8_t** in = const_cast<const uint8_t**>(frame->extended_data);
  if (!EnsureCurrent()) {
    return false;
  }
  // Straight into the sample being filled when it has the room, else through the staging buffer.
  if ((m_currentSize - m_currentUsed) / m_frameBytes >= room) {
    uint8_t* out = m_currentData + m_currentUsed;
    const int got = swr_convert(m_swr.get(), &out, room, in, frame->nb_samples);
    if (got <= 0) {
      return Converted(got);
    }
    m_currentUsed += got * m_frameBytes;
    return m_currentUsed < m_currentSize || SendCurrent();
  }
  m_staging.resize(static_cast<size_t>(room) * m_frameBytes);
  uint8_t* out = m_staging.data();
  const int got = swr_convert(m_swr.get(), &out, room, in, frame->nb_samples);
  return got <= 0 ? Converted(got) : Append(m_staging.data(), got * m_frameBytes);
}

bool CMediaSource::Converted(int result) {
  if (result >= 0) {
    return true;
  }
  m_failure = E_FAIL;
  return false;
}

bool CMediaSource::Drain() {
  for (;;) {
    const int rc = avcodec_receive_frame(m_codec.get(), m_frame.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
      return true;
    }
    if (rc < 0) {
      continue;  // a damaged frame: skipped
    }
    const bool go = Emit(m_frame.get());
    av_frame_unref(m_frame.get());
    if (!go) {
      return false;
    }
  }
}

void CMediaSource::Stream() {
  m_deliverResult = S_OK;
  m_handed = nullptr;
  m_handEnd = false;
  std::thread deliverer([this] { Deliverer(); });
  const CBatchDecoder::FrameSink emit = [this](const AVFrame* frame) { return Emit(frame); };
  bool go = true;
  bool ended = false;
  m_failure = S_OK;
  if (m_primed) {
    go = Emit(m_primed.get());
    m_primed.reset();
  }
  while (go && !m_stop.load()) {
    const int rc = av_read_frame(m_open->Format(), m_packet.get());
    if (rc < 0) {
      if (m_stop.load()) {
        break;
      }
      if (rc == AVERROR(EAGAIN)) {
        continue;
      }
      if (m_open->IoError()) {
        ffmpeg::LogError("reading the input stopped", rc);
        m_failure = HRESULT_READ_FAULT;
        break;
      }
      // The end of the file, or damage the demuxer cannot pass: decode what came so far.
      if (m_batches) {
        go = m_batches->Finish(emit);
      } else {
        avcodec_send_packet(m_codec.get(), nullptr);
        go = Drain();
      }
      if (go && m_swr) {
        const int room = swr_get_out_samples(m_swr.get(), 0);
        if (room > 0) {
          m_staging.resize(static_cast<size_t>(room) * m_frameBytes);
          uint8_t* out = m_staging.data();
          const int got = swr_convert(m_swr.get(), &out, room, nullptr, 0);
          go = got <= 0 ? Converted(got) : Append(m_staging.data(), got * m_frameBytes);
        }
      }
      go = go && SendCurrent();
      ended = go;
      break;
    }
    if (m_packet->stream_index == m_stream && m_batches) {
      go = m_batches->Add(m_packet.get(), emit);
    } else if (m_packet->stream_index == m_stream) {
      const int sent = avcodec_send_packet(m_codec.get(), m_packet.get());
      av_packet_unref(m_packet.get());
      if (sent >= 0 || sent == AVERROR(EAGAIN)) {
        go = Drain();
      }
      // Other errors: a damaged packet, skipped.
    } else {
      av_packet_unref(m_packet.get());
    }
  }
  if (m_current != nullptr) {
    m_current->Release();
    m_current = nullptr;
  }
  FinishDelivery(deliverer);
  if (m_stop.load()) {
    return;
  }
  if (m_deliverResult.load() != S_OK) {
    ended = false;  // the last samples were refused on their way
  }
  if (ended) {
    m_pin->DeliverEndOfStream();
  } else if (FAILED(m_failure)) {
    NotifyEvent(EC_ERRORABORT, m_failure, 0);
  } else if (FAILED(m_deliverResult.load())) {
    NotifyEvent(EC_ERRORABORT, m_deliverResult.load(), 0);
  }
  // S_FALSE from downstream: it wanted no more; it has ended the stream itself.
}

}  // namespace

CBaseFilter* CreateMediaSource(const std::string& path, DWORD openStallTimeoutMs,
                               DWORD decodeThreads, HRESULT* phr) {
  ffmpeg::RouteLog();
  auto* source = new (std::nothrow) CMediaSource;
  if (source == nullptr) {
    *phr = E_OUTOFMEMORY;
    return nullptr;
  }
  source->NonDelegatingAddRef();
  const HRESULT hr = source->Load(path, openStallTimeoutMs, decodeThreads);
  if (FAILED(hr)) {
    source->NonDelegatingRelease();
    *phr = hr;
    return nullptr;
  }
  *phr = S_OK;
  return source;  // with the one reference taken above
}

}  // namespace dshow
