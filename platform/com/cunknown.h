#pragma once
// The reference count every object of the platform layer is built on. The count starts at 0:
// whoever creates an object takes the first reference (through QueryInterface, AddRef or a
// ComPtr), and the object deletes itself when the last one is released.

#include <atomic>
#include <initializer_list>

#include "platform/com/combase.h"

class CUnknown {
 public:
  explicit CUnknown(const char* name) : m_pObjectName(name) {}
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;
  virtual ~CUnknown() = default;

  ULONG NonDelegatingAddRef() { return ++m_cRef; }
  ULONG NonDelegatingRelease();
  // The derived class answers for the interfaces it implements (GetInterface), IID_IUnknown
  // included, and sets *ppv to null with E_NOINTERFACE for the others.
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;

  const char* ObjectName() const { return m_pObjectName; }

 protected:
  std::atomic<ULONG> m_cRef{0};
  const char* m_pObjectName;
};

// The interface methods of a class that derives from CUnknown and from its interfaces.
#define DECLARE_IUNKNOWN                                     \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { \
    return NonDelegatingQueryInterface(riid, ppv);           \
  }                                                          \
  ULONG AddRef() override {                                  \
    return NonDelegatingAddRef();                            \
  }                                                          \
  ULONG Release() override {                                 \
    return NonDelegatingRelease();                           \
  }

// Stores p in *ppv with a reference; E_POINTER for a null ppv.
HRESULT GetInterface(IUnknown* p, void** ppv);

// An interface an object answers for: the ids that name it and the pointer it hands out.
struct InterfaceEntry {
  std::initializer_list<IID> ids;
  IUnknown* pointer;
};
// The body of an object's QueryInterface: E_POINTER for a null ppv; the pointer of the first
// entry that riid names, with a reference; else a null *ppv and E_NOINTERFACE.
HRESULT AnswerQueryInterface(REFIID riid, void** ppv,
                             std::initializer_list<InterfaceEntry> entries);
