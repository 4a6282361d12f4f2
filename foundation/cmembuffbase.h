#pragma once
// Growable buffer of plain elements and owning holders of polymorphic objects.

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// A growable array of raw elements: no constructors or destructors run on them, and a grown
// block keeps the old prefix but is not zero-filled (realloc semantics). Allocation failure is
// never thrown: the buffer becomes empty and callers test Get() or GetCount().
template <typename T>
class CMemBuffBase {
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied as raw bytes");

 public:
  explicit CMemBuffBase(int n = 0) {
    if (n > 0) {
      m_pData = static_cast<T*>(std::malloc(Bytes(n)));
      if (m_pData) m_nCount = n;
    }
  }
  CMemBuffBase(const CMemBuffBase&) = delete;
  CMemBuffBase& operator=(const CMemBuffBase&) = delete;

  virtual ~CMemBuffBase() { std::free(m_pData); }

  // Sets the count to n. Resize(0) keeps the block; a failed reallocation leaves the buffer empty.
  virtual void Resize(int n) {
    if (n < 0) n = 0;
    if (n > 0 && n != m_nCount) {
      void* p = std::realloc(m_pData, Bytes(n));
      if (!p) std::free(m_pData);
      m_pData = static_cast<T*>(p);
    }
    m_nCount = m_pData ? n : 0;
  }

  // Grows to n elements when the buffer holds fewer; never shrinks.
  virtual T* Reserve(int n) {
    if (m_nCount < n) Resize(n);
    return m_pData;
  }

  virtual int Fill(int value) { return FillCount(value, m_nCount); }

  // Byte-wise fill of the first n elements with the low byte of value, as memset.
  virtual int FillCount(int value, int n) {
    if (!m_pData || n < 0 || m_nCount < n) return 0;
    std::memset(m_pData, value & 0xFF, Bytes(n));
    return 1;
  }

  virtual int CopyFrom(const CMemBuffBase<T>* other) {
    if (!other) return 0;
    return CopyIn(other->Get(), other->GetCount());
  }

  // Copies n elements to the start of the block. The buffer does not grow: the caller sizes it
  // first, and a copy that would run past the counted elements is refused.
  virtual int CopyIn(const T* source, int n) {
    if (!m_pData || n < 0 || n > m_nCount) return 0;
    if (n > 0) {
      if (!source) return 0;
      // The source may lie in this block (a buffer copied from itself).
      std::memmove(m_pData, source, Bytes(n));
    }
    return 1;
  }

  virtual int GetCount() const { return m_nCount; }
  virtual int GetByteSize() const { return static_cast<int>(Bytes(m_nCount)); }

  virtual void Free() {
    std::free(m_pData);
    m_pData = nullptr;
    m_nCount = 0;
  }

  T* Get() const { return m_pData; }

 private:
  static std::size_t Bytes(int n) { return static_cast<std::size_t>(n) * sizeof(T); }

  T* m_pData = nullptr;
  int m_nCount = 0;
};

// Owns at most one object and deletes it, through its virtual destructor, when it is cleared,
// replaced or destroyed.
template <typename T>
class CMemBuffClassBase {
 public:
  CMemBuffClassBase() = default;
  CMemBuffClassBase(const CMemBuffClassBase&) = delete;
  CMemBuffClassBase& operator=(const CMemBuffClassBase&) = delete;

  virtual ~CMemBuffClassBase() {
    static_assert(std::has_virtual_destructor_v<T>, "the held class is deleted through its base");
    delete m_pObject;
  }

  virtual void Clear() {
    static_assert(std::has_virtual_destructor_v<T>, "the held class is deleted through its base");
    if (m_pObject) {
      delete m_pObject;
      m_pObject = nullptr;
    }
  }

  virtual void Attach(T* p) {
    // Attaching the object already held must not delete it under the caller.
    if (p && p == m_pObject) return;
    Clear();
    m_pObject = p;
  }

  T* Get() const { return m_pObject; }

 private:
  T* m_pObject = nullptr;
};

// The same holder, holding a default-constructed T from its construction on.
template <typename T>
class CMemBuffClassBaseConst : public CMemBuffClassBase<T> {
 public:
  CMemBuffClassBaseConst() { this->Attach(new (std::nothrow) T()); }
};
