/*
 * Defines the interface, class and media type ids that the layer compares and hands out. Ids that
 * share their last eleven parts are built by a small family helper from the first number alone;
 * the rest are spelled out through Base. The helpers are constexpr and their arguments constants,
 * so the ids are filled in before any dynamic initialisation runs, and static objects elsewhere
 * can use them. Callers and layer must agree on each value, since a changed digit makes a lookup
 * fail without a compile error.
 */
#include "platform/dshow/dshow.h"

namespace {

constexpr GUID Base(DWORD d1, WORD d2, WORD d3, BYTE b0, BYTE b1, BYTE b2, BYTE b3, BYTE b4,
                    BYTE b5, BYTE b6, BYTE b7) {
  return GUID{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};
}
// The media graph's interface family {56A868xx-0AD4-11CE-B03A-0020AF0BA770}.
constexpr GUID Quartz(DWORD d1) {
  return Base(d1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
}
// Wave format tags and four-character codes as ids {xxxxxxxx-0000-0010-8000-00AA00389B71}.
constexpr GUID FourCC(DWORD d1) {
  // WAVE_FORMAT_PCM, which is 1, becomes {00000001-0000-0010-8000-00AA00389B71}.
  return Base(d1, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
}
constexpr GUID Stream(DWORD d1) {
  return Base(d1, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
}
// The family of the basic COM interfaces: 0x0000010C gives {0000010C-0000-0000-C000-000000000046}.
constexpr GUID Ole(DWORD d1) {
  return Base(d1, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
}

}  // namespace

const IID IID_IPersist = Ole(0x0000010C);
const IID IID_IPin = Quartz(0x56A86891);
const IID IID_IEnumPins = Quartz(0x56A86892);
const IID IID_IBaseFilter = Quartz(0x56A86895);
const IID IID_IMediaFilter = Quartz(0x56A86899);
const IID IID_IMediaSample = Quartz(0x56A8689A);
const IID IID_IMemAllocator = Quartz(0x56A8689C);
const IID IID_IMemInputPin = Quartz(0x56A8689D);
const IID IID_IFilterGraph = Quartz(0x56A8689F);
const IID IID_IMediaEventSink = Quartz(0x56A868A2);
const IID IID_IGraphBuilder = Quartz(0x56A868A9);
const IID IID_IMediaControl = Quartz(0x56A868B1);
const IID IID_IMediaPosition = Quartz(0x56A868B2);
const IID IID_IMediaEvent = Quartz(0x56A868B6);
const IID IID_IMediaEventEx = Quartz(0x56A868C0);
const IID IID_ISampleGrabber =
    Base(0x6B652FFF, 0x11FE, 0x4FCE, 0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F);
const IID IID_ISampleGrabberCB =
    Base(0x0579154A, 0x2B53, 0x4994, 0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85);
const IID IID_IFileSinkFilter =
    Base(0xA2104830, 0x7C70, 0x11CF, 0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);

const CLSID CLSID_FilterGraph = Stream(0xE436EBB3);
const CLSID CLSID_SampleGrabber =
    Base(0xC1F400A0, 0x3F08, 0x11D3, 0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37);
const CLSID CLSID_FileWriter =
    Base(0x8596E5F0, 0x0DA5, 0x11D0, 0xBD, 0x21, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
const CLSID CLSID_MemoryAllocator =
    Base(0x1E651CC0, 0xB199, 0x11D0, 0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C, 0x45);

// The characters are packed with the first in the lowest byte: 'a' is 0x61, the end of 0x73647561,
// and 's' is 0x73, its start.
const GUID MEDIATYPE_Audio = FourCC(0x73647561);  // 'auds'
const GUID MEDIATYPE_Video = FourCC(0x73646976);  // 'vids'
const GUID MEDIATYPE_Stream = Stream(0xE436EB83);
const GUID MEDIASUBTYPE_PCM = FourCC(WAVE_FORMAT_PCM);
const GUID MEDIASUBTYPE_IEEE_FLOAT = FourCC(WAVE_FORMAT_IEEE_FLOAT);
const GUID MEDIASUBTYPE_WAVE = Stream(0xE436EB8B);
const GUID FORMAT_WaveFormatEx =
    Base(0x05589F81, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
const GUID FORMAT_None =
    Base(0x0F6417D6, 0xC318, 0x11D0, 0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
