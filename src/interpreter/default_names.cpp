/*
 * Builds a result name from the parsed arguments, then writes it into the command line and its
 * token list as though it had been typed.
 */
#include "interpreter/default_names.hpp"

#include <string>

#include "base/command_table.hpp"
#include "base/session.hpp"
#include "interpreter/tokenising.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {

bool MakeDefaultName(Session& s, int last) {
  CommandState& c = s.command;
  std::string name;
  const int code = c.code;
  if (code == kGet || code == kIdentity) {
    name = code == kGet ? "M" : "I";
    name += std::to_string(c.argument[1].integer);
  } else if (code >= kNullspace && code <= kTranspose && c.argumentCount >= 1 &&
             c.argument[c.argumentCount].kind == RecordKind::Matrix) {
    // The stored name, even when the argument had a subscript.
    const MatrixName& stored = c.argument[c.argumentCount].header->name;
    // At most seven characters are kept ahead of the suffix: a stored ABCDEFGH gives ABCDEFG plus
    // the suffix.
    name = stored.Trimmed().substr(0, 7);
    name += ResultSuffix(code);
  } else {
    return false;
  }
  const int length = static_cast<int>(name.size());
  if (last + length >= kLineWidth) return false;
  // Read before the count drops below, since the old end marker's column is where the name starts.
  const int column = c.token[c.tokenCount].firstColumn;
  for (int i = 0; i < length; ++i) {
    c.line[column + i] = name[static_cast<std::size_t>(i)];
  }
  MatrixHeader* header = FindMatrix(s.workspace, name.data(), length);
  --c.tokenCount;  // the old end marker
  if (!AddToken(s, header != nullptr ? TokenKind::MatrixName : TokenKind::NewName,
                column, column + length - 1, header)) {
    return false;
  }
  // One column stays free after the name: a two-letter name at column 10 fills 10 and 11, and the
  // marker goes to 13.
  if (!AddToken(s, TokenKind::EndMarker, column + length + 1,
                column + length + 1)) {
    return false;
  }
  return true;
}

}  // namespace quelmar
