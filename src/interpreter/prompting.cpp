#include "interpreter/prompting.hpp"

#include <ostream>

#include "interpreter/command_table.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EchoCommand(Session& s) {
  std::ostream& out = s.out();
  for (int t = 1; t <= 36; ++t) {
    const char ch = TemplateChar(s.commandCode, t);
    if (ch == ':' || ch == '\0') break;
    if (ch >= '1' && ch <= '9') {
      out << Phrase(ch - '0');
    } else if (ch != '*') {
      out << ch;
    }
  }
  out << '\n';
}

}  // namespace quelmar
