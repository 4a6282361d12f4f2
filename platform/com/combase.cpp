/*
 * Counts CoInitialize calls per thread, gives out task memory from malloc, and holds the reference
 * release and interface lookup that CUnknown objects share.
 */
#include "platform/com/combase.h"

#include <cstdlib>

#include "platform/com/cunknown.h"

namespace {

thread_local int t_initCount = 0;

}  // namespace

HRESULT CoInitialize(void*) {
  return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (t_initCount > 0) --t_initCount;
}

void* CoTaskMemAlloc(std::size_t bytes) {
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void CoTaskMemFree(void* p) {
  std::free(p);
}

ULONG CUnknown::NonDelegatingRelease() {
  // The result is kept in a local because m_cRef is gone once the object has deleted itself.
  const ULONG left = --m_cRef;
  if (left == 0) delete this;
  return left;
}

HRESULT GetInterface(IUnknown* p, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = p;
  p->AddRef();
  return S_OK;
}

HRESULT AnswerQueryInterface(REFIID riid, void** ppv,
                             std::initializer_list<InterfaceEntry> entries) {
  if (ppv == nullptr) return E_POINTER;
  // Entries are tried in order, so an id listed twice gets the earlier entry's pointer.
  for (const InterfaceEntry& entry : entries)
    for (const IID& id : entry.ids)
      if (riid == id) return GetInterface(entry.pointer, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}
