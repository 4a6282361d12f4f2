#pragma once
// Holds one reference to an interface and releases it when it is reset, reassigned or destroyed.

#include <cstddef>
#include <utility>

#include "platform/com/combase.h"

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}  // NOLINT: a null holder converts as a null pointer does
  // Takes a reference of its own; the caller keeps the one it has.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over the reference the caller holds (a pointer an out parameter received).
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }

  void Reset() {
    // Cleared first, so that a Release that reaches back into the owner sees no pointer.
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Hands the reference to the caller.
  [[nodiscard]] T* Detach() { return std::exchange(p_, nullptr); }
  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // For an out parameter (T**): the held reference is released first, the callee's stays.
  T** Put() {
    Reset();
    return &p_;
  }
  // The same for the void** of QueryInterface and CoCreateInstance.
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  // QueryInterface into another holder; *out is cleared when it fails.
  template <class U>
  HRESULT As(REFIID iid, ComPtr<U>* out) const {
    if (!out) return E_POINTER;
    if (!p_) {
      out->Reset();
      return E_POINTER;
    }
    return p_->QueryInterface(iid, out->PutVoid());
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};
