// Character classes of the command language and of the file formats. They
// take an int so that a file reader's answers (a character 0..255, or a
// negative end-of-file or failure value) can be tested as they come.
#pragma once

namespace quelmar {

constexpr bool IsDigit(int ch) { return ch >= '0' && ch <= '9'; }
constexpr bool IsUpperLetter(int ch) { return ch >= 'A' && ch <= 'Z'; }
constexpr bool IsLowerLetter(int ch) { return ch >= 'a' && ch <= 'z'; }

}  // namespace quelmar
