// ComPtr: owns one reference on an interface pointer (AddRef on copy, Release on destruction).
#pragma once

#include <utility>

#include "platform/com/com_abi.h"

namespace platform::com {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference on `object`.
  explicit ComPtr(T* object) : m_object(object) {
    if (m_object) m_object->AddRef();
  }
  // Takes over a reference the caller already owns (for example from QueryInterface).
  static ComPtr Adopt(T* object) {
    ComPtr owner;
    owner.m_object = object;
    return owner;
  }
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& other) : ComPtr(other.m_object) {}
  ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  // Releases the reference held and hands out the slot for an out parameter.
  T** Receive() {
    Reset();
    return &m_object;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
  // Gives the reference to the caller.
  T* Detach() { return std::exchange(m_object, nullptr); }
  void Reset() {
    if (T* object = std::exchange(m_object, nullptr)) object->Release();
  }
  // QueryInterface for U; empty on failure.
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> other;
    if (m_object) m_object->QueryInterface(U::kIid, other.ReceiveVoid());
    return other;
  }

 private:
  T* m_object = nullptr;
};

}  // namespace platform::com
