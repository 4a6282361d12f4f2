#pragma once
// The little of COM that the platform layer's objects need: the base interface, thread
// initialisation and the allocator of memory handed across interfaces.

#include <cstddef>

#include "platform/win/wintypes.h"

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL = 0x17;

inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);

inline constexpr IID IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Objects go away through Release, never through an interface pointer.
  ~IUnknown() = default;
};

// The objects here may be used from any thread; the count only lets a nested call answer
// S_FALSE as the platform does. CoUninitialize pairs with every call, whatever it returned.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Never null for a size of 0; null when out of memory.
void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* p);
