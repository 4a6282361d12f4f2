#pragma once
// The little of COM the platform layer's objects need: reference-counted interfaces, the
// allocator of memory handed across interfaces, thread initialisation.

#include <cstddef>
#include <cstdint>

#include "platform/win/wintypes.h"

using LONG_PTR = std::intptr_t;
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using REFTIME = double;           // seconds
using REFERENCE_TIME = LONGLONG;  // units of 100 ns; byte offsets for stream media types
using OAEVENT = LONG_PTR;
using OAFilterState = LONG;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL = 0x17;

inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* p);

extern const IID IID_IUnknown;

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
