// A pointer field inside engine data: 4 bytes, as in every stored layout.
// Engine memory lies below 2 GiB, so the address fits; a value that does not
// fit is a fault in the caller and ends the process rather than truncate.
#pragma once

#include <cstdint>
#include <cstdlib>

[[noreturn]] void ptr32Overflow(const void* p);

template <class T>
class ptr32 {
 public:
  ptr32() = default;
  ptr32(std::nullptr_t) : v_(0) {}
  ptr32(T* p) : v_(Narrow(p)) {}

  ptr32& operator=(T* p) {
    v_ = Narrow(p);
    return *this;
  }
  ptr32& operator=(std::nullptr_t) {
    v_ = 0;
    return *this;
  }

  T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(v_)); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return v_ != 0; }

  // The raw 32-bit word, as stored in images and compared by address.
  uint32_t word() const { return v_; }
  static ptr32 FromWord(uint32_t w) {
    ptr32 p;
    p.v_ = w;
    return p;
  }

 private:
  static uint32_t Narrow(T* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a > 0x7FFFFFFFu) ptr32Overflow(p);
    return static_cast<uint32_t>(a);
  }
  uint32_t v_ = 0;
};
static_assert(sizeof(ptr32<int>) == 4);

// The 32-bit word of a low address (a method table, a block, a static record).
inline uint32_t LowWord(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a > 0x7FFFFFFFu) ptr32Overflow(p);
  return static_cast<uint32_t>(a);
}
template <class T>
inline T* FromLowWord(uint32_t w) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(w));
}
