// EXEC08: Display, Describe, List and Workspace.
#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC08(Session& s) { (void)s; }

}  // namespace quelmar
