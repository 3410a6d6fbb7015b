// EXEC07: the controlling commands.
#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC07(Session& s) { (void)s; }

}  // namespace quelmar
