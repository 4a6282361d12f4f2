#pragma once
// The audio codec manager as the converter calls it: format metrics, suggestion and choice, and
// conversion streams with their headers. Names, flags and result values are the platform's; the
// codecs behind them are FFmpeg's encoders and decoders, and libswresample for PCM to PCM.

#include <cstdint>

#include "platform/mmio/mmio.h"  // MMRESULT and the multimedia results both layers share
#include "platform/win/wintypes.h"

using DWORD_PTR = std::uintptr_t;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

struct HACMDRIVER__;
using HACMDRIVER = HACMDRIVER__*;
struct HACMSTREAM__;
using HACMSTREAM = HACMSTREAM__*;
using LPHACMSTREAM = HACMSTREAM*;
struct HACMOBJ__;
using HACMOBJ = HACMOBJ__*;
struct WAVEFILTER;
using LPWAVEFILTER = WAVEFILTER*;

// ---- results ------------------------------------------------------------------------------------
// MMSYSERR_NOERROR, MMSYSERR_INVALHANDLE and MMSYSERR_INVALPARAM come with mmio.h.
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT ACMERR_BASE = 512;
inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = ACMERR_BASE + 0;
inline constexpr MMRESULT ACMERR_BUSY = ACMERR_BASE + 1;
inline constexpr MMRESULT ACMERR_UNPREPARED = ACMERR_BASE + 2;
inline constexpr MMRESULT ACMERR_CANCELED = ACMERR_BASE + 3;

// ---- format tags the installed codecs handle ----------------------------------------------------
inline constexpr WORD WAVE_FORMAT_UNKNOWN = 0x0000;
inline constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
inline constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
inline constexpr WORD WAVE_FORMAT_MULAW = 0x0007;
inline constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;
inline constexpr WORD WAVE_FORMAT_GSM610 = 0x0031;
inline constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;
// WAVE_FORMAT_IEEE_FLOAT and WAVE_FORMAT_EXTENSIBLE come with wintypes.h.

// WAVEFORMATEXTENSIBLE comes with wintypes.h too: cbSize 22 in it.
inline constexpr WORD WAVEFORMATEXTENSIBLE_EXTRA = 22;
// The subtypes of the extensible records the PCM streams take.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM{
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT{
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// ---- metrics ------------------------------------------------------------------------------------
inline constexpr UINT ACM_METRIC_COUNT_CODECS = 2;
inline constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;

// Answers a DWORD for the metrics above; hao must be null (the whole codec manager).
MMRESULT acmMetrics(HACMOBJ hao, UINT uMetric, void* pMetric);

// ---- suggestion ---------------------------------------------------------------------------------
inline constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr DWORD ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
inline constexpr DWORD ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
inline constexpr DWORD ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;
inline constexpr DWORD ACM_FORMATSUGGESTF_TYPEMASK = 0x00FF0000;

// Fills pwfxDst with a format that pwfxSrc converts to; the flags fix fields of pwfxDst as given.
MMRESULT acmFormatSuggest(HACMDRIVER had, LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX pwfxDst,
                          DWORD cbwfxDst, DWORD fdwSuggest);

// ---- choice -------------------------------------------------------------------------------------
inline constexpr DWORD ACMFORMATCHOOSE_STYLEF_SHOWHELP = 0x00000004;
inline constexpr DWORD ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT = 0x00000040;
inline constexpr int ACMFORMATTAGDETAILS_FORMATTAG_CHARS = 48;
inline constexpr int ACMFORMATDETAILS_FORMAT_CHARS = 128;

struct ACMFORMATCHOOSEA {
  DWORD cbStruct;
  DWORD fdwStyle;
  HWND hwndOwner;       // the owner window, or null for the active window
  LPWAVEFORMATEX pwfx;  // in: the current format (with INITTOWFXSTRUCT); out: the choice
  DWORD cbwfx;          // bytes pwfx can take
  LPCSTR pszTitle;      // null: the default caption
  char szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS];
  char szFormat[ACMFORMATDETAILS_FORMAT_CHARS];
  LPSTR pszName;
  DWORD cchName;
  DWORD fdwEnum;
  LPWAVEFORMATEX pwfxEnum;
  void* hInstance;
  LPCSTR pszTemplateName;
  LPARAM lCustData;
  void* pfnHook;
};
using ACMFORMATCHOOSE = ACMFORMATCHOOSEA;
using LPACMFORMATCHOOSEA = ACMFORMATCHOOSEA*;

// acmFormatChooseA (platform/acm/acmchoose.h) asks the front end's chooser in place of the codec
// manager's window. It returns MMSYSERR_NOERROR with the choice in pwfx, ACMERR_CANCELED, or
// ACMERR_NOTPOSSIBLE when the chosen format does not fit into cbwfx bytes.

// ---- streams ------------------------------------------------------------------------------------
inline constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;
inline constexpr DWORD ACM_STREAMOPENF_ASYNC = 0x00000002;
inline constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;

inline constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;
inline constexpr DWORD ACM_STREAMSIZEF_QUERYMASK = 0x0000000F;

inline constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
inline constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
inline constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;

inline constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_INQUEUE = 0x00100000;

struct ACMSTREAMHEADER {
  DWORD cbStruct;  // sizeof(ACMSTREAMHEADER)
  DWORD fdwStatus;
  DWORD_PTR dwUser;
  LPBYTE pbSrc;
  DWORD cbSrcLength;
  DWORD cbSrcLengthUsed;  // set by acmStreamConvert
  DWORD_PTR dwSrcUser;
  LPBYTE pbDst;
  DWORD cbDstLength;
  DWORD cbDstLengthUsed;  // set by acmStreamConvert
  DWORD_PTR dwDstUser;
  DWORD dwReservedDriver[15];  // the lengths given at prepare time
};
using LPACMSTREAMHEADER = ACMSTREAMHEADER*;

// Opens a conversion from pwfxSrc to pwfxDst. had, pwfltr and the callback must be null/0 and
// only synchronous opening is offered. ACMERR_NOTPOSSIBLE when no codec does this conversion.
// With ACM_STREAMOPENF_QUERY only asks, and phas may be null.
MMRESULT acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX pwfxSrc,
                       LPWAVEFORMATEX pwfxDst, LPWAVEFILTER pwfltr, DWORD_PTR dwCallback,
                       DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose);
// SOURCE: the largest output cbInput source bytes can give. DESTINATION: the source bytes whose
// output fits into cbInput destination bytes (whole blocks only).
MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, LPDWORD pdwOutputBytes, DWORD fdwSize);
MMRESULT acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwPrepare);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwUnprepare);
// With ACM_STREAMCONVERTF_BLOCKALIGN only whole source blocks are taken and the rest is left in
// the source (cbSrcLengthUsed says how much was taken). Without it the stream takes everything,
// pads the last partial block and hands out what the codec still holds: that is the stream's end,
// and the next conversion starts a new one. Output that does not fit into cbDstLength is kept
// and handed out first by the next conversion.
MMRESULT acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwConvert);
