#include "interpreter/spec_items.hpp"

#include "base/command_table.hpp"

namespace quelmar {

void DecodeSpecItem(int code, ArgumentKind& kind, char& separator,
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

void NextSpecItem(int code, int& position, int& mark) {
  while (position < 19) {
    const char ch = SpecChar(code, position);
    if (IsSpecLetter(ch) || ch == '.') break;
    ++position;
  }
  mark = position;
}

}  // namespace quelmar
