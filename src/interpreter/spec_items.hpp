// Walking a command's argument spec: its items are a kind letter and a
// separator, followed by the two-digit numbers of their checks, and the
// spec ends with ".".
#pragma once

#include "base/command_table.hpp"
#include "base/types.hpp"

namespace quelmar {

// Reads the kind letter at position and the separator after it; position
// is left on the separator. Inline: it runs for every item of every parse.
inline void DecodeSpecItem(int code, ArgumentKind& kind, char& separator,
                           int& position) {
  switch (SpecChar(code, position)) {
    case 'M': kind = ArgumentKind::Matrix; break;
    case 'A': kind = ArgumentKind::MatrixList; break;
    case 'F': kind = ArgumentKind::FileName; break;
    case 'I': kind = ArgumentKind::Integer; break;
    case 'R': kind = ArgumentKind::Real; break;
    default: kind = ArgumentKind::NewMatrix; break;
  }
  ++position;
  separator = SpecChar(code, position);
}

// From position, skips to the next kind letter or the final ".".
void NextSpecItem(int code, int& position, int& mark);

}  // namespace quelmar
