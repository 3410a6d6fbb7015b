// Where the console's lines come from, so that a report can name the file
// and line that led to it.
#pragma once

#include <cstddef>
#include <string_view>

namespace quelmar {

// The file the input is reading now. Files read one after the other are
// told apart by their place, so that one named twice counts its lines
// afresh the second time.
struct InputFile {
  std::size_t index = 0;
  std::string_view name;
  // A person types this file's lines and sees them, reports included.
  bool typed = false;
};

class InputOrigin {
 public:
  virtual ~InputOrigin() = default;
  // The file of the line last read; the input moves to the next file only
  // when a read asks for more than the current one holds.
  virtual InputFile CurrentFile() const = 0;
};

}  // namespace quelmar
