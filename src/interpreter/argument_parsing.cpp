#include "interpreter/argument_parsing.hpp"

#include "interpreter/session.hpp"

namespace quelmar {

void ParseCommandLine(Session& s) {
  if (s.first == 0) s.noArgumentsTyped = true;
}

}  // namespace quelmar
