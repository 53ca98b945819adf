// Typed views of arrays in FFmpeg's memory. A view records the address of element
// 0, the distance between elements and how one element is loaded and stored; it
// copies nothing, owns nothing and holds no length: callers stay within the count
// that FFmpeg gives.
#pragma once

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

namespace morvik {

template <class T>
class Array {
 public:
  void* ptr = nullptr;
  std::uint64_t elemSize = 0;
  T (*loadPtr)(void*) = nullptr;
  void (*storePtr)(void*, T) = nullptr;

  Array() = default;  // the absent view
  Array(void* base, std::uint64_t size, T (*load)(void*), void (*store)(void*, T))
      : ptr(base), elemSize(size), loadPtr(load), storePtr(store) {}

  explicit operator bool() const { return ptr != nullptr; }

  // Neither the index nor the base is checked.
  T Get(std::uint64_t i) const { return loadPtr(at(i)); }
  void Set(std::uint64_t i, T v) const { storePtr(at(i), v); }

  // Releases the block of elements (not what they point to) with av_free and
  // clears the base; only for a block that the caller owns.
  void Free() {
    av_free(ptr);
    ptr = nullptr;
  }

  void* RawPtr() const { return ptr; }

 private:
  void* at(std::uint64_t i) const { return static_cast<char*>(ptr) + i * elemSize; }
};

// A view with the given base, element size and element operations.
template <class T>
Array<T> newArray(void* base, std::uint64_t elemSize, T (*load)(void*), void (*store)(void*, T)) {
  return Array<T>(base, elemSize, load, store);
}

namespace arraydetail {

// Elements are read and written with memcpy: FFmpeg's memory is reached through
// an untyped address and need not be aligned for T.
template <class Native>
Native loadNative(void* p) {
  Native v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class Native>
void storeNative(void* p, Native v) {
  std::memcpy(p, &v, sizeof v);
}

inline std::int64_t loadInt(void* p) { return loadNative<int>(p); }  // sign-extends
inline void storeInt(void* p, std::int64_t v) { storeNative<int>(p, static_cast<int>(v)); }

}  // namespace arraydetail

// The four plain-element conversions. Each gives a view over whatever address it
// is given, NULL included: callers test a pointer field before converting it.

// uint16_t elements: loads zero-extend, stores write 16 bits.
inline Array<std::uint16_t> ToUint16Array(const void* base) {
  return newArray<std::uint16_t>(const_cast<void*>(base), sizeof(std::uint16_t),
                                 arraydetail::loadNative<std::uint16_t>,
                                 arraydetail::storeNative<std::uint16_t>);
}

// Native int elements seen as signed 64-bit: loads sign-extend, stores write the low 32 bits.
inline Array<std::int64_t> ToIntArray(const void* base) {
  return newArray<std::int64_t>(const_cast<void*>(base), sizeof(int), arraydetail::loadInt,
                                arraydetail::storeInt);
}

// uint64_t elements, as they are.
inline Array<std::uint64_t> ToUint64Array(const void* base) {
  return newArray<std::uint64_t>(const_cast<void*>(base), sizeof(std::uint64_t),
                                 arraydetail::loadNative<std::uint64_t>,
                                 arraydetail::storeNative<std::uint64_t>);
}

// uint8_t* elements as untyped addresses; NULL stays NULL.
inline Array<void*> ToUint8PtrArray(const void* base) {
  return newArray<void*>(const_cast<void*>(base), sizeof(std::uint8_t*), arraydetail::loadNative<void*>,
                         arraydetail::storeNative<void*>);
}

}  // namespace morvik
