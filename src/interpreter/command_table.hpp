// The constant tables of the command language: one row per command code
// (key, argument spec, English template, executing module), the phrases of
// the templates, the kind labels, the default-name suffixes and the
// character classes.
#pragma once

#include <cstdint>
#include <string_view>

#include "interpreter/types.hpp"

namespace quelmar {

struct Session;
using ModuleEntry = void (*)(Session&);

struct CommandRow {
  std::string_view key;       // 3 letters; empty for the unused code 36
  std::string_view spec;      // up to 19 characters, ending with "."
  std::string_view templ;     // up to 36 characters, ending with ":"
  ModuleEntry module;         // nullptr: nothing is done
};

const CommandRow& Command(int code);

// Characters of the spec and template of a code at 1-based positions,
// blank-padded to 19 and 36 like the stored fields ("\0" for the empty
// entries of codes 14, 16 and 36).
char SpecChar(int code, int position);
char TemplateChar(int code, int position);

// Phrase d (1..9) without its trailing blanks.
std::string_view Phrase(int digit);

// Label of an argument kind, without trailing blanks.
std::string_view KindLabel(ArgumentKind kind);

// Suffix of default result names for the codes 39..45.
std::string_view ResultSuffix(int code);

bool IsAllowedCharacter(char ch);
bool IsSpecLetter(char ch);
inline bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
inline bool IsUpperLetter(char ch) { return ch >= 'A' && ch <= 'Z'; }
inline bool IsLowerLetter(char ch) { return ch >= 'a' && ch <= 'z'; }

constexpr int kFirstLookupCode = 0;
constexpr int kLastLookupCode = 48;

}  // namespace quelmar
