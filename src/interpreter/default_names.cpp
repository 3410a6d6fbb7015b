#include "interpreter/default_names.hpp"

#include <string>

#include "interpreter/base/command_table.hpp"
#include "interpreter/base/session.hpp"
#include "interpreter/tokenising.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {

bool MakeDefaultName(Session& s, int last) {
  std::string name;
  const int code = s.command.code;
  if (code == kGet || code == kIdentity) {
    name = code == kGet ? "M" : "I";
    name += std::to_string(s.command.argument[1].integer);
  } else if (code >= kNullspace && code <= kTranspose && s.command.argumentCount >= 1 &&
             s.command.argument[s.command.argumentCount].kind == RecordKind::Matrix) {
    // The stored name, even when the argument had a subscript.
    name = s.command.argument[s.command.argumentCount].header->name.Trimmed().substr(0, 7);
    name += ResultSuffix(code);
  } else {
    return false;
  }
  const int length = static_cast<int>(name.size());
  if (last + length >= kLineWidth) return false;
  const int column = s.command.token[s.command.tokenCount].firstColumn;
  for (int i = 0; i < length; ++i) s.command.line[column + i] = name[static_cast<std::size_t>(i)];
  MatrixHeader* header = FindMatrix(s.workspace, name.data(), length);
  --s.command.tokenCount;  // the old end marker
  if (!AddToken(s, header != nullptr ? TokenKind::MatrixName : TokenKind::NewName,
                column, column + length - 1, header)) {
    return false;
  }
  if (!AddToken(s, TokenKind::EndMarker, column + length + 1,
                column + length + 1)) {
    return false;
  }
  return true;
}

}  // namespace quelmar
