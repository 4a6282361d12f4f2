#pragma once
// The Windows Media writer and profile manager that the converter's WMA output calls, with the
// platform's names and result codes. Audio streams are written with FFmpeg's ASF muxer and its
// WMA encoders. Everything lives in namespace wmf because the media graph layer has its own
// media type ids.

#include <cstddef>

#include "platform/com/combase.h"

namespace wmf {

// ---- result codes -------------------------------------------------------------------------------
inline constexpr HRESULT NS_E_INVALID_REQUEST = MakeHResult(0xC00D002Bu);
inline constexpr HRESULT NS_E_INVALID_INPUT_FORMAT = MakeHResult(0xC00D0BB8u);
// The profile's bit-rate-based variable bit rate stream needs a preprocessing pass first.
inline constexpr HRESULT NS_E_INVALID_NUM_PASSES = MakeHResult(0xC00D0BD5u);

// The largest profile text LoadProfileByData takes, in bytes of UTF-16: profile editors write a
// few kilobytes, and a reader need not load a file of any size to learn it is not a profile.
inline constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;

// ---- ids ----------------------------------------------------------------------------------------
inline constexpr GUID MEDIATYPE_Audio{
    0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIATYPE_Video{
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID WMMEDIATYPE_Audio = MEDIATYPE_Audio;
inline constexpr GUID WMMEDIATYPE_Video = MEDIATYPE_Video;
inline constexpr GUID WMMEDIASUBTYPE_PCM{
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID WMMEDIASUBTYPE_WMAudioV2{
    0x00000161, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID WMMEDIASUBTYPE_MSAudio1{
    0x00000160, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Video subtypes are four-character codes in the same base id.
constexpr GUID FourCCSubtype(DWORD fourcc) {
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
inline constexpr GUID WMMEDIASUBTYPE_RGB8{
    0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMMEDIASUBTYPE_RGB555{
    0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMMEDIASUBTYPE_RGB24{
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMMEDIASUBTYPE_RGB32{
    0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMFORMAT_WaveFormatEx{
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID WMFORMAT_VideoInfo{
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_VideoInfo = WMFORMAT_VideoInfo;

// Interface ids of this layer.
inline constexpr IID IID_IWMProfileManager{
    0x6A1B1F4E, 0x2C77, 0x4B0D, {0x9A, 0x11, 0x3E, 0x50, 0x7D, 0x21, 0x01, 0x01}};
inline constexpr IID IID_IWMProfileManager2{
    0x6A1B1F4E, 0x2C77, 0x4B0D, {0x9A, 0x11, 0x3E, 0x50, 0x7D, 0x21, 0x01, 0x02}};
inline constexpr IID IID_IWMProfile{
    0x6A1B1F4E, 0x2C77, 0x4B0D, {0x9A, 0x11, 0x3E, 0x50, 0x7D, 0x21, 0x01, 0x03}};
inline constexpr IID IID_IWMStreamConfig{
    0x6A1B1F4E, 0x2C77, 0x4B0D, {0x9A, 0x11, 0x3E, 0x50, 0x7D, 0x21, 0x01, 0x04}};
inline constexpr IID IID_IWMMediaProps{
    0x6A1B1F4E, 0x2C77, 0x4B0D, {0x9A, 0x11, 0x3E, 0x50, 0x7D, 0x21, 0x01, 0x05}};
inline constexpr IID IID_IWMInputMediaProps{
    0x6A1B1F4E, 0x2C77, 0x4B0D, {0x9A, 0x11, 0x3E, 0x50, 0x7D, 0x21, 0x01, 0x06}};
inline constexpr IID IID_IWMWriter{
    0x6A1B1F4E, 0x2C77, 0x4B0D, {0x9A, 0x11, 0x3E, 0x50, 0x7D, 0x21, 0x01, 0x07}};
inline constexpr IID IID_IWMWriterPreprocess{
    0x6A1B1F4E, 0x2C77, 0x4B0D, {0x9A, 0x11, 0x3E, 0x50, 0x7D, 0x21, 0x01, 0x08}};
inline constexpr IID IID_INSSBuffer{
    0x6A1B1F4E, 0x2C77, 0x4B0D, {0x9A, 0x11, 0x3E, 0x50, 0x7D, 0x21, 0x01, 0x09}};

// ---- records ------------------------------------------------------------------------------------
enum WMT_VERSION : DWORD {
  WMT_VER_4_0 = 0x00040000,
  WMT_VER_7_0 = 0x00070000,
  WMT_VER_8_0 = 0x00080000,
  WMT_VER_9_0 = 0x00090000,
};

struct WM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

#pragma pack(push, 2)
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);
inline constexpr DWORD BI_RGB = 0;

struct RECT {
  LONG left, top, right, bottom;
};
using REFERENCE_TIME = std::int64_t;

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

// ---- interfaces ---------------------------------------------------------------------------------
struct INSSBuffer : IUnknown {
  virtual HRESULT GetLength(DWORD* length) = 0;
  virtual HRESULT SetLength(DWORD length) = 0;
  virtual HRESULT GetMaxLength(DWORD* length) = 0;
  virtual HRESULT GetBuffer(BYTE** buffer) = 0;
  virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};

struct IWMMediaProps : IUnknown {
  virtual HRESULT GetType(GUID* type) = 0;
  // Two calls: with a null type to learn the size, then with a block of that size; the format
  // bytes follow the record in the block.
  virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
  virtual HRESULT SetMediaType(WM_MEDIA_TYPE* type) = 0;
};

struct IWMInputMediaProps : IWMMediaProps {
  // The input's name, in the same two-call form (characters, terminating zero included).
  virtual HRESULT GetConnectionName(WCHAR* name, WORD* length) = 0;
};

struct IWMStreamConfig : IUnknown {
  virtual HRESULT GetStreamType(GUID* type) = 0;
  virtual HRESULT GetStreamNumber(WORD* number) = 0;
  virtual HRESULT GetBitrate(DWORD* bitrate) = 0;
};

struct IWMProfile : IUnknown {
  virtual HRESULT GetVersion(WMT_VERSION* version) = 0;
  virtual HRESULT GetName(WCHAR* name, DWORD* length) = 0;
  virtual HRESULT GetStreamCount(DWORD* count) = 0;
  virtual HRESULT GetStream(DWORD index, IWMStreamConfig** config) = 0;
};

struct IWMProfileManager : IUnknown {
  virtual HRESULT LoadProfileByData(const WCHAR* profile, IWMProfile** result) = 0;
  virtual HRESULT GetSystemProfileCount(DWORD* count) = 0;
  virtual HRESULT LoadSystemProfile(DWORD index, IWMProfile** result) = 0;
};

struct IWMProfileManager2 : IWMProfileManager {
  virtual HRESULT GetSystemProfileVersion(WMT_VERSION* version) = 0;
  virtual HRESULT SetSystemProfileVersion(WMT_VERSION version) = 0;
};

struct IWMWriter : IUnknown {
  virtual HRESULT SetProfile(IWMProfile* profile) = 0;
  virtual HRESULT SetOutputFilename(const WCHAR* filename) = 0;
  virtual HRESULT GetInputCount(DWORD* count) = 0;
  virtual HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) = 0;
  virtual HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) = 0;
  virtual HRESULT BeginWriting() = 0;
  virtual HRESULT EndWriting() = 0;
  virtual HRESULT AllocateSample(DWORD size, INSSBuffer** sample) = 0;
  // Sample times are in 100-nanosecond units.
  virtual HRESULT WriteSample(DWORD input, QWORD sampleTime, DWORD flags, INSSBuffer* sample) = 0;
  virtual HRESULT Flush() = 0;
};

struct IWMWriterPreprocess : IUnknown {
  virtual HRESULT GetMaxPreprocessingPasses(DWORD input, DWORD flags, DWORD* passes) = 0;
  virtual HRESULT SetNumPreprocessingPasses(DWORD input, DWORD flags, DWORD passes) = 0;
  virtual HRESULT BeginPreprocessingPass(DWORD input, DWORD flags) = 0;
  virtual HRESULT PreprocessSample(DWORD input, QWORD sampleTime, DWORD flags,
                                   INSSBuffer* sample) = 0;
  virtual HRESULT EndPreprocessingPass(DWORD input, DWORD flags) = 0;
};

HRESULT WMCreateProfileManager(IWMProfileManager** manager);
// The first argument is reserved and must be null.
HRESULT WMCreateWriter(IUnknown* reserved, IWMWriter** writer);

}  // namespace wmf
