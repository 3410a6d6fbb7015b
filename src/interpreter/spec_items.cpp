#include "interpreter/spec_items.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/command_table.hpp"

namespace quelmar {

namespace {

// For every code and position 0..19, where the walk below stops: the
// first position from there holding a kind letter or ".", at most 19.
// The specs are constants (constant-initialised), so this table is made
// before any parse.
using NextItems = std::array<std::array<std::int8_t, 20>, kCommandCount>;
const NextItems kNextItem = [] {
  NextItems next{};
  for (int code = 0; code < kCommandCount; ++code) {
    for (int from = 0; from <= 19; ++from) {
      int position = from;
      while (position < 19) {
        const char ch = SpecChar(code, position);
        if (IsSpecLetter(ch) || ch == '.') break;
        ++position;
      }
      next[static_cast<std::size_t>(code)][static_cast<std::size_t>(from)] =
          static_cast<std::int8_t>(position);
    }
  }
  return next;
}();

}  // namespace

void NextSpecItem(int code, int& position, int& mark) {
  if (position >= 0 && position <= 19) {
    position = kNextItem.at(static_cast<std::size_t>(code))[static_cast<std::size_t>(position)];
  }
  mark = position;
}

}  // namespace quelmar
