/*
 * Turns a typed file name into the text the command line would hold, and completes a name with its
 * default extension.
 */
#include "base/file_names.hpp"

#include "base/characters.hpp"
#include "base/command_table.hpp"

namespace quelmar {

void AddDefaultExtension(FileName& name, std::string_view extension) {
  for (char ch : name.c) {
    if (ch == '.') return;
  }
  std::size_t at = name.Trimmed().size();
  for (const char ch : extension) {
    // A name of 22 characters gets only ".M" of ".MAT"; the rest is dropped.
    if (at >= name.c.size()) break;
    name.c[at++] = ch;
  }
}

std::string TypedFileNameText(std::string_view typed) {
  std::string line;
  for (const char ch : typed) line += NormaliseTypedCharacter(ch);
  // A command line without parentheses has its commas read as blanks.
  const bool commasKept = line.find_first_of("()") != std::string::npos;
  std::string name;
  for (const char ch : line) {
    // So "A,B" gives "AB", while "(A,B)" keeps its comma.
    if (ch != ' ' && (commasKept || ch != ',')) name += ch;
  }
  return name;
}

}  // namespace quelmar
