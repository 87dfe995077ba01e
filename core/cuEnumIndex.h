// The number of an enumerator, for the enums whose values index arrays and tables.
#pragma once

#include <cstddef>
#include <type_traits>

// The enumerator's value as an index: `FFonts[Index(TSheetThemeFont::Value)]`.
template <class E>
  requires std::is_enum_v<E>
constexpr std::size_t Index(E value) {
  return std::size_t(std::underlying_type_t<E>(value));
}
