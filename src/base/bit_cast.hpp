// The bits of a value read as another type of the same size, as
// std::bit_cast does; not every C++ library the program is built with has
// that one yet.
#pragma once

#include <cstring>
#include <type_traits>

namespace quelmar {

template <typename To, typename From>
To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

}  // namespace quelmar
