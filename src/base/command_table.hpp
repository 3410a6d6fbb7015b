// The constant tables of the command language: one row per command code
// (key, argument spec, English template, executing module, and the full
// word and help category that Help and completion show), the phrases of
// the templates, the kind labels, the default-name suffixes and the
// character classes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/characters.hpp"
#include "base/types.hpp"

namespace quelmar {

struct Session;
using ModuleEntry = void (*)(Session&);

// The help categories in menu order, numbered 1..7 as Help numbers its
// files; Overview explains the program as a whole and holds no command.
enum class HelpCategory : std::uint8_t {
  None = 0,  // the unused code 36
  Computing,
  Operating,
  Altering,
  Moving,
  Informing,
  Controlling,
  Overview,
};

struct CommandRow {
  std::string_view key;       // 3 letters; empty for the unused code 36
  std::string_view spec;      // up to 19 characters, ending with "."
  std::string_view templ;     // up to 36 characters, ending with ":"
  ModuleEntry module;         // nullptr: nothing is done
  std::string_view word;      // the full word as the help menu shows it
  HelpCategory category;      // whose help file and menu entry it has
  // Where the help menu shows the word: 10 * line + place on that line
  // (23: third word of the category's second line). The menu neither
  // follows the codes nor breaks its lines by width alone.
  std::uint8_t menuPlace;
};

const CommandRow& Command(int code);

// The specs blank-padded to 19 like the stored fields, at positions
// 1..19 ([0] unused; all "\0" for the empty entries of codes 14, 16
// and 36). Read at every step of every parse, so SpecChar is inline.
using PaddedSpec = std::array<char, 20>;
extern const std::array<PaddedSpec, kCommandCount> kPaddedSpecs;

// Characters of the spec and template of a code at 1-based positions,
// blank-padded to 19 and 36 like the stored fields ("\0" for the empty
// entries of codes 14, 16 and 36).
inline char SpecChar(int code, int position) {
  if (position < 1 || position > 19) return '\0';
  return kPaddedSpecs.at(static_cast<std::size_t>(code))[static_cast<std::size_t>(position)];
}
char TemplateChar(int code, int position);

// Phrase d (1..9) without its trailing blanks.
std::string_view Phrase(int digit);

// Label of an argument kind, without trailing blanks.
std::string_view KindLabel(ArgumentKind kind);

// Suffix of default result names for the codes 39..45.
std::string_view ResultSuffix(int code);

// The characters of the command language: letters, digits and
// ' "'(),+-./:; (the blank among them).
constexpr bool IsAllowedCharacter(char ch) {
  if (IsUpperLetter(ch) || IsLowerLetter(ch) || IsDigit(ch)) return true;
  switch (ch) {
    case ' ': case '"': case '\'': case '(': case ')': case '+':
    case ',': case '-': case '.': case '/': case ':': case ';':
      return true;
    default:
      return false;
  }
}
inline bool IsSpecLetter(char ch) {
  switch (ch) {
    case 'A': case 'F': case 'I': case 'M': case 'N': case 'R':
      return true;
    default:
      return false;
  }
}

// The command codes by name (3 is kCodeCancel and 28 kCodeQuit; 36 is unused).
constexpr int kAdd = 0;
constexpr int kAppend = 1;
constexpr int kAugment = 2;
constexpr int kChange = 4;
constexpr int kColumns = 5;
constexpr int kCopy = 6;
constexpr int kCreate = 7;
constexpr int kDecimal = 8;
constexpr int kDelete = 9;
constexpr int kDescribe = 10;
constexpr int kDisplay = 11;
constexpr int kDominant = 12;
constexpr int kEcho = 13;
constexpr int kEnd = 14;
constexpr int kEnter = 15;
constexpr int kExit = 16;
constexpr int kGet = 17;
constexpr int kHeight = 18;
constexpr int kHelp = 19;
constexpr int kIdentity = 20;
constexpr int kInsert = 21;
constexpr int kLinearlyCombine = 22;
constexpr int kList = 23;
constexpr int kMultiply = 24;
constexpr int kNoEcho = 25;
constexpr int kNoWarn = 26;
constexpr int kExponentiate = 27;
constexpr int kRename = 29;
constexpr int kWorkspace = 30;
constexpr int kRestore = 31;
constexpr int kRetrieve = 32;
constexpr int kRows = 33;
constexpr int kSave = 34;
constexpr int kScalarMultiply = 35;
constexpr int kStore = 37;
constexpr int kSubtract = 38;
constexpr int kNullspace = 39;
constexpr int kDiagonalize = 40;
constexpr int kInvert = 41;
constexpr int kOrthonormalize = 42;
constexpr int kReduce = 43;
constexpr int kSolve = 44;
constexpr int kTranspose = 45;
constexpr int kWarn = 46;
constexpr int kWidth = 47;
constexpr int kZero = 48;

constexpr int kFirstLookupCode = 0;
constexpr int kLastLookupCode = 48;

}  // namespace quelmar
