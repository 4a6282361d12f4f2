#pragma once
// The layer's own filters and helpers, shared by its sources; not for callers of the layer.

#include <string>

#include "platform/dshow/streams.h"

namespace dshow {

// Text at the interfaces is UTF-16; paths are opened as UTF-8.

// An interleaved PCM or float layout as the layer's audio pins describe it.
struct AudioLayout {
  bool isFloat = false;
  int bits = 0;       // 8, 16, 32 (integer) or 32, 64 (float)
  int validBits = 0;  // integer samples: the significant bits (24 of 32); 0 when all are
  int channels = 0;
  DWORD rate = 0;
  DWORD channelMask = 0;  // speaker positions; 0 when not given
  int BlockAlign() const { return channels * bits / 8; }
};

// Audio type with a wave format block: the plain record for one or two channels of fully used
// samples, the extensible record (channel mask, significant bits) otherwise.
CMediaType MakeAudioType(const AudioLayout& layout);
// False when the type is not audio with a wave format block this layer can read.
bool ReadAudioType(const AM_MEDIA_TYPE& mt, AudioLayout* layout);
// 16-bit PCM, one or two channels: what the grabber, the renderer and the job take.
bool IsPcm16UpToStereo(const AM_MEDIA_TYPE& mt);

// How long a source waits for its input while it is being opened, unless the graph says otherwise.
inline constexpr DWORD kOpenStallTimeoutMs = 3000;

// The source for a file: demuxes and decodes the file's first audio stream, on up to
// decodeThreads threads where the codec can (0: one per processor). Null with *phr set when the
// file cannot be opened as media, or when its input delivers nothing for openStallTimeoutMs while
// it is being opened.
CBaseFilter* CreateMediaSource(const std::string& path, DWORD openStallTimeoutMs,
                               DWORD decodeThreads, HRESULT* phr);
// Turns any audio the layer reads into 16-bit PCM of at most two channels, same rate.
CBaseFilter* CreateAudioConverter(HRESULT* phr);
// The playback end of a rendered graph. Nothing is played: there is no sound device below the
// converter, so samples are taken as fast as they come and dropped.
CBaseFilter* CreateAudioRenderer(HRESULT* phr);
HRESULT CreateSampleGrabber(REFIID riid, void** ppv);
HRESULT CreateFileWriter(REFIID riid, void** ppv);
HRESULT CreateFilterGraph(REFIID riid, void** ppv);

// A filter without output pins and with a connected input pin: it ends the stream (EC_COMPLETE).
bool IsRenderer(IBaseFilter* filter);
// True when the filter has no input pins.
bool IsSource(IBaseFilter* filter);

}  // namespace dshow
