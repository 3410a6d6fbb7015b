// EXEC10: the algebraic commands.
#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC10(Session& s) { (void)s; }

}  // namespace quelmar
