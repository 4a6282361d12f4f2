#pragma once
// The part of the media graph interfaces that the converter's decoders call: the filter
// graph manager, pins, media types, the Sample Grabber, the File Writer, media control, duration
// and events. Built on FFmpeg underneath; see the class ids below for the filters it provides.

#include <cstdint>

#include "platform/com/combase.h"

using LONG_PTR = std::intptr_t;
using BSTR = OLECHAR*;
using REFTIME = double;           // seconds
using REFERENCE_TIME = LONGLONG;  // units of 100 ns; byte offsets for stream media types
using OAEVENT = LONG_PTR;
using OAFilterState = LONG;

// ---- result codes -------------------------------------------------------------------------------
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHResult(0x80040200u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHResult(0x80040204u);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHResult(0x80040207u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHResult(0x80040209u);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeHResult(0x8004020Au);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = MakeHResult(0x8004020Bu);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = MakeHResult(0x8004020Du);
inline constexpr HRESULT VFW_E_BADALIGN = MakeHResult(0x8004020Eu);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = MakeHResult(0x8004020Fu);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = MakeHResult(0x80040210u);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = MakeHResult(0x80040211u);
inline constexpr HRESULT VFW_E_SIZENOTSET = MakeHResult(0x80040212u);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeHResult(0x80040216u);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHResult(0x80040217u);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHResult(0x80040218u);
inline constexpr HRESULT VFW_E_NOT_STOPPED = MakeHResult(0x80040224u);
inline constexpr HRESULT VFW_E_WRONG_STATE = MakeHResult(0x80040227u);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHResult(0x8004022Au);
inline constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = MakeHResult(0x80040240u);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHResult(0x80040249u);
// Win32 errors as results: file not found, access denied, read fault.
inline constexpr HRESULT HRESULT_FILE_NOT_FOUND = MakeHResult(0x80070002u);
inline constexpr HRESULT HRESULT_ACCESS_DENIED = MakeHResult(0x80070005u);
inline constexpr HRESULT HRESULT_READ_FAULT = MakeHResult(0x8007001Eu);

// ---- ids ----------------------------------------------------------------------------------------
extern const IID IID_IPersist;
extern const IID IID_IBaseFilter;
extern const IID IID_IMediaFilter;
extern const IID IID_IPin;
extern const IID IID_IEnumPins;
extern const IID IID_IFilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaPosition;
extern const IID IID_IMediaEvent;
extern const IID IID_IMediaEventEx;
extern const IID IID_IMediaEventSink;
extern const IID IID_IMediaSample;
extern const IID IID_IMemAllocator;
extern const IID IID_IMemInputPin;
extern const IID IID_ISampleGrabber;
extern const IID IID_ISampleGrabberCB;
extern const IID IID_IFileSinkFilter;
extern const IID IID_IOpenStallGuard;
extern const IID IID_IDecodeThreads;

extern const CLSID CLSID_FilterGraph;
extern const CLSID CLSID_SampleGrabber;
extern const CLSID CLSID_FileWriter;
extern const CLSID CLSID_MemoryAllocator;

extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Stream;
extern const GUID MEDIASUBTYPE_PCM;
extern const GUID MEDIASUBTYPE_IEEE_FLOAT;
extern const GUID MEDIASUBTYPE_WAVE;
extern const GUID FORMAT_WaveFormatEx;
extern const GUID FORMAT_None;

// WAVEFORMATEXTENSIBLE comes with wintypes.h.

// ---- interfaces ---------------------------------------------------------------------------------

struct AM_MEDIA_TYPE {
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

// Frees the format block (and the extra interface) of a media type, not the record itself.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a media type that was allocated with CoTaskMemAlloc, format block included.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy: the target's format block is newly allocated. E_OUTOFMEMORY when that fails.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

struct ALLOCATOR_PROPERTIES {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
};

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};

struct IMediaSample : IUnknown {
  virtual HRESULT GetPointer(BYTE** ppBuffer) = 0;
  virtual LONG GetSize() = 0;
  virtual HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  // Null start clears both times.
  virtual HRESULT SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  virtual LONG GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(LONG length) = 0;
};

struct IMemAllocator : IUnknown {
  virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) = 0;
  virtual HRESULT Commit() = 0;
  // Releases the buffers once they are all returned; a waiting GetBuffer fails at once.
  virtual HRESULT Decommit() = 0;
  // Waits for a free buffer; VFW_E_NOT_COMMITTED when the allocator is decommitted.
  virtual HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                            REFERENCE_TIME* pEndTime, DWORD flags) = 0;
};

struct IPin;
struct IBaseFilter;
struct IFilterGraph;

struct IEnumPins : IUnknown {
  virtual HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cPins) = 0;
  virtual HRESULT Reset() = 0;
};

struct IPin : IUnknown {
  // Output pins: connect to pReceivePin with pmt, or with the first of this pin's types the
  // receiving pin accepts when pmt is null.
  virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
  // Input pins: accept or refuse a connection from pConnector with the type pmt.
  virtual HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT Disconnect() = 0;
  // The peer with a reference, or VFW_E_NOT_CONNECTED.
  virtual HRESULT ConnectedTo(IPin** ppPin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* pPinDir) = 0;
  // The owning filter, with a reference.
  virtual HRESULT QueryFilter(IBaseFilter** ppFilter) = 0;
  // S_OK when the pin would accept the type, else S_FALSE.
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
  // The pin's own preferred types, in order: S_OK with a copy in *pmt, VFW_S_NO_MORE_ITEMS past
  // the end. (The platform hands out an enumerator; the graph here only needs the list.)
  virtual HRESULT GetPreferredType(int index, AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT EndOfStream() = 0;
};

struct IMemInputPin : IUnknown {
  virtual HRESULT GetAllocator(IMemAllocator** ppAllocator) = 0;
  virtual HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) = 0;
  // S_OK: go on; S_FALSE: the receiver wants no more samples; a failure stops the stream.
  virtual HRESULT Receive(IMediaSample* pSample) = 0;
};

struct IMediaFilter : IPersist {
  virtual HRESULT Stop() = 0;
  virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
  virtual HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) = 0;
};

struct IBaseFilter : IMediaFilter {
  virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
  // Called by the graph when the filter is added (pGraph, name) or removed (null). The filter
  // keeps the graph without a reference.
  virtual HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
};

struct IFilterGraph : IUnknown {
  virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
  virtual HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
};

struct IGraphBuilder : IFilterGraph {
  // Connects the two pins, inserting a format converter between them when they do not agree.
  virtual HRESULT Connect(IPin* ppinOut, IPin* ppinIn) = 0;
  // Builds a playback graph for the file: source, converters as needed, audio renderer.
  virtual HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
  // The file's source filter (it demuxes and decodes the first audio stream), with a reference.
  virtual HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                  IBaseFilter** ppFilter) = 0;
};

struct IMediaControl : IUnknown {
  // Starts one streaming thread per source; returns at once.
  virtual HRESULT Run() = 0;
  // Stops the streaming threads and waits for them.
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(LONG msTimeout, OAFilterState* pfs) = 0;
};

struct IMediaPosition : IUnknown {
  // Seconds; E_NOTIMPL with 0 when no filter knows the length.
  virtual HRESULT get_Duration(REFTIME* plength) = 0;
};

// Event codes.
inline constexpr LONG EC_COMPLETE = 0x01;
inline constexpr LONG EC_USERABORT = 0x02;
inline constexpr LONG EC_ERRORABORT = 0x03;
inline constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;

struct IMediaEvent : IUnknown {
  // E_ABORT after the time-out with no event queued.
  virtual HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                           LONG msTimeout) = 0;
  // Waits until the graph completed or aborted; E_ABORT on time-out.
  virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* pEvCode) = 0;
  virtual HRESULT FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};

struct IMediaEventEx : IMediaEvent {
  // Where the platform posts a window message for each queued event, this layer has no windows:
  // the graph calls the function, on the thread that queued the event (often the streaming
  // thread), after the event is in the queue. Null removes it.
  virtual HRESULT SetNotifyCallback(void (*callback)(void* context), void* context) = 0;
};

// This layer's own, on the filter graph: how long a source the graph opens may wait for its input
// to deliver anything while it is being opened (a named pipe nobody writes to, a hung share)
// before it takes the input for stalled and fails. Applies to the sources added afterwards.
struct IOpenStallGuard : IUnknown {
  // 3000 ms until set; E_INVALIDARG for 0.
  virtual HRESULT SetOpenStallTimeout(DWORD msTimeout) = 0;
};

// This layer's own, on the filter graph: how many threads the decoder of a source the graph opens
// may use, for the codecs that decode several frames or slices at once (FLAC, ALAC, WavPack, TTA,
// TAK, DSD); the others decode on the streaming thread alone. The samples are the same on any
// number. Applies to the sources added afterwards.
struct IDecodeThreads : IUnknown {
  // 1 until set; 0: as many as the processors this process may run on.
  virtual HRESULT SetDecodeThreads(DWORD count) = 0;
};

struct IMediaEventSink : IUnknown {
  virtual HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

struct ISampleGrabberCB : IUnknown {
  virtual HRESULT SampleCB(double SampleTime, IMediaSample* pSample) = 0;
  virtual HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) = 0;
};

struct ISampleGrabber : IUnknown {
  virtual HRESULT SetOneShot(BOOL OneShot) = 0;
  // The type the input accepts; GUID_NULL fields match anything. An audio PCM type is accepted
  // only as 16-bit PCM of one or two channels, so the graph converts everything else; audio of
  // any subtype takes the source's own PCM or floating point as its wave format gives it.
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) = 0;
  virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) = 0;
  // Kept for the caller's sake; this grabber never keeps a copy of the samples.
  virtual HRESULT SetBufferSamples(BOOL BufferThem) = 0;
  // WhichMethodToCallback: 0 SampleCB, 1 BufferCB. The grabber holds a reference.
  virtual HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) = 0;
};

struct IFileSinkFilter : IUnknown {
  virtual HRESULT SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
  // *ppszFileName is allocated with CoTaskMemAlloc.
  virtual HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;
};

// Creates one of the layer's objects: CLSID_FilterGraph, CLSID_SampleGrabber, CLSID_FileWriter,
// CLSID_MemoryAllocator. An outer object is refused (CLASS_E_NOAGGREGATION).
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv);
