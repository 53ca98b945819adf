// Support for the generated field accessors (structs.gen.h), and the home of the
// hand-written ones: IntraMatrix, InterMatrix and ChromaIntraMatrix of
// AVCodecContext, ExtendedData of AVFrame and ItemName of AVClass are declared
// inside their classes by the generator and defined in fields.cpp.
#pragma once

#include <cstring>
#include <functional>
#include <type_traits>

#include "third_party/ffmpeg-morvik/ffmpeg.h"

namespace morvik {

// A class's item_name function as AVClass::ItemName gives it: takes a context of
// the class and gives its name, a text that is never released (absent for NULL).
using ItemNameFunc = std::function<CStr(void* ctx)>;

}  // namespace morvik

namespace morvik::detail {

// Enumeration fields are copied as their 32 bits. FFmpeg's C enumerations have a
// narrower range of values in C++ than the 32 bits they occupy, so neither a load
// nor a store goes through the C enumeration type: any 32-bit value, named by
// FFmpeg or not, passes unchanged in both directions. Each compiles to one load or
// one store.
template <class E, class Field>
inline E LoadEnum(const Field& field) {
  static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(Field));
  E v;
  std::memcpy(&v, &field, sizeof v);
  return v;
}

template <class Field, class E>
inline void StoreEnum(Field& field, E v) {
  static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(Field));
  std::memcpy(&field, &v, sizeof v);
}

}  // namespace morvik::detail
