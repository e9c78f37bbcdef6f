#pragma once
// Included ahead of every source of the web build: fills in what the C++20
// library of the installed Emscripten lacks, so that the core compiles as
// it stands. Each piece steps aside where the library has its own.

#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
