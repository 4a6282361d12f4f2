// The converter the graph puts between an audio source and a pin that wants 16-bit PCM of one or
// two channels: it converts the sample format and downmixes, keeping the sample rate.

#include <cstring>

#include "platform/dshow/filters.h"
#include "platform/ffmpeg/avholders.h"
#include "platform/ffmpeg/resampler.h"

namespace dshow {
namespace {

const CLSID CLSID_AudioConverter{
    0x5E0F2B1C, 0x9D47, 0x4A63, {0xB1, 0x58, 0x7C, 0x3E, 0x20, 0xD6, 0x91, 0x4F}};

// Expects a layout that passed ReadAudioType, which allows 32 or 64 bits for float and 8, 16 or 32
// for integers; the final branches therefore stand for 32 bits.
AVSampleFormat SampleFormatOf(const AudioLayout& l) {
  if (l.isFloat) {
    return l.bits == 64 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT;
  }
  return l.bits == 8 ? AV_SAMPLE_FMT_U8 : l.bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
}

// Three or more channels become two and the rate is kept: six channels of 32-bit float, 24 bytes a
// frame, turn into 16-bit stereo with 4 bytes a frame.
AudioLayout OutputOf(const AudioLayout& in) {
  AudioLayout out;
  out.bits = 16;
  out.channels = in.channels >= 2 ? 2 : 1;
  out.rate = in.rate;
  return out;
}

class CAudioConverter final : public CTransformFilter {
 public:
  CAudioConverter() : CTransformFilter("Audio converter", nullptr, CLSID_AudioConverter) {}

  HRESULT CheckInputType(const CMediaType* mtIn) override {
    AudioLayout l;
    return ReadAudioType(*mtIn, &l) ? S_OK : S_FALSE;
  }
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override {
    AudioLayout in;
    if (!ReadAudioType(*mtIn, &in)) {
      return S_FALSE;
    }
    // Only the type that GetMediaType offers for this input is accepted.
    const CMediaType wanted = MakeAudioType(OutputOf(in));
    return SameMediaType(*mtOut, wanted) ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
    if (iPosition != 0) {
      return VFW_S_NO_MORE_ITEMS;
    }
    AudioLayout in;
    if (!ReadAudioType(m_pInput->CurrentMediaType(), &in)) {
      return E_UNEXPECTED;
    }
    *pMediaType = MakeAudioType(OutputOf(in));
    return S_OK;
  }
  // Sizes the output so that a full input buffer fits after conversion. With 24-byte input frames
  // and 4-byte output frames, a 48000-byte input buffer holds 2000 frames and needs 8000 bytes.
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override {
    AudioLayout in;
    if (!ReadAudioType(m_pInput->CurrentMediaType(), &in)) {
      return E_UNEXPECTED;
    }
    IMemAllocator* upstream = nullptr;
    ALLOCATOR_PROPERTIES inProps{0, 0, 1, 0};
    HRESULT hr = m_pInput->GetAllocator(&upstream);
    if (FAILED(hr)) {
      return hr;
    }
    hr = upstream->GetProperties(&inProps);
    // Released before the result is checked, so that the failure path drops the reference too.
    upstream->Release();
    if (FAILED(hr)) {
      return hr;
    }
    // At least one frame, so that an upstream size of 0 does not lead to a request for an empty
    // buffer.
    const LONG frames = std::max<LONG>(inProps.cbBuffer / in.BlockAlign(), 1);
    pprop->cBuffers = 1;
    pprop->cbBuffer = frames * OutputOf(in).BlockAlign();
    pprop->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    hr = pAllocator->SetProperties(pprop, &actual);
    if (FAILED(hr)) {
      return hr;
    }
    return actual.cbBuffer < pprop->cbBuffer ? E_FAIL : S_OK;
  }

  // Has to succeed before Transform is called: it fixes both layouts from the connected type and
  // creates the resampler that Transform depends on.
  HRESULT StartStreaming() override {
    AudioLayout in;
    if (!ReadAudioType(m_pInput->CurrentMediaType(), &in)) {
      return E_UNEXPECTED;
    }
    m_in = in;
    m_out = OutputOf(in);
    ffmpeg::ChannelLayout inLayout;
    // The mask counts only if it names as many speakers as there are channels: 0x3F has six bits
    // and suits six channels. Otherwise the layout is made from the channel count alone.
    if (in.channelMask != 0 && __builtin_popcount(in.channelMask) == in.channels) {
      av_channel_layout_from_mask(inLayout.get(), in.channelMask);
    } else {
      inLayout = ffmpeg::ChannelLayout(in.channels);
    }
    const ffmpeg::ChannelLayout outLayout(m_out.channels);
    m_swr =
        ffmpeg::MakeResampler(*inLayout.get(), SampleFormatOf(in), static_cast<int>(in.rate),
                              *outLayout.get(), AV_SAMPLE_FMT_S16, static_cast<int>(m_out.rate));
    return m_swr ? S_OK : E_FAIL;
  }
  HRESULT StopStreaming() override {
    m_swr.reset();
    return S_OK;
  }

  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override {
    if (!m_swr) {
      return E_UNEXPECTED;
    }
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    pIn->GetPointer(&src);
    pOut->GetPointer(&dst);
    // The division ignores an incomplete frame at the end of the sample.
    const int frames = pIn->GetActualDataLength() / m_in.BlockAlign();
    const int room = pOut->GetSize() / m_out.BlockAlign();
    // The formats used here are interleaved, so one plane pointer is enough for each side.
    const uint8_t* in[] = {src};
    uint8_t* out[] = {dst};
    const int got = swr_convert(m_swr.get(), out, room, in, std::min(frames, room));
    if (got < 0) {
      return E_FAIL;
    }
    // swr_convert counts frames per channel, while the sample's length is in bytes.
    pOut->SetActualDataLength(got * m_out.BlockAlign());
    return S_OK;
  }

 private:
  AudioLayout m_in;
  AudioLayout m_out;
  ffmpeg::SwrPtr m_swr;
};

}  // namespace

CBaseFilter* CreateAudioConverter(HRESULT* phr) {
  auto* converter = new (std::nothrow) CAudioConverter;
  *phr = converter != nullptr ? S_OK : E_OUTOFMEMORY;
  if (converter != nullptr) {
    // The caller receives the converter with this first reference already taken.
    converter->NonDelegatingAddRef();
  }
  return converter;
}

}  // namespace dshow
