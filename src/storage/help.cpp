// EXEC09: Help.
#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC09(Session& s) { (void)s; }

}  // namespace quelmar
