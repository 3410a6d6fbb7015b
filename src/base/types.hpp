// Basic types shared by every subsystem: single-precision reals, 16-bit
// integers, fixed-width blank-padded names, and the kinds of arguments,
// tokens and matrices.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quelmar {

using Int16 = std::int16_t;
using Real = float;

// Command codes with a fixed meaning for the interpreter itself.
constexpr std::uint8_t kCodeCancel = 3;
constexpr std::uint8_t kCodeQuit = 28;
// No command recognised yet on the current line.
constexpr std::uint8_t kNoCommand = 0xFF;
constexpr int kCommandCount = 49;  // codes 0..48

constexpr int kLineWidth = 80;     // columns 1..80 of a typed line
constexpr int kPoolSize = 4096;    // entries of the pool, positions 1..4096
constexpr int kMaxTokens = 19;     // including the end marker
constexpr int kMaxArguments = 19;
constexpr int kNameLength = 10;
constexpr int kFileNameLength = 24;

// A blank-padded fixed-width field of characters.
template <std::size_t N>
struct FixedText {
  std::array<char, N> c;

  FixedText() { c.fill(' '); }
  explicit FixedText(const std::string& s) {
    c.fill(' ');
    for (std::size_t i = 0; i < N && i < s.size(); ++i) c[i] = s[i];
  }
  // The text without its trailing blanks.
  std::string Trimmed() const {
    std::size_t n = N;
    while (n > 0 && c[n - 1] == ' ') --n;
    return std::string(c.data(), n);
  }
  bool operator==(const FixedText& other) const { return c == other.c; }
};

using MatrixName = FixedText<kNameLength>;
using FileName = FixedText<kFileNameLength>;

enum class ArgumentKind : std::uint8_t {
  Matrix = 0,
  MatrixList = 1,
  FileName = 2,
  Integer = 3,
  Real = 4,
  NewMatrix = 5,
};

enum class TokenKind : std::uint8_t {
  MatrixName = 0,
  All = 1,
  FileName = 2,
  Integer = 3,
  Real = 4,
  NewName = 5,
  EndMarker = 6,
};

enum class MatrixKind : std::uint8_t {
  Plain = 0,
  Eigenvectors = 1,
  Reduced = 2,
};

}  // namespace quelmar
