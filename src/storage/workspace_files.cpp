// EXEC06: Store and Restore of workspace files.
#include "interpreter/modules.hpp"
#include "interpreter/session.hpp"

namespace quelmar {

void EXEC06(Session& s) { (void)s; }

}  // namespace quelmar
